/*
 * Cuts a text to the length limit, then checks it byte by byte, so a two-byte UTF-8 letter becomes
 * two underscores.
 */
#include "machine/files/NSafeFileName.h"

#include <algorithm>

namespace {
bool Allowed(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '_' || c == '.' || c == '+';
}
} // namespace

std::string NSafeFileName::Part(const std::string& text)
{
    std::string part = text.substr(0, std::min(text.size(), kMaxPartLength));
    for (char& c : part)
        if (!Allowed(c))
            c = '_';
    // Turns ".." into "__" but leaves "a..b"; an empty text stays empty.
    if (!part.empty() && part.find_first_not_of('.') == std::string::npos)
        std::fill(part.begin(), part.end(), '_');
    return part;
}
