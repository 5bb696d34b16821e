/*
 * Creates a uniquely named directory on construction, resolves names against it for reading and
 * writing files, and deletes the whole tree on destruction.
 */
#pragma once
// A private temporary folder for one test, removed with everything in it.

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
        // An existing directory makes create_directory return false, so a leftover from an earlier
        // process with the same id is skipped: after ..._4711_0 comes ..._4711_1. Other failures
        // throw and end the loop.
        for (;;) {
            mPath = base / ("arvex_nutils_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
            if (std::filesystem::create_directory(mPath))
                break;
        }
    }
    ~TempFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would terminate the program.
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    // Path of an entry inside the folder, as text.
    std::string operator/(const std::string& name) const { return (mPath / name).string(); }

    void WriteFile(const std::string& name, const std::string& content) const
    {
        // For "a/b.txt" this creates "a" first, since ofstream creates no folders.
        std::filesystem::create_directories((mPath / name).parent_path());
        std::ofstream out(mPath / name, std::ios::binary);
        out << content;
    }
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(mPath / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path mPath;
};
