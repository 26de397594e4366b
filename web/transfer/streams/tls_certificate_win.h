#pragma once
// The server's certificate against the system's roots, the host name and the dates, by
// the same policy the system uses for HTTPS.

#include "web/transfer/streams/sspi_win.h"

#include <string>

namespace pictavo {

// host: the name the handshake was made for, as on the wire (ASCII, widened).
bool CertificateTrusted(CtxtHandle* context, const std::wstring& host);

}  // namespace pictavo
