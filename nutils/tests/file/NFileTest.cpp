/*
 * Exercises the file reader, the file writer and the append helper on real files in a temporary
 * folder, checking returned values as well as the bytes left on disk. Reader and writer are built
 * from a path and work on the file after Open, so calls made before it are tested too. Both can
 * seek, but they number their seek references differently. One test passes bytes from a reader
 * through a shared in-memory stream to a writer. The append test replaces a static failure
 * listener and the disk-space source for a while, then puts them back.
 */
#include "nutils/file/NFileReader.h"
#include "nutils/file/NFileWriter.h"
#include "nutils/file/NIoStream.h"
#include "nutils/file/NSafeFile.h"
#include "nutils/system/NDiskSpace.h"
#include "nutils/text/NWException.h"

#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

TEST(NFileReader, LinesBytesAndBackslashPaths)
{
    TempFolder dir;
    dir.WriteFile("sub/a.txt", "x\r\ny");
    // Forward slashes and one backslash are mixed, so the name matches the real file only after
    // the reader has converted it.
    std::string backslashed = (dir.Path() / "sub").string() + "\\a.txt";

    NFileReader reader(backslashed);
    EXPECT_EQ(reader.GetFileName(), dir / "sub/a.txt");
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(reader.Eof());
    // Before Open, Get gives 0 and not EOF, so a caller needs Eof to tell this from a zero byte in
    // the file.
    EXPECT_EQ(reader.Get(), 0);
    EXPECT_EQ(reader.GetLine(), "");
    // Seek returns 0 for success, so 1 here means that it failed for want of an open file.
    EXPECT_EQ(reader.Seek(0), 1);
    reader.Open();
    ASSERT_TRUE(reader.IsGood());
    EXPECT_FALSE(reader.Eof());
    // GetLine drops both '\r' and '\n', and the last line needs no line end.
    EXPECT_EQ(reader.GetLine(), "x");
    EXPECT_EQ(reader.GetLine(), "y");
    EXPECT_TRUE(reader.Eof());
    EXPECT_EQ(reader.GetLine(), "");
    EXPECT_EQ(reader.GetSize(), 4u);

    // Seek references of the reader: 1 start, 2 end, 3 current.
    EXPECT_EQ(reader.Seek(1), 0);
    // Offset 1 skips the 'x'. Get returns the '\r' that GetLine left out, so single reads see the
    // raw bytes.
    EXPECT_EQ(reader.Get(), '\r');
    // One byte before the end of this 4-byte file is offset 3, the 'y'; the read after it meets
    // the end.
    EXPECT_EQ(reader.Seek(-1, NFileReader::SEEK_REF_END), 0);
    EXPECT_EQ(reader.Get(), 'y');
    EXPECT_EQ(reader.Get(), EOF);
    // An unknown reference is refused, and its own number comes back as the error.
    EXPECT_EQ(reader.Seek(0, static_cast<NFileReader::SEEK_REF>(7)), 7);
    reader.Seek(0);
    EXPECT_EQ(reader.Seek(2, NFileReader::SEEK_REF_CURRENT), 0);
    // The search starts at offset 2, behind "x\r", and its result includes the character looked
    // for.
    EXPECT_EQ(reader.GetUntilFind('y'), "\ny");
    reader.Seek(0);
    // The start is saved and set again after ToString, so the block read below begins at offset 0
    // wherever ToString left the position.
    fpos_t p = reader.GetPosition();
    EXPECT_EQ(reader.ToString(), "x\r\ny");
    reader.SetPosition(p);
    // The read stops at the 4 bytes there are; the zero-filled rest of the buffer ends the string
    // for the comparison.
    char buf[8] = {};
    EXPECT_EQ(reader.Read(buf, 8), 4u);
    EXPECT_EQ(std::string(buf), "x\r\ny");

    EXPECT_TRUE(NFileReader::FileExists(backslashed.c_str()));
    EXPECT_EQ(NFileReader::FileLength(backslashed.c_str()), 4u);
    EXPECT_FALSE(NFileReader::FileExists((dir / "missing").c_str()));
    // A missing file has length 0 like an empty one, so only FileExists tells them apart.
    EXPECT_EQ(NFileReader::FileLength((dir / "missing").c_str()), 0u);

    NFileReader missing(dir / "missing");
    missing.Open();
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.ToString(), "");
    EXPECT_EQ(missing.GetSize(), 0u);
    NFileReader empty("");
    empty.Open();
    EXPECT_FALSE(empty.IsOpen());
}

