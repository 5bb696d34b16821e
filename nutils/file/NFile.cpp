/*
 * A reader and a writer each hold one C stream in an owning pointer that Open fills and Close or
 * the destructor empties. Construction only converts the path and picks the mode string, so the
 * disk is untouched until Open. A failed fopen leaves the pointer null, and the operations on the
 * stream test it first, so a caller that must know asks IsOpen. Existence checks and the GetSize
 * methods go through stat by path and work without an open file.
 */
#include "nutils/file/NFileReader.h"
#include "nutils/file/NFileWriter.h"

#include "nutils/file/NIoStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace NFileDetail {
std::string ConvertSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}
} // namespace NFileDetail

using NFileDetail::ConvertSlashes;

namespace {
// Fills st only when it returns true. Success of stat is the whole test, so a folder passes as
// well as a file.
bool StatPath(const std::string& path, struct stat& st)
{
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The C library's seek with a whence chosen by the caller's reference table.
int SeekFile(std::FILE* file, long offset, int reference, int begin, int current, int end)
{
    // Nonzero, like a failed fseek, so callers need one test for both cases.
    if (!file)
        return 1;
    // The two classes number their references differently: 2 is the end for the reader but the
    // current position for the writer. Passing each class's own three values keeps the numbers
    // from being mixed up.
    int whence;
    if (reference == begin)
        whence = SEEK_SET;
    else if (reference == current)
        whence = SEEK_CUR;
    else if (reference == end)
        whence = SEEK_END;
    else
        return reference;
    return std::fseek(file, offset, whence);
}
} // namespace

// ---------------------------------------------------------------- reader

NFileReader::NFileReader(const std::string& path, int mode)
    : mPath(ConvertSlashes(path)), mMode((mode & MODE_BINARY) ? "rb" : "r")
{
}

void NFileReader::Open()
{
    // Closes a file left from an earlier Open, so opening again starts afresh and a failed open
    // leaves no old file behind.
    mFile.reset();
    if (mPath.empty())
        return;
    mFile.reset(std::fopen(mPath.c_str(), mMode.c_str()));
}

void NFileReader::Close()
{
    mFile.reset();
}

// A loop that waits for EOF needs IsOpen checked first, since a closed reader keeps answering 0.
int NFileReader::Get()
{
    if (!mFile)
        return 0;
    return std::fgetc(mFile.get());
}

std::string NFileReader::GetUntilFind(char delimiter)
{
    std::string text;
    if (!mFile)
        return text;
    // An int, so that a byte of 0xFF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(mFile.get())) != EOF) {
        text.push_back(static_cast<char>(c));
        // Both sides are compared as char, so a delimiter above 127 matches even where char is
        // signed.
        if (static_cast<char>(c) == delimiter)
            break;
    }
    return text;
}

// An empty line and the end of the file both give an empty string; Eof tells them apart. A last
// line without a line feed is returned whole.
std::string NFileReader::GetLine()
{
    std::string line = GetUntilFind('\n');
    // The line feed goes first because the carriage return stands before it: "ab\r\n" becomes
    // "ab\r", then "ab".
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

unsigned int NFileReader::Read(char* buffer, unsigned int size)
{
    if (!mFile || !buffer)
        return 0;
    return static_cast<unsigned int>(std::fread(buffer, 1, size, mFile.get()));
}

// Counts complete items, not bytes: with 20 bytes left and an item size of 8 the result is 2.
unsigned int NFileReader::ReadStructure(void* buffer, unsigned int itemSize, unsigned int count)
{
    if (!mFile || !buffer)
        return 0;
    return static_cast<unsigned int>(std::fread(buffer, itemSize, count, mFile.get()));
}

unsigned int NFileReader::Read(std::shared_ptr<NUtils::NIoStream> stream)
{
    if (!mFile || !stream)
        return 0;
    char buffer[4096];
    size_t n;
    unsigned int total = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, mFile.get())) > 0) {
        stream->Write(buffer, n);
        total += static_cast<unsigned int>(n);
    }
    return total;
}

std::string NFileReader::ToString()
{
    std::string text;
    if (!mFile)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, mFile.get())) > 0)
        text.append(buffer, n);
    return text;
}

fpos_t NFileReader::GetPosition()
{
    fpos_t position{};
    if (mFile)
        std::fgetpos(mFile.get(), &position);
    return position;
}

void NFileReader::SetPosition(const fpos_t& position)
{
    if (mFile)
        std::fsetpos(mFile.get(), &position);
}

int NFileReader::Seek(long offset)
{
    return Seek(offset, SEEK_REF_BEGIN);
}

int NFileReader::Seek(long offset, SEEK_REF reference)
{
    return SeekFile(mFile.get(), offset, reference, SEEK_REF_BEGIN, SEEK_REF_CURRENT, SEEK_REF_END);
}

