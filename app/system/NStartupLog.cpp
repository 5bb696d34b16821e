#include "app/system/NStartupLog.h"

#include "nutils/thread/NLog.h"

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

// A path of the working folder as it is shown: absolute, so that whoever
// reads it knows where to look.
std::string Shown(const std::string& name)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(name, ec);
    return ec ? name : absolute.lexically_normal().string();
}

// Says it on standard error and in the machine's log, written out at once:
// a start that dies right after still leaves it there.
void Say(const std::string& text)
{
    std::fprintf(stderr, "arvex-app: %s\n", text.c_str());
    std::fflush(stderr);
    static const NLogSource source("NStartupLog");
    NLog::Log(&source, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "%s", text.c_str());
    if (NLog* log = NLog::GetInstance())
        log->WriteLog(NLog::LOG_MACHINE);
}

// Sets setup/ aside; returns why it could not (empty when done). keptAs
// receives the name an earlier setup_Error/ was moved to.
std::string FallBack(std::string& keptAs)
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
        keptAs = kept;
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
        result.counterFound = true;
    }
    if (FILE* file = std::fopen(kFile, "wb")) {
        std::fprintf(file, "%d", result.count);
        std::fclose(file);
    }
    std::printf("Startup Count with Error = %d\n", result.count);
    std::fflush(stdout);
    if (result.count > kFallBackAbove) {
        const std::string why = std::to_string(result.count) + " starts in a row did not complete start-up (counted in " +
                                Shown(kFile) + ")";
        std::string keptAs;
        result.error = FallBack(keptAs);
        result.fellBack = result.error.empty();
        if (result.fellBack)
            result.notice = "Setup set aside: " + why + ". The settings in " + Shown("setup") + " are kept in " +
                            Shown("setup_Error") +
                            (keptAs.empty() ? "" : " (the earlier setup_Error in " + Shown(keptAs) + ")") +
                            "; this start uses the factory settings, with only machine.xml kept.";
        else
            result.notice = "Setup fall-back not done: " + why + ", but " + result.error + "; the settings in " +
                            Shown("setup") + " stay in use.";
        Say(result.notice);
    }
    return result;
}

std::string NotAFailedStart(const Result& counted, const std::string& reason)
{
    std::error_code ec;
    if (!counted.counterFound) {
        fs::remove(kFile, ec);
    } else if (FILE* file = std::fopen(kFile, "wb")) {
        std::fprintf(file, "%d", counted.count - 1);
        std::fclose(file);
    }
    const bool stop = !reason.empty() && reason.back() == '.';
    const std::string text = "Start refused before the machine was built: " + reason + (stop ? "" : ".") +
                             " Not counted as a failed start" +
                             (counted.fellBack ? "; the setup was set aside before the refusal (see above)."
                                               : ": the settings in " + Shown("setup") + " stay as they are.");
    Say(text);
    return text;
}

} // namespace NStartupLog
