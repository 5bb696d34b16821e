#pragma once
// Writer half of the forgiving file wrappers (see NFileReader.h).

#include "nutils/file/NFileReader.h"

class NFileWriter {
public:
    // Bit 1 appends, bit 4 opens in binary mode; 16 and 32 select plain text mode.
    enum MODE { MODE_APPEND = 1, MODE_BINARY = 4, MODE_WRITE = 16, MODE_TEXT = 32 };
    enum SEEK_REF : int { SEEK_REF_BEGIN = 1, SEEK_REF_CURRENT = 2, SEEK_REF_END = 3 };

    NFileWriter(const std::string& path, int mode = MODE_WRITE);
    virtual ~NFileWriter() = default;
    NFileWriter(const NFileWriter&) = delete;
    NFileWriter& operator=(const NFileWriter&) = delete;

    void Open();
    void Close();
    bool IsOpen() const { return mFile != nullptr; }
    bool IsGood() const { return IsOpen(); }
    std::string GetFileName() const { return mPath; }
    // The C library mode the file opens with: "a", "wb" or "w".
    const char* GetMode() const { return mMode; }

    void Put(char c);
    // A write that fails (a full disk) is told on standard output once per
    // opening, with the file and the cause; the data is not repeated there.
    void Write(const char* data, unsigned int size);
    void Write(const std::string& text);
    void WriteStructure(const void* data, unsigned int itemSize, unsigned int count);
    // Takes count bytes from the stream (all held bytes when negative) and
    // writes them; taking more than the stream holds throws IO_STREAM_EMPTY.
    int Write(NUtils::NIoStream* stream, int count);
    void Flush();

    int Seek(long offset);
    int Seek(long offset, SEEK_REF reference);
    bool Eof();
    // Size in units of 1000 bytes; 0 when it cannot be examined.
    uint32_t GetSize();
    bool FileExists() const;
    static bool FileExists(const std::string& path);

private:
    std::string mPath;
    NFileDetail::FilePtr mFile;
    char mMode[4] = {};
    bool mWriteFailed = false; // told since the last opening
};

// Also reachable as NUtils::NFileWriter.
namespace NUtils {
using ::NFileWriter;
} // namespace NUtils
