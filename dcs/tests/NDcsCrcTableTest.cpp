// The CRC-16 of the framing, byte by byte through a table, against the
// register shifted bit by bit, from any start value and in pieces.

#include "dcs/protocol/NDcsCrc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Shifts the register left one bit at a time, high bit first, and applies 0x1021 when a 1 falls
// out. Nothing is inverted at the end, so a result can serve as the start value of the next piece.
std::uint16_t BitByBit(long length, std::uint16_t initial, const unsigned char* bytes)
{
    std::uint16_t crc = initial;
    for (long i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (static_cast<std::uint16_t>(bytes[i]) << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}

} // namespace

TEST(NDcsCrcTableTest, EqualsTheBitwiseRegisterFromAnyStartAndInPieces)
{
    std::mt19937 random(1021);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> start(0, 0xFFFF);
    for (int round = 0; round < 300; ++round) {
        // As 257 is prime, the first 257 rounds meet each length from 0 to 256 once; for length 0
        // the start value must come back.
        std::vector<unsigned char> bytes(static_cast<std::size_t>(round * 7 % 257));
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(byte(random));
        }
        const auto initial = static_cast<std::uint16_t>(start(random));
        const long n = static_cast<long>(bytes.size());
        ASSERT_EQ(crc16(n, initial, bytes.data()), BitByBit(n, initial, bytes.data())) << "round " << round;
        // Below three bytes the cut is 0 and the first piece is empty.
        const long cut = n / 3;
        ASSERT_EQ(crc16(n - cut, crc16(cut, initial, bytes.data()), bytes.data() + cut),
                  BitByBit(n, initial, bytes.data()))
            << "round " << round;
    }
}
