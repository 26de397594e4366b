#pragma once

namespace pictavo {

// The agent string of every request whose header lines name no agent of their own.
inline constexpr char DefaultUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; VELTA; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";

}  // namespace pictavo
