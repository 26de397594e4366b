#pragma once
// One spelling for addresses that name the same file. A site may write the same picture
// as "HTTP://Host:80/a%7Eb.jpg" on one page and "http://host/a~b.jpg" on another; the
// record of saved pictures and the pictures in flight compare addresses in this form.

#include <string>
#include <string_view>

namespace pictavo {

// The address as ParseHttpAddress takes it apart, written back with the scheme and the
// host in lower case, no default port, an empty path as "/", no "#fragment", blanks as
// "%20", percent-encoded letters, digits and "-._~" decoded, the hex digits of every other
// "%XX" in upper case and a "%" that starts none as "%25". An address that
// ParseHttpAddress refuses comes back as it is.
std::string NormalAddress(std::string_view url);

}  // namespace pictavo
