/*
 * Checks a pixel buffer and its PNG form: drawing and resampling on one side, and encoding, files,
 * base64 and object streams on the other. Drawing tests clear an image, draw, and compare the set
 * of nonzero pixels with an expected set. PNG tests start from a small known image, send its bytes
 * through one route and compare bytes, size or pixels at the far end. Files go into a per-test
 * folder that is removed when the test ends. One test runs a Python script as a second reader, so
 * python3 has to be available.
 */
#include "nutils/system/NCommandRunner.h"
#include "nutils/image/NImage.h"
#include "nutils/image/NImagePNG.h"
#include "nutils/geometry/NLine.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using NUtils::NImage;
using NUtils::NImagePNG;

namespace {

using Pixel = std::pair<std::uint32_t, std::uint32_t>; // column, row

// Black pixels do not show up here, so an image has to be cleared to 0 first and drawn in a
// nonzero colour.
std::set<Pixel> SetPixels(const NImage& img) {
    std::set<Pixel> out;
    for (std::uint32_t r = 0; r < img.GetHeight(); ++r) {
        for (std::uint32_t c = 0; c < img.GetWidth(); ++c) {
            if (img.GetPixel(c, r) != 0) out.insert({c, r});
        }
    }
    return out;
}

// Both bounds are inclusive and columns come first: Block(0, 9, 4, 6) is ten columns by three
// rows.
std::set<Pixel> Block(std::uint32_t c0, std::uint32_t c1, std::uint32_t r0, std::uint32_t r1) {
    std::set<Pixel> out;
    for (std::uint32_t r = r0; r <= r1; ++r)
        for (std::uint32_t c = c0; c <= c1; ++c) out.insert({c, r});
    return out;
}

class TempDir {
public:
    // The process id and test name keep parallel runs apart, and a leftover folder is wiped before
    // use. Create it inside a running test, because current_test_info() is null elsewhere. A
    // second instance in the same test would get the same path and delete the files of the first.
    TempDir() {
        mPath = std::filesystem::temp_directory_path() /
                ("nimage_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(mPath);
        std::filesystem::create_directories(mPath);
    }
    ~TempDir() { std::filesystem::remove_all(mPath); }
    std::string File(const std::string& name) const { return (mPath / name).string(); }

private:
    std::filesystem::path mPath;
};

NImage Sample() {
    NImage img(3, 2);
    const std::uint32_t values[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
    // Fills row by row: i = 4 lands in column 1, row 1. The six colours all differ, so a swapped
    // pixel, row or channel shows up.
    for (std::uint32_t i = 0; i < 6; ++i) img.SetPixel(i % 3, i / 3, values[i]);
    return img;
}

} // namespace

TEST(NImage, PixelsInsideAndOutside) {
    NImage img(4, 3);
    img.SetAllPixel(0);
    // Column and row are checked separately. Column 4 in row 0 would be flat index 4, which is the
    // real pixel (0, 1), so a check on the flat index alone would let this write through.
    img.SetPixel(4, 0, 0xABCDEF);
    img.SetPixel(0, 3, 0xABCDEF);
    img.SetPixel(static_cast<std::uint32_t>(-1), 0, 0xABCDEF);
    EXPECT_TRUE(SetPixels(img).empty());
    EXPECT_EQ(img.GetPixel(4, 0), 0u);
    EXPECT_EQ(img.GetPixel(0, 3), 0u);

    img.SetPixel(3, 2, 0x010203);
    EXPECT_EQ(img.GetPixel(3, 2), 0x010203u);
    // The buffer is row by row without gaps, index = column + row * width: 3 + 2 * 4 = 11, the
    // last of 12.
    EXPECT_EQ(img.GetImageBuffer()[3 + 2 * 4], 0x010203u);

    struct Case { int r, g, b; std::uint32_t value; };
    // Each channel keeps its low eight bits and is not clamped: 511 gives 255, 263 gives 7 and -1
    // gives 255. No channel spills into its neighbour.
    for (const Case& c : {Case{511, 0, 0, 0xFF0000}, Case{0, 256 + 7, 0, 0x000700}, Case{1, 2, -1, 0x0102FF}}) {
        img.SetPixel(1, 1, c.r, c.g, c.b);
        EXPECT_EQ(img.GetPixel(1, 1), c.value);
    }
    img.SetAllPixel(10, 20, 30);
    EXPECT_EQ(img.GetPixel(0, 0), 0x0A141Eu);
    EXPECT_EQ(img.GetPixel(3, 2), 0x0A141Eu);

    const NImage empty;
    EXPECT_EQ(empty.GetWidth(), 0u);
    EXPECT_EQ(empty.GetPixel(0, 0), 0u);
}

TEST(NImage, CopyAndResample) {
    NImage src(4, 4);
    // Each value encodes its own position, so a resampled pixel tells which source pixel it came
    // from.
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 4; ++c) src.SetPixel(c, r, 0x100 * r + c);
    // Resampling picks a pixel and does not average: target column 1 reads source column 1 * 4 / 2
    // = 2.
    const NImage half(&src, 2, 2);
    EXPECT_EQ(half.GetPixel(0, 0), 0x000u);
    EXPECT_EQ(half.GetPixel(1, 0), 0x002u);
    EXPECT_EQ(half.GetPixel(0, 1), 0x200u);
    EXPECT_EQ(half.GetPixel(1, 1), 0x202u);

