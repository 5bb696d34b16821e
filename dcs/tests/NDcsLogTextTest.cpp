// The packet text the DCS log keeps: the same characters as the log's own
// safe form of the text, cut where a log message ends, for every byte value
// and for texts whose safe form grows past the cut at any point.

#include "dcs/protocol/NDcsLogText.h"

#include <gtest/gtest.h>

#include <string>

#include "nutils/thread/NLog.h"

namespace {

// What the log ends up holding of the text: its safe form, cut.
std::string Logged(const std::string& text, std::size_t limit)
{
    return NLog::GetCStyleSafeString(text, false).substr(0, limit);
}

} // namespace

TEST(NDcsLogTextTest, HeadMatchesTheLogsSafeFormCutAtTheLimit)
{
    std::string everyByte;
    for (int b = 0; b < 256; ++b) {
        everyByte += static_cast<char>(b);
    }
    std::string packetLike;
    for (int i = 0; i < 400; ++i) {
        packetLike += "R=2500;2499;2498\r\n";
    }
    packetLike += '\x1e';
    packetLike += "CRC=1234\r\n";
    for (const std::string& text : {std::string(), everyByte, packetLike, everyByte + packetLike}) {
        // Limits that fall inside a "<hh>" and between characters, and one
        // beyond the whole safe form.
        for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                                  std::size_t{97}, std::size_t{2046}, std::size_t{100000}}) {
            EXPECT_EQ(NDcsLogText::SafeHead(text, limit), Logged(text, limit))
                << "size " << text.size() << ", limit " << limit;
        }
    }
}
