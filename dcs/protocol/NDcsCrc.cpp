#include "dcs/protocol/NDcsCrc.h"

std::uint16_t crc16(long length, std::uint16_t initial, const unsigned char* bytes)
{
    std::uint16_t crc = initial;
    for (long i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (static_cast<std::uint16_t>(bytes[i]) << 8));
        for (int bit = 0; bit < 8; ++bit) {
            if (crc & 0x8000) {
                crc = static_cast<std::uint16_t>((crc << 1) ^ 0x1021);
            } else {
                crc = static_cast<std::uint16_t>(crc << 1);
            }
        }
    }
    return crc;
}