    const NImage wide(&src, 8, 1); // each source column twice, row 0
    for (std::uint32_t c = 0; c < 8; ++c) EXPECT_EQ(wide.GetPixel(c, 0), c / 2);

    // A null source still yields the requested size.
    const NImage fromNull(nullptr, 3, 3);
    EXPECT_EQ(fromNull.GetWidth(), 3u);

    const NImage copy(&src);
    EXPECT_EQ(copy.GetPixel(3, 3), 0x303u);
    NImage assigned(1, 1);
    assigned = src;
    EXPECT_EQ(assigned.GetWidth(), 4u);
    EXPECT_EQ(assigned.GetPixel(2, 1), 0x102u);
    EXPECT_EQ(NImage(static_cast<const NImage*>(nullptr)).GetWidth(), 0u);
}

TEST(NImage, ImportRgba) {
    NImage img(2, 1);
    img.SetAllPixel(0x777777);
    // Four bytes per pixel, with the alpha byte dropped: the second pixel has alpha 0 and still
    // keeps its full colour.
    img.ImportPngBuffer({1, 2, 3, 4, 0xAA, 0xBB, 0xCC, 0});
    EXPECT_EQ(img.GetPixel(0, 0), 0x010203u);
    EXPECT_EQ(img.GetPixel(1, 0), 0xAABBCCu);
    // A short array fills what it covers and no more.
    img.ImportPngBuffer({9, 9, 9, 9, 8});
    EXPECT_EQ(img.GetPixel(0, 0), 0x090909u);
    EXPECT_EQ(img.GetPixel(1, 0), 0xAABBCCu);
}

TEST(NImage, DrawLinePixelSets) {
    struct Case { double x1, y1, x2, y2; bool dashed; std::set<Pixel> pixels; };
    std::set<Pixel> dashedDiagonal;
    // Lines are three pixels thick, across rows when flat and across columns when steep. The far
    // end is left out, so 0 to 10 covers 0 to 9, and a line of zero length draws nothing. Dashes
    // are five pixels on, five off: a 20 pixel line fills columns 0 to 4 and 10 to 14.
    const Case cases[] = {
        {0, 0, 10, 0, false, Block(0, 9, 0, 1)},  // row -1 falls outside
        {0, 0, 10, 0, true, Block(0, 4, 0, 1)},
        {0, 0, 0, 10, false, Block(0, 1, 0, 9)},  // steep
        {0, 5, 10, 5, false, Block(0, 9, 4, 6)},
        {10, 5, 0, 5, false, Block(0, 9, 4, 6)},  // drawn the same either way
        {0, 5, 20, 5, true, [] { auto a = Block(0, 4, 4, 6); auto b = Block(10, 14, 4, 6); a.insert(b.begin(), b.end()); return a; }()},
        {3, 3, 3, 3, false, {}},
        // Diagonal: one step up per column.
        {2, 2, 6, 6, false, {{2, 1}, {2, 2}, {2, 3}, {3, 2}, {3, 3}, {3, 4}, {4, 3}, {4, 4}, {4, 5}, {5, 4}, {5, 5}, {5, 6}}},
        // Shallow slope 1/2: error starts at dx/2 = 2 and falls by 2 per column,
        // so y steps after columns 1 and 3.
        {0, 4, 4, 6, false, {{0, 3}, {0, 4}, {0, 5}, {1, 3}, {1, 4}, {1, 5}, {2, 4}, {2, 5}, {2, 6}, {3, 4}, {3, 5}, {3, 6}}},
    };
    for (const Case& c : cases) {
        NImage img(24, 12);
        img.SetAllPixel(0);
        img.DrawLine(NLine(c.x1, c.y1, c.x2, c.y2), 0x00FF00, c.dashed);
        EXPECT_EQ(SetPixels(img), c.pixels) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
        for (const Pixel& p : SetPixels(img)) EXPECT_EQ(img.GetPixel(p.first, p.second), 0x00FF00u);
    }
    NImage img(8, 8);
    img.SetAllPixel(0);
    img.DrawLine(NLine(0, 0, 1e30, 2), 1, false); // too far to step: nothing, no hang
    img.DrawLine(NLine(-5, 2, 3, 2), 1, false);   // starts left of the image
    // One set covers both calls: the second line spans columns -5 to 2, of which 0 to 2 are
    // inside, on rows 2 - 1 to 2 + 1.
    EXPECT_EQ(SetPixels(img), Block(0, 2, 1, 3));
}

TEST(NImagePNG, EncodeDecodeRoundTrip) {
    NImage img(2, 1);
    img.SetPixel(0, 0, 255, 0, 0);
    img.SetPixel(1, 0, 0, 0, 255);
    NImagePNG png(img);
    EXPECT_EQ(png.GetWidth(), 2u);
    EXPECT_EQ(png.GetHeight(), 1u);
    ASSERT_FALSE(png.Get().empty());
    const std::vector<unsigned char> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.Get().begin()));

    NImagePNG copy;
    copy.Set(png);
    // Set takes over the bytes but not the size. Width and height stay 0 until GetImageSize has
    // read them from the data, so the order of these calls matters. The value returned is the
    // pixel count, 2 * 1.
    EXPECT_EQ(copy.GetWidth(), 0u);
    EXPECT_EQ(copy.GetImageSize(), 2u);
    EXPECT_EQ(copy.GetWidth(), 2u);
    EXPECT_EQ(copy.GetHeight(), 1u);

    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    // Decoding with the library directly checks the encoder without relying on ImportPngBuffer. A
    // return of 0 means success.
    ASSERT_EQ(lodepng::decode(rgba, w, h, png.Get(), LCT_RGBA, 8), 0u);
    EXPECT_EQ(rgba, (std::vector<unsigned char>{255, 0, 0, 255, 0, 0, 255, 255}));

    NImage back(w, h);
    back.ImportPngBuffer(rgba);
    EXPECT_EQ(back.GetPixel(0, 0), 0xFF0000u);
    EXPECT_EQ(back.GetPixel(1, 0), 0x0000FFu);
}

