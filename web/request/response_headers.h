#pragma once
// What the engine reads out of a response's raw header block.

#include <string>

namespace pictavo {

// Reads the lines of `rawHeaders` (CR LF separated):
// - a line containing "Location:" (also "Content-Location:") sets `location` to its
//   value, a later one overriding an earlier one;
// - each line containing "Set-Cookie" adds the text between "Set-Cookie:" and the first
//   ";" after it, trimmed, to `receivedCookies` ("a=1; b=2"; empty when there is no ";").
// With `sendCookies` present the received cookies are merged into it (and
// `receivedCookies` loses its spaces). A `location` still empty at the end receives the
// whole header block.
void ReadResponseHeaders(const std::string& rawHeaders, std::string& location, std::string& receivedCookies,
                         std::string* sendCookies);

// Whether the status line reads "HTTP/1.1 301 Moved": only that answer makes the engine
// repeat the request at the new address itself.
bool IsPermanentRedirect(const std::string& rawHeaders);

}  // namespace pictavo
