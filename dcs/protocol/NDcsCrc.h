#pragma once
// CRC-16 of the DCS framing: polynomial 0x1021, most significant bit first,
// no reflection, no final exclusive-or (CRC-16/XMODEM with initial value 0).

#include <cstdint>

// The CRC of `length` bytes starting from `initial`; a length of 0 or less
// returns `initial`.
std::uint16_t crc16(long length, std::uint16_t initial, const unsigned char* bytes);
