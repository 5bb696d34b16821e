#pragma once
// Forgiving wrappers over buffered C files: open on demand, answer quietly
// when the file is not open. Paths written with backslashes are accepted.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace NUtils {
class NIoStream;
}

namespace NFileDetail {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
std::string ConvertSlashes(std::string path);
} // namespace NFileDetail

class NFileReader {
public:
    // Bit 4 opens in binary mode; 8 selects plain text mode.
    enum MODE { MODE_BINARY = 4, MODE_READ = 8 };
    enum SEEK_REF : int { SEEK_REF_BEGIN = 1, SEEK_REF_END = 2, SEEK_REF_CURRENT = 3 };

    NFileReader(const std::string& path, int mode = MODE_READ);
    virtual ~NFileReader() = default;
    NFileReader(const NFileReader&) = delete;
    NFileReader& operator=(const NFileReader&) = delete;

    void Open();
    void Close();
    bool IsOpen() const { return mFile != nullptr; }
    bool IsGood() const { return IsOpen(); }

    // The next byte, EOF at the end, 0 when not open.
    int Get();
    // The next line without its line feed and one carriage return before it.
    std::string GetLine();
    // Bytes up to and including the first one equal to delimiter, or to the end.
    std::string GetUntilFind(char delimiter);
    unsigned int Read(char* buffer, unsigned int size);
    unsigned int ReadStructure(void* buffer, unsigned int itemSize, unsigned int count);
    // Appends every remaining byte to the stream; the number of bytes.
    unsigned int Read(std::shared_ptr<NUtils::NIoStream> stream);
    // The rest of the file.
    std::string ToString();

    fpos_t GetPosition();
    void SetPosition(const fpos_t& position);
    int Seek(long offset);
    int Seek(long offset, SEEK_REF reference);
    bool Eof();
    // Size in bytes from the file system; 0 when it cannot be examined.
    uint32_t GetSize() const;
    const std::string& GetFileName() const { return mPath; }

    static bool FileExists(const char* path);
    static uint32_t FileLength(const char* path);

private:
    std::string mPath;
    std::string mMode;
    NFileDetail::FilePtr mFile;
};

// Also reachable as NUtils::NFileReader.
namespace NUtils {
using ::NFileReader;
} // namespace NUtils
