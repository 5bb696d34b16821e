/*
 * Keeps the list of damaged setup files in two copies under one mutex: one lasts for the whole
 * run, the other is emptied by Take. Record adds to both, and AddKept only completes an entry
 * Record has already made, so Record must come first. AsideOf searches the lasting list and so
 * still answers after Take. WholeElementText uses none of this state and searches the file as
 * plain text, so it needs no parsable XML.
 */
#include "nutils/setup/NSetupDamage.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>

namespace {

std::mutex gMutex;
std::vector<NSetAsideFile> gTold;    // every record of this run
std::vector<NSetAsideFile> gPending; // those not yet taken

// A damaged file is read at most this far.
constexpr std::uintmax_t kMaxReadBytes = 4u << 20;

// Works on the text alone, so the file need not exist: "/a/./b.xml" and "/a//b.xml" compare equal,
// but a link and its target do not.
std::string Normal(const std::string& path)
{
    return std::filesystem::path(path).lexically_normal().string();
}

} // namespace

void NSetupDamage::Record(const std::string& file, const std::string& aside, const std::string& factory)
{
    std::lock_guard<std::mutex> lock(gMutex);
    NSetAsideFile record{file, aside, factory, {}};
    gTold.push_back(record);
    gPending.push_back(record);
}

void NSetupDamage::AddKept(const std::string& file, const std::string& setting)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // The newest record of the file in each list gets the setting. After Take the pending list may
    // have none, and then only the lasting one is completed.
    for (auto* list : {&gTold, &gPending})
        for (auto it = list->rbegin(); it != list->rend(); ++it)
            if (Normal(it->mFile) == Normal(file)) {
                it->mKept.push_back(setting);
                break;
            }
}

std::vector<NSetAsideFile> NSetupDamage::Take()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return std::exchange(gPending, {});
}

std::string NSetupDamage::AsideOf(const std::string& file)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Newest first, so a file set aside twice gives its latest copy.
    for (auto it = gTold.rbegin(); it != gTold.rend(); ++it)
        if (Normal(it->mFile) == Normal(file))
            return it->mAside;
    return {};
}

std::optional<std::string> NSetupDamage::WholeElementText(const std::string& path, const std::string& name)
{
    std::error_code error;
    if (name.empty() || !std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<size_t>(std::min(std::filesystem::file_size(path, error), kMaxReadBytes)), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cut to the bytes really read, so the '\0' filling is never searched.
    text.resize(static_cast<size_t>(in.gcount()));

    const std::string open = "<" + name;
    const std::string close = "</" + name + ">";
    std::optional<std::string> found;
    // With the name "A", "<A>12</A>" gives after = 2, start = 2, end = 5 and the text "12". A
    // longer name such as "<AB>" is passed over, while an A that is not whole ends the search with
    // none.
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const size_t after = at + open.size();
        // The tag's name must end here: "<Name>" or "<Name attributes>".
        if (after >= text.size() || (text[after] != '>' && text[after] != ' '))
            continue;
        const size_t start = text.find('>', after);
        if (start == std::string::npos || text[start - 1] == '/')
            return std::nullopt;
        const size_t end = text.find(close, start + 1);
        const std::string inner = end == std::string::npos ? std::string() : text.substr(start + 1, end - start - 1);
        // A missing end tag, a "<" inside the text or a second whole element each make the value
        // doubtful, so none is returned rather than a guess.
        if (end == std::string::npos || inner.find('<') != std::string::npos || found)
            return std::nullopt;
        // A value the file marks as none is no value.
        const std::string attributes = text.substr(after, start - after);
        if (attributes.find("valid=\"no\"") != std::string::npos ||
            attributes.find("empty=\"yes\"") != std::string::npos)
            return std::nullopt;
        found = inner;
    }
    return found;
}
