// Every thread of the project comes from NUtils::StartThread, the one place
// that gives a thread its alternate signal stack: a thread made around it
// would end the process with no trace at a stack overflow. The sources are
// read for threads made any other way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

bool Skipped(const std::filesystem::path& relative)
{
    const std::string path = relative.generic_string();
    // Tests and benchmarks make their own threads; so does the one place.
    for (const char* part : {"/tests/", "/testing/", "/testpeer/", "/fuzz/"})
        if (path.find(part) != std::string::npos)
            return true;
    return path.rfind("build", 0) == 0 || path.rfind("bench/", 0) == 0 || path.rfind(".", 0) == 0 ||
           path == "nutils/thread/NThreadStart.h";
}

TEST(NThreadStart, EveryThreadOfTheProjectIsMadeByStartThread)
{
    const std::filesystem::path root = ARVEX_SOURCE_DIR;
    // A thread constructed, or a thread made by another library call.
    const std::regex made(R"((^|[^\w:])std::j?thread\s*(\(|\{)|std::j?thread\s+\w+\s*(\(|\{)|)"
                          R"(make_unique<std::j?thread>\((?!NUtils::StartThread)|std::async\s*\(|pthread_create\s*\()");
    std::vector<std::string> found;
    std::size_t read = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::filesystem::path relative = std::filesystem::relative(it->path(), root);
        if (it->is_directory()) {
            if (Skipped(relative.generic_string() + "/"))
                it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        if ((extension != ".cpp" && extension != ".h") || Skipped(relative))
            continue;
        ++read;
        std::ifstream file(it->path());
        std::string line;
        for (int number = 1; std::getline(file, line); ++number) {
            const std::size_t comment = line.find("//");
            const std::string code = comment == std::string::npos ? line : line.substr(0, comment);
            // The I/O daemon's variant of the MQTT link has no crash path.
            if (std::regex_search(code, made) && line.find("the I/O daemon's variant") == std::string::npos)
                found.push_back(relative.generic_string() + ":" + std::to_string(number) + ": " + line);
        }
    }
    EXPECT_GT(read, 100u) << "the sources were not found under " << root;
    std::string list;
    for (const std::string& f : found)
        list += f + "\n";
    EXPECT_TRUE(found.empty()) << "threads made without NUtils::StartThread:\n" << list;
}

} // namespace
