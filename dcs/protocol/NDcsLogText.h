#pragma once
// Packet text as the DCS log keeps it: printable ASCII as it is, every other
// byte as "<hh>" (two lower-case hex digits), the same form
// NLog::GetCStyleSafeString gives without line ends kept. A log message holds
// a bounded number of characters, so only the bytes that reach it are
// converted.

#include <cstddef>
#include <string>
#include <string_view>

namespace NDcsLogText {

// The first `limit` characters of the text's log-safe form.
inline std::string SafeHead(std::string_view text, std::size_t limit)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string safe;
    safe.reserve(limit + 4);
    for (const char c : text) {
        if (safe.size() >= limit) {
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            safe += c;
        } else {
            safe += '<';
            safe += kHex[byte >> 4];
            safe += kHex[byte & 0x0f];
            safe += '>';
        }
    }
    if (safe.size() > limit) {
        safe.resize(limit);
    }
    return safe;
}

} // namespace NDcsLogText