TEST(NFileWriter, ModesSizesAndSeek)
{
    // 5 is 1 + 4 and gives the same "a" as 1 alone, so 1 outweighs 4, which by itself gives "wb".
    struct Case {
        int mode;
        const char* expected;
    } cases[] = {{5, "a"}, {1, "a"}, {4, "wb"}, {16, "w"}, {32, "w"}};
    for (auto& c : cases)
        EXPECT_STREQ(NFileWriter("f", c.mode).GetMode(), c.expected) << c.mode;

    TempFolder dir;
    NFileWriter notOpen(dir / "never");
    // Writing before Open is dropped without an exception and creates no file.
    notOpen.Write("abc");
    notOpen.Put('x');
    EXPECT_TRUE(notOpen.Eof());
    EXPECT_FALSE(notOpen.FileExists());

    {
        NFileWriter w(dir / "big.txt", NFileWriter::MODE_BINARY);
        w.Open();
        ASSERT_TRUE(w.IsOpen());
        w.Write(std::string(1999, 'a'));
        // The writer's size is in thousands of bytes, rounded down: 1999 bytes give 1, and the
        // 2000th byte makes it 2. The reader's GetSize counts single bytes.
        EXPECT_EQ(w.GetSize(), 1u);
        EXPECT_TRUE(w.Eof());
        w.Put('b');
        EXPECT_EQ(w.GetSize(), 2u);
        // Writer references: 1 start, 2 current, 3 end.
        EXPECT_EQ(w.Seek(10), 0);
        // For the writer, Eof tells whether the position is at the end of the file, so seeking
        // back makes it false.
        EXPECT_FALSE(w.Eof());
        // 10 + 5 is offset 15, where the 'Z' replaces an 'a'; the length stays 2000.
        EXPECT_EQ(w.Seek(5, NFileWriter::SEEK_REF_CURRENT), 0);
        w.Put('Z');
        EXPECT_EQ(w.Seek(0, NFileWriter::SEEK_REF_END), 0);
        EXPECT_TRUE(w.Eof());
    }
    // The block above has ended the writer's life, which closes the file, so its buffered bytes
    // can be read here.
    std::string content = dir.ReadFile("big.txt");
    ASSERT_EQ(content.size(), 2000u);
    EXPECT_EQ(content[15], 'Z');
    EXPECT_EQ(content.back(), 'b');

    {
        NFileWriter w(dir.Path().string() + "\\big.txt", NFileWriter::MODE_APPEND);
        EXPECT_TRUE(w.FileExists());
        w.Open();
        w.Write("tail", 4);
        int data[2] = {1, 2};
        // The arguments are element size and count, so the raw bytes of two ints follow "tail".
        w.WriteStructure(data, sizeof(int), 2);
        w.Flush();
    }
    EXPECT_EQ(dir.ReadFile("big.txt").size(), 2000u + 4 + 2 * sizeof(int));
    EXPECT_TRUE(NFileWriter::FileExists(dir.Path().string() + "\\big.txt"));
}

