#pragma once
// Diagnostics of the connector: one line per call on standard output.

#include <string_view>

namespace Quintrel::Services::Connector {

// Writes the line and a newline in one piece, so lines of different threads do not mix.
void PrintLine(std::string_view line);
// The same, wrapped in an ANSI colour sequence ("31" red, "4;33" underlined yellow).
void PrintColoured(std::string_view colour, std::string_view line);

} // namespace Quintrel::Services::Connector
