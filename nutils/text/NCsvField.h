#pragma once
// One field of a comma-separated line. A field that holds the separator, a
// double quote or a line feed is written between double quotes, its quotes
// doubled; any other field is written as it stands, so that plain lines read
// the same as ever.

#include <string>
#include <string_view>

namespace NUtils {

inline std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

} // namespace NUtils
