/*
 * Moves each test into an empty working directory, so that relative paths such as "drill" resolve
 * inside it, and offers helpers to write, read and list files there. The working directory belongs
 * to the whole process, so tests on this fixture cannot share a process in parallel. A derived
 * fixture with its own SetUp has to call this one before it touches files.
 */
#pragma once
// A fresh working folder per test (the databases and temp/ live below it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class LensDbFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        mOldCwd = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "lensdb-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so afterwards the pattern holds the real
        // folder name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        std::filesystem::current_path(mRoot);
        std::filesystem::create_directories("temp");
    }
    void TearDown() override
    {
        // Leaves the folder before deleting it; the error code overload keeps a failed removal
        // from throwing.
        std::filesystem::current_path(mOldCwd);
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }

    static void WriteFile(const std::string& path, const std::string& text)
    {
        const auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) {
            std::filesystem::create_directories(parent);
        }
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
    // Regular files below the folder, relative to it, sorted.
    static std::vector<std::string> Tree(const std::string& folder)
    {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
            if (e.is_regular_file()) {
                files.push_back(std::filesystem::relative(e.path(), folder).string());
            }
        }
        // Directory iteration has no defined order, so sorting is what makes the list comparable.
        std::sort(files.begin(), files.end());
        return files;
    }

    std::filesystem::path mOldCwd;
    std::filesystem::path mRoot;
};