TEST(NImagePNG, NotAPngAndEmpty) {
    NImagePNG png;
    EXPECT_EQ(png.GetImageSize(), 0u);
    // Set stores bytes without requiring a PNG. The size query then answers 0, and the bytes stay
    // readable.
    png.Set(std::vector<unsigned char>{'n', 'o', 't', ' ', 'p', 'n', 'g'});
    EXPECT_EQ(png.Get().size(), 7u);
    EXPECT_EQ(png.GetImageSize(), 0u);
    EXPECT_EQ(png.GetWidth(), 0u);
    png.Clear();
    EXPECT_TRUE(png.Get().empty());

    NImagePNG self(Sample());
    self = self;
    EXPECT_EQ(self.GetImageSize(), 6u);
}

TEST(NImagePNG, SaveLoadAndIndependentReader) {
    TempDir dir;
    const NImage img = Sample();
    NImagePNG png(img);
    const std::string path = dir.File("sample.png");
    ASSERT_TRUE(png.Save(path));
    EXPECT_FALSE(png.Save(""));
    // Save does not create missing folders; it reports failure through its return value.
    EXPECT_FALSE(png.Save(dir.File("no/such/folder.png")));

    const NImagePNG loaded(path);
    EXPECT_EQ(loaded.Get(), png.Get());
    EXPECT_EQ(loaded.GetWidth(), 3u);
    EXPECT_EQ(loaded.GetHeight(), 2u);

    // A reader that shares no code with ours accepts the file and sees the
    // same pixels, each with alpha 255.
    NUtils::NSystemCommandRunner runner;
    // The script prints width and height, then one rrggbbaa line per pixel, row by row.
    // ARVEX_TEST_DATA has to be defined as the test data folder when this is compiled.
    const auto result = runner.Run({"python3", std::string(ARVEX_TEST_DATA) + "/png_pixels.py", path});
    ASSERT_EQ(result.mExitCode, 0) << result.mOutput;
    EXPECT_EQ(result.mOutput, "3 2\nff0000ff\n00ff00ff\n0000ffff\n123456ff\nffffffff\n000000ff\n");
}