// C's own end flag is set only after a read has failed. Reading one byte ahead gives true as soon
// as the last byte has been taken.
bool NFileReader::Eof()
{
    if (!mFile)
        return true;
    int c = std::fgetc(mFile.get());
    if (c == EOF)
        return true;
    // Puts the byte back so that the next read still gets it.
    std::ungetc(c, mFile.get());
    return false;
}

uint32_t NFileReader::GetSize() const
{
    struct stat st {};
    if (!StatPath(mPath, st))
        return 0;
    return static_cast<uint32_t>(st.st_size);
}

bool NFileReader::FileExists(const char* path)
{
    struct stat st {};
    return path && StatPath(ConvertSlashes(path), st);
}

uint32_t NFileReader::FileLength(const char* path)
{
    if (!FileExists(path))
        return 0;
    NFileDetail::FilePtr f(std::fopen(ConvertSlashes(path).c_str(), "rb"));
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0)
        return 0;
    long length = std::ftell(f.get());
    // ftell answers -1 on failure, which the cast would turn into 4294967295.
    return length < 0 ? 0 : static_cast<uint32_t>(length);
}

// ---------------------------------------------------------------- writer

NFileWriter::NFileWriter(const std::string& path, int mode) : mPath(ConvertSlashes(path))
{
    // Append is tested first, so 5 (append and binary) gives "a"; 16 or 32 alone gives "w".
    const char* m = (mode & MODE_APPEND) ? "a" : (mode & MODE_BINARY) ? "wb" : "w";
    std::snprintf(mMode, sizeof mMode, "%s", m);
}

void NFileWriter::Open()
{
    mFile.reset();
    // A new opening may tell of its first failed write again.
    mWriteFailed = false;
    if (mPath.empty())
        return;
    // Modes "w" and "wb" empty an existing file here, not at the first write.
    mFile.reset(std::fopen(mPath.c_str(), mMode));
}

void NFileWriter::Close()
{
    mFile.reset();
}

void NFileWriter::Put(char c)
{
    if (mFile)
        std::fputc(c, mFile.get());
}

void NFileWriter::Write(const char* data, unsigned int size)
{
    if (!mFile || !data)
        return;
    // An item size of 1 makes the result a byte count that can be compared with size.
    const size_t written = std::fwrite(data, 1, size, mFile.get());
    if (written < size && !mWriteFailed) {
        mWriteFailed = true;
        std::printf("Unable to write %s: %s\n", mPath.c_str(), std::strerror(errno));
    }
}

void NFileWriter::Write(const std::string& text)
{
    Write(text.data(), static_cast<unsigned int>(text.size()));
}

void NFileWriter::WriteStructure(const void* data, unsigned int itemSize, unsigned int count)
{
    if (mFile && data)
        std::fwrite(data, itemSize, count, mFile.get());
}

int NFileWriter::Write(NUtils::NIoStream* stream, int count)
{
    if (!stream)
        return 0;
    // The size is taken once, before the loop, because each Read(true) takes a byte out of the
    // stream.
    if (count < 0)
        count = static_cast<int>(stream->GetSize());
    for (int i = 0; i < count; ++i)
        Put(stream->Read(true));
    return count;
}

void NFileWriter::Flush()
{
    if (mFile)
        std::fflush(mFile.get());
}

int NFileWriter::Seek(long offset)
{
    return Seek(offset, SEEK_REF_BEGIN);
}

int NFileWriter::Seek(long offset, SEEK_REF reference)
{
    return SeekFile(mFile.get(), offset, reference, SEEK_REF_BEGIN, SEEK_REF_CURRENT, SEEK_REF_END);
}

bool NFileWriter::Eof()
{
    if (!mFile)
        return true;
    // stat sees only bytes that have left the buffer, so they are flushed before position and size
    // are compared.
    std::fflush(mFile.get());
    long position = std::ftell(mFile.get());
    struct stat st {};
    if (position < 0 || !StatPath(mPath, st))
        return true;
    // In a file of 10 bytes, position 10 is the end and position 4 is not.
    return position >= st.st_size;
}

uint32_t NFileWriter::GetSize()
{
    if (mFile)
        std::fflush(mFile.get());
    struct stat st {};
    if (!StatPath(mPath, st))
        return 0;
    // Whole units, rounded down: 1999 bytes give 1 and 999 bytes give 0.
    return static_cast<uint32_t>(st.st_size / 1000);
}

bool NFileWriter::FileExists() const
{
    return FileExists(mPath);
}

bool NFileWriter::FileExists(const std::string& path)
{
    struct stat st {};
    return StatPath(ConvertSlashes(path), st);
}
