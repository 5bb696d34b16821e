#pragma once
// The communication library under the motion library (functions named MSK_):
// its own log lines and the drive's firmware version. Defined, like the
// motion library, by the library the program links.

#include <cstdint>

// Receives one log text of the library; each text ends with a line end.
using MSK_LogHandler = void (*)(const char* text);

void MSK_RegisterDebugLogHandler(int level, MSK_LogHandler handler);
// Writes the selected drive's firmware version as text into buffer, which
// holds 6 bytes (at most 5 characters and the terminating zero). Nonzero on
// success.
uint8_t MSK_GetDriveVersion(char* buffer);