TEST(NImagePNG, LoadFallsBackToOtherLetterCase) {
    TempDir dir;
    NImagePNG png(Sample());
    ASSERT_TRUE(png.Save(dir.File("logo.png")));

    NImagePNG found(dir.File("Logo.PNG"));
    EXPECT_EQ(found.Get(), png.Get());
    EXPECT_EQ(found.GetWidth(), 3u);

    NImagePNG missing(dir.File("other.png"));
    EXPECT_TRUE(missing.Get().empty());
    EXPECT_EQ(missing.GetWidth(), 0u);

    // Without a folder part there is nothing to list.
    const auto cwd = std::filesystem::current_path();
    // The current directory belongs to the whole process, so it is put back right after the load,
    // before any check and before the folder is deleted. The expected result needs a file system
    // that tells letter case apart; otherwise a plain open would find logo.png.
    std::filesystem::current_path(dir.File(""));
    NImagePNG bare("LOGO.PNG");
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(bare.Get().empty());

    // A file that is there but holds no PNG keeps its bytes when no other
    // spelling exists.
    { std::ofstream(dir.File("broken.png")) << "xyz"; }
    // The temporary stream above is destroyed at the end of its statement, so the three bytes are
    // in the file before it is loaded.
    NImagePNG broken(dir.File("broken.png"));
    EXPECT_EQ(broken.Get(), (std::vector<unsigned char>{'x', 'y', 'z'}));
    EXPECT_EQ(broken.GetWidth(), 0u);
}

TEST(NImagePNG, Base64Rfc4648Vectors) {
    struct Case { std::string bytes, text; };
    // Three bytes make four characters, and = fills up a short last group. The row +/+/ reaches
    // the last two symbols: FB FF BF splits into the six-bit values 62, 63, 62, 63. Strings with
    // an explicit length keep zero bytes that a plain literal would end at.
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\xBF", 3), "+/+/"},
        {std::string("\x00\x00", 2), "AAA="},
    };
    for (const Case& c : cases) {
        NImagePNG png;
        png.Set(std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(png.Base64Encode(), c.text) << c.text;
        NImagePNG back;
        back.Base64Decode(c.text);
        EXPECT_EQ(std::string(back.Get().begin(), back.Get().end()), c.bytes) << c.text;
    }
    NImagePNG stop;
    // Decoding ends at the first character outside the alphabet and keeps what came before. A line
    // break counts too, so wrapped text has to be joined first. Each call replaces the earlier
    // bytes.
    stop.Base64Decode("Zm9vYmFy!Zm9v");
    EXPECT_EQ(std::string(stop.Get().begin(), stop.Get().end()), "foobar");
    stop.Base64Decode("Zm9v\nYmFy");
    EXPECT_EQ(std::string(stop.Get().begin(), stop.Get().end()), "foo");
    stop.Base64Decode("Zm9vY");  // a lone last character makes no byte
    EXPECT_EQ(std::string(stop.Get().begin(), stop.Get().end()), "foo");
}

TEST(NImagePNG, Base64OfAnImageRoundTrips) {
    NImagePNG png(Sample());
    NImagePNG back;
    back.Base64Decode(png.Base64Encode());
    EXPECT_EQ(back.Get(), png.Get());
    EXPECT_EQ(back.GetImageSize(), 6u);
}

TEST(NImagePNG, ObjectStreamRoundTrip) {
    NImagePNG png(Sample());
    auto out = std::make_shared<NUtils::NOutputStream>();
    out->WriteBinaryInt(7); // something written before the image
    png.WriteObject(out);
    // The integer takes 4 bytes and the image adds just its own, with no length in front. Reading
    // therefore takes everything left in the stream, and an image has to be the last thing
    // written.
    EXPECT_EQ(out->GetSize(), 4 + png.Get().size());

    auto in = std::make_shared<NUtils::NInputStream>();
    in->WriteBinaryStream(out.get());
    EXPECT_EQ(in->ReadBinaryInt(), 7);
    NImagePNG back;
    // Old content shows that ReadObject replaces the bytes and does not append to them.
    back.Set(std::vector<unsigned char>{1, 2, 3});
    back.ReadObject(in);
    EXPECT_TRUE(in->IsEmpty());
    EXPECT_EQ(back.Get(), png.Get());
    EXPECT_EQ(back.GetWidth(), 3u);
    EXPECT_EQ(back.GetHeight(), 2u);
}
