#include "dcs/protocol/NDcsCrc.h"

#include <array>

namespace {

// The register after shifting one byte through it bit by bit, for every
// value of the register's high byte: a byte then costs one look-up.
constexpr std::array<std::uint16_t, 256> MakeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned high = 0; high < 256; ++high) {
        auto crc = static_cast<std::uint16_t>(high << 8);
        for (int bit = 0; bit < 8; ++bit) {
            if (crc & 0x8000) {
                crc = static_cast<std::uint16_t>((crc << 1) ^ 0x1021);
            } else {
                crc = static_cast<std::uint16_t>(crc << 1);
            }
        }
        table[high] = crc;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();

} // namespace

std::uint16_t crc16(long length, std::uint16_t initial, const unsigned char* bytes)
{
    std::uint16_t crc = initial;
    for (long i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    }
    return crc;
}
