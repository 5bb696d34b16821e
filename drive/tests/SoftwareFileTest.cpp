// Drive software files: blocks, words and checksums as read from .sw text,
// and the digest an image ships with.

#include "drive/access/NTechnosoftSw.h"

#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Plain values of one memory block, so that expected blocks can be written as literals and
// compared as a whole.
struct Block {
    uint16_t start;
    std::vector<uint16_t> words;
    uint16_t checksum;
};

// Writes the text to a file, parses it and returns the blocks as values, since the parsed image
// ends with this function. Each call overwrites the same image.sw, so one folder serves all cases.
std::vector<Block> Read(const TempFolder& folder, const std::string& content)
{
    folder.WriteFile("image.sw", content);
    const NTechnosoftSw software(folder / "image.sw");
    std::vector<Block> blocks;
    for (unsigned i = 0; i < software.GetNumberOfMemoryBlock(); ++i) {
        const auto& block = software.GetBlockIndex(i);
        // EXPECT, unlike ASSERT, may be used in a function that returns a value.
        EXPECT_EQ(block.GetSize(), block.GetWords().size());
        blocks.push_back({block.GetStartAddress(), block.GetWords(), block.GetChecksum()});
    }
    return blocks;
}

bool operator==(const Block& a, const Block& b)
{
    return a.start == b.start && a.words == b.words && a.checksum == b.checksum;
}

// Lets GoogleTest print differing blocks readably. std::hex stays in force for the start, the
// words and the sum, so they read like the digits in the .sw text.
std::ostream& operator<<(std::ostream& out, const Block& block)
{
    out << std::hex << "{start " << block.start << " words";
    for (auto word : block.words)
        out << ' ' << word;
    return out << " sum " << block.checksum << '}';
}

TEST(SoftwareFileTest, BlocksFromText)
{
    TempFolder folder;
    struct Case {
        const char* name;
        std::string content;
        std::vector<Block> blocks;
    };
    // The first non-empty line of a block is its hexadecimal start address, the following lines
    // are its words, and an empty line ends it. The checksum is the sum of the words modulo
    // 0x10000 without the address: FFFF + 1 gives 0, and FFFF + A gives 9. An address with no
    // words still counts as a block, while extra empty lines add none.
    const std::vector<Case> cases = {
        {"two blocks, checksum wraps", "4000\n1\n2\n\n5000\nFFFF\n1\n",
         {{0x4000, {1, 2}, 3}, {0x5000, {0xFFFF, 1}, 0}}},
        {"CR LF lines", "4000\r\n1\r\n2\r\n\r\n5000\r\nFFFF\r\n1\r\n",
         {{0x4000, {1, 2}, 3}, {0x5000, {0xFFFF, 1}, 0}}},
        {"low 16 bits of a longer number", "4000\n12345\n", {{0x4000, {0x2345}, 0x2345}}},
        {"empty lines before and between blocks", "\n\n4000\n1\n\n\n\n5000\n2", {{0x4000, {1}, 1}, {0x5000, {2}, 2}}},
        {"start line then an empty line", "4000\n\n5000\n7\n", {{0x4000, {}, 0}, {0x5000, {7}, 7}}},
        {"letters read as 0", "zz\n1\nqq\n", {{0x0000, {1, 0}, 1}}},
        {"prefix, sign and blanks", "  0x4000\n-1\n0XA\n", {{0x4000, {0xFFFF, 0xA}, 0x9}}},
        {"too large reads as all ones", "4000\n123456789ABCDEF0123\n", {{0x4000, {0xFFFF}, 0xFFFF}}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(folder, c.content), c.blocks) << c.name;
}

TEST(SoftwareFileTest, MissingFileHasNoBlocks)
{
    TempFolder folder;
    // A file that can't be opened, or an empty path, gives an image without blocks and no
    // exception. The block count is therefore what tells a caller that nothing was loaded.
    EXPECT_EQ(NTechnosoftSw(folder / "missing.sw").GetNumberOfMemoryBlock(), 0u);
    EXPECT_EQ(NTechnosoftSw("").GetNumberOfMemoryBlock(), 0u);

    NTechnosoftSw built;
    NTechnosoftSwMemoryBlock block(0x10);
    block.AddData(5);
    built.Add(block);
    // Changes only the local block; the one held by the image must still have the single word 5.
    block.AddData(6);
    EXPECT_EQ(built.GetBlockIndex(0).GetSize(), 1u) << "Add keeps a copy";
}

TEST(SoftwareFileTest, ShippedDigestMustMatchTheImage)
{
    TempFolder folder;
    folder.WriteFile("abc.sw", "abc");
    EXPECT_EQ(NTechnosoftSw::ComputeDigest(folder / "abc.sw"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The digest file is found by adding .sha256 to the full image name, so it lies next to the
    // image.
    EXPECT_EQ(NTechnosoftSw::GetDigestPath("technosoft/Y_Axis.sw"), "technosoft/Y_Axis.sw.sha256");

    std::string reason;
    // An image without its digest file counts as no match, and the reason tells this case apart
    // from a digest that differs.
    EXPECT_FALSE(NTechnosoftSw::MatchesShippedDigest(folder / "abc.sw", reason));
    EXPECT_NE(reason.find("no digest file"), std::string::npos) << reason;

    // As sha256sum writes it; upper-case digits are accepted.
    folder.WriteFile("abc.sw.sha256", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD  abc.sw\n");
    EXPECT_TRUE(NTechnosoftSw::MatchesShippedDigest(folder / "abc.sw", reason)) << reason;

    // Replaces the image but leaves the earlier digest file in place, so the comparison has to be
    // made against the current content.
    folder.WriteFile("abc.sw", "abd");
    EXPECT_FALSE(NTechnosoftSw::MatchesShippedDigest(folder / "abc.sw", reason));
    EXPECT_NE(reason.find("differs"), std::string::npos) << reason;

    // Neither image nor digest exists here; the answer is still false, not an exception.
    EXPECT_FALSE(NTechnosoftSw::MatchesShippedDigest(folder / "gone.sw", reason));
}

} // namespace
