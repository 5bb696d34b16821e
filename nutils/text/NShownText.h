#pragma once
// How a text or number from outside is quoted in a message to the operator
// or in the log: short, and never with control characters.

#include <cstddef>
#include <cstdio>
#include <string>

namespace NUtils {

// The start of the text (32 characters, "..." when cut), control characters
// shown as "?".
inline std::string ShownText(const std::string& text)
{
    constexpr std::size_t kShown = 32;
    std::string shown = text.substr(0, kShown);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    if (text.size() > kShown)
        shown += "...";
    return shown;
}

// A limit or value as a person writes it ("%g": 0.001, 20, 1e+06).
inline std::string ShownNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace NUtils
