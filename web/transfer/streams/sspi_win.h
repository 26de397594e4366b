#pragma once
// The system's TLS declarations (SSPI and SChannel), with the names the TLS files use
// switched on. Included before any other Windows header, since the switches must come first.

#define SECURITY_WIN32
// SCH_CREDENTIALS, the only way newer systems offer TLS 1.3, is declared under this name.
#define SCHANNEL_USE_BLACKLISTS
#include <windows.h>
#include <subauth.h>
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>