// A full disk (the kernel's /dev/full answers every write with "no space
// left"): the failure is told once per opening with the file and the cause,
// never with the data that was not written.
TEST(NFileWriter, AWriteToAFullDiskIsToldOnceWithTheFileAndTheCause)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this host";
    // Twenty of these make 180000 bytes, far more than a stdio buffer usually holds, so the
    // failure shows during the writes and not just at Close.
    const std::string line(9000, 'x');
    NFileWriter w("/dev/full", NFileWriter::MODE_APPEND);
    // The second round opens the same object again, which must allow the message once more.
    for (int opening = 0; opening < 2; ++opening) {
        w.Open();
        ASSERT_TRUE(w.IsOpen());
        testing::internal::CaptureStdout();
        for (int i = 0; i < 20; ++i)
            w.Write(line);
        std::fflush(stdout);
        const std::string told = testing::internal::GetCapturedStdout();
        EXPECT_EQ(told, "Unable to write /dev/full: No space left on device\n") << opening;
        w.Close();
    }
}

TEST(NFileStreams, FileToStreamAndBack)
{
    TempFolder dir;
    // The explicit length keeps the zero byte; without it the text would end at "ab".
    dir.WriteFile("in.bin", std::string("ab\0cd", 5));
    auto stream = std::make_shared<NUtils::NIoStream>();
    NFileReader reader(dir / "in.bin", NFileReader::MODE_BINARY);
    EXPECT_EQ(reader.Read(stream), 0u) << "not open";
    reader.Open();
    EXPECT_EQ(reader.Read(stream), 5u);
    EXPECT_EQ(stream->GetSize(), 5u);

    NFileWriter writer(dir / "out.bin", NFileWriter::MODE_BINARY);
    writer.Open();
    EXPECT_EQ(writer.Write(stream.get(), 2), 2);
    // A count of -1 moves whatever is left, here the 3 bytes after "ab".
    EXPECT_EQ(writer.Write(stream.get(), -1), 3);
    stream->Write("z");
    // Only 'z' is left where 2 bytes are asked for. The call throws, yet the 'z' has been written,
    // as the 6 bytes below show.
    EXPECT_THROW(writer.Write(stream.get(), 2), NUtils::NWException);
    writer.Close();
    EXPECT_EQ(dir.ReadFile("out.bin"), std::string("ab\0cdz", 6));
}

// An append to a log: made when missing, added at its end; a disk without the
// room is not written, the failure told with the file and the cause, and the
// log keeps what it held.
TEST(NSafeFile, AppendAddsWholeLinesOrNothingAndTellsWhy)
{
    TempFolder dir;
    const std::string path = (dir.Path() / "job.csv").string();
    std::vector<std::pair<std::string, std::string>> told;
    // The listener is static state and holds `told` by reference, so the previous one is kept for
    // the last line of the test.
    const NUtils::NSafeFile::FailureListener previous = NUtils::NSafeFile::SetFailureListener(
        [&](const std::string& file, const std::string& why) { told.emplace_back(file, why); });

    EXPECT_TRUE(NUtils::NSafeFile::Append(path, "a\n"));
    EXPECT_TRUE(NUtils::NSafeFile::Append(path, "b\n"));
    EXPECT_EQ(dir.ReadFile("job.csv"), "a\nb\n");

    auto disk = std::make_shared<NUtils::NFakeDiskSpace>();
    {
        NUtils::NScopedDiskSpace scoped(disk);
        // This leaves room for 1 byte beyond the reserve, while "cc\n" needs 3.
        disk->SetFreeBytes(NUtils::NSafeFile::kRoomBeyondContent + 1);
        std::string why;
        EXPECT_FALSE(NUtils::NSafeFile::Append(path, "cc\n", &why));
        EXPECT_NE(why.find("no space left"), std::string::npos) << why;
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], std::make_pair(path, why));
        EXPECT_EQ(dir.ReadFile("job.csv"), "a\nb\n");
    }

    // A folder that is not there: the cause is the system's.
    std::string why;
    // The real disk is in use again here, and Append does not create the missing parent folder.
    EXPECT_FALSE(NUtils::NSafeFile::Append((dir.Path() / "none/job.csv").string(), "a\n", &why));
    EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
    NUtils::NSafeFile::SetFailureListener(previous);
}
