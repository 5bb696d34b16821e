#include "app/system/NStartupLog.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace NStartupLog {

namespace {

// The leading decimal integer of the text (after blanks), 0 when there is
// none; bounded so a corrupted file cannot overflow the count.
int LeadingInteger(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > 1000000)
            value = 1000000;
    }
    return static_cast<int>(negative ? -value : value);
}

std::string FallBack()
{
    std::error_code ec;
    if (fs::exists("setup_Error", ec)) {
        // An earlier fall-back's folder: kept, under a name of its own.
        std::string kept;
        for (int n = 1; n < 1000 && kept.empty(); ++n)
            if (!fs::exists("setup_Error_" + std::to_string(n), ec))
                kept = "setup_Error_" + std::to_string(n);
        if (kept.empty())
            return "no free name for the earlier setup_Error";
        fs::rename("setup_Error", kept, ec);
        if (ec)
            return "cannot move the earlier setup_Error aside: " + ec.message();
    }
    fs::rename("setup", "setup_Error", ec);
    if (ec)
        return "cannot rename setup to setup_Error: " + ec.message();
    // A half-made fresh setup goes, and the old one comes back.
    auto rollBack = [](const std::string& why) {
        std::error_code ignored;
        fs::remove_all("setup", ignored);
        fs::rename("setup_Error", "setup", ignored);
        return why;
    };
    fs::create_directory("setup", ec);
    if (ec)
        return rollBack("cannot create setup: " + ec.message());
    if (fs::exists("setup_Error/machine.xml", ec)) {
        fs::copy_file("setup_Error/machine.xml", "setup/machine.xml", ec);
        if (ec)
            return rollBack("cannot copy machine.xml: " + ec.message());
    }
    return "";
}

} // namespace

Result CountStart()
{
    Result result;
    std::error_code ec;
    if (fs::exists(kFile, ec)) {
        std::ifstream in(kFile, std::ios::binary);
        std::string text(64, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(in.gcount()));
        result.count = LeadingInteger(text) + 1;
    }
    if (FILE* file = std::fopen(kFile, "wb")) {
        std::fprintf(file, "%d", result.count);
        std::fclose(file);
    }
    std::printf("Startup Count with Error = %d\n", result.count);
    if (result.count > kFallBackAbove) {
        result.error = FallBack();
        result.fellBack = result.error.empty();
        if (!result.fellBack)
            std::printf("Setup fall-back not done: %s\n", result.error.c_str());
    }
    std::fflush(stdout);
    return result;
}

} // namespace NStartupLog
