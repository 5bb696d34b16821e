#pragma once
// A private temporary folder per test and a scope that works inside it as the
// current folder (for the stores whose folders are fixed "./setup/..." paths).

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class TempFolder {
public:
    TempFolder()
    {
        static std::atomic<int> counter{0};
        auto base = std::filesystem::temp_directory_path();
        for (;;) {
            mPath = base / ("arvex_tooling_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
            if (std::filesystem::create_directory(mPath))
                break;
        }
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return (mPath / name).string(); }

    void WriteFile(const std::string& name, const std::string& content) const
    {
        std::filesystem::create_directories((mPath / name).parent_path());
        std::ofstream out(mPath / name, std::ios::binary);
        out << content;
    }
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(mPath / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(mPath / name); }

private:
    std::filesystem::path mPath;
};

// Makes a temporary folder the current folder for the scope.
class WorkingFolder : public TempFolder {
public:
    WorkingFolder() : mPrevious(std::filesystem::current_path()) { std::filesystem::current_path(Path()); }
    ~WorkingFolder() { std::filesystem::current_path(mPrevious); }

private:
    std::filesystem::path mPrevious;
};

// A process-data document with the given content of its "ToolType" group.
inline std::string ToolTypeXml(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<root><ToolType>" + body + "</ToolType></root>\n";
}
