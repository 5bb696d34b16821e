#include "machine/counters/NSpindlePhaseRecord.h"

#include "machine/counters/NToolCounters.h"

#include "nutils/file/NSafeFile.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kHeading = "spindle phase";
constexpr const char* kEnd = "end";
// A record is a few hundred bytes; anything much larger is no record.
constexpr std::streamsize kMaxFileSize = 64 * 1024;

void Tell(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
}

std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::optional<std::string> Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// The value of "key=value" at that line, unescaped.
std::optional<std::string> Value(const std::vector<std::string>& lines, size_t line, const char* key)
{
    if (line >= lines.size())
        return std::nullopt;
    const std::string prefix = std::string(key) + "=";
    if (lines[line].compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return Unescape(lines[line].substr(prefix.size()));
}

template <typename T>
bool Number(const std::string& text, T* value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

std::optional<std::string> ReadFile(const std::string& path, bool* tooLarge)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (static_cast<std::streamsize>(text.size()) > kMaxFileSize) {
            *tooLarge = true;
            break;
        }
    }
    return text;
}

bool RemoveFile(const std::string& path, std::string* why)
{
    if (std::remove(path.c_str()) == 0 || errno == ENOENT)
        return true;
    Tell(why, "cannot delete " + path + ": " + std::strerror(errno));
    return false;
}

// A deletion reaches the disk with its folder entry: a record that came
// back after a power cut would be booked a second time.
void FlushFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::string NSpindlePhaseRecord::Path()
{
    return std::string(NToolAssemblyCounters::kFolder) + "spindlePhase.running";
}

std::string NSpindlePhaseRecord::Format() const
{
    char minutes[64];
    const auto written = std::to_chars(minutes, minutes + sizeof minutes, mMinutes);
    std::string text = std::string(kHeading) + "\n";
    text += "assembly_id=" + Escape(mAssemblyId) + "\n";
    text += "assembly_uid=" + Escape(mAssemblyUid) + "\n";
    text += "counter_id=" + Escape(mCounterId) + "\n";
    text += "cycle=" + std::to_string(mCycleNumber) + "\n";
    text += "minutes=" + std::string(minutes, written.ptr) + "\n";
    text += "booked=" + std::to_string(mBookedCycle) + "\n";
    text += std::string(kEnd) + "\n";
    return text;
}

std::optional<NSpindlePhaseRecord> NSpindlePhaseRecord::Parse(const std::string& text, std::string* why)
{
    const std::vector<std::string> lines = Lines(text);
    // Seven lines in a record without the booked number, eight with it.
    if ((lines.size() != 7 && lines.size() != 8) || lines[0] != kHeading || lines.back() != kEnd) {
        Tell(why, "not a whole spindle phase record");
        return std::nullopt;
    }
    NSpindlePhaseRecord record;
    const auto id = Value(lines, 1, "assembly_id");
    const auto uid = Value(lines, 2, "assembly_uid");
    const auto counter = Value(lines, 3, "counter_id");
    const auto cycle = Value(lines, 4, "cycle");
    const auto minutes = Value(lines, 5, "minutes");
    if (!id || !uid || !counter || !cycle || !minutes || !Number(*cycle, &record.mCycleNumber) ||
        !Number(*minutes, &record.mMinutes)) {
        Tell(why, "unreadable spindle phase record");
        return std::nullopt;
    }
    if (lines.size() == 8) {
        const auto booked = Value(lines, 6, "booked");
        if (!booked || !Number(*booked, &record.mBookedCycle)) {
            Tell(why, "unreadable spindle phase record");
            return std::nullopt;
        }
    }
    record.mAssemblyId = *id;
    record.mAssemblyUid = *uid;
    record.mCounterId = *counter;
    if (record.mAssemblyId.empty() || record.mCounterId.empty() || record.mCycleNumber == 0) {
        Tell(why, "spindle phase record without assembly, counter or cycle");
        return std::nullopt;
    }
    if (!std::isfinite(record.mMinutes) || record.mMinutes < 0.0 || record.mMinutes > kMaxMinutes) {
        Tell(why, "spindle phase record with " + *minutes + " minutes");
        return std::nullopt;
    }
    return record;
}

bool NSpindlePhaseRecord::Write(std::string* why) const
{
    return NUtils::NSafeFile::Replace(
        Path(), Format(),
        [](const std::string& tmp) {
            bool tooLarge = false;
            const auto text = ReadFile(tmp, &tooLarge);
            return text && !tooLarge && Parse(*text).has_value();
        },
        why);
}

NSpindlePhaseLeft NSpindlePhaseRecord::ReadLeft()
{
    NSpindlePhaseLeft left;
    for (const std::string& path : {Path() + ".tmp", Path()}) {
        bool tooLarge = false;
        const auto text = ReadFile(path, &tooLarge);
        if (!text)
            continue;
        left.mFound = true;
        std::string why;
        if (tooLarge)
            why = "not a spindle phase record (too large)";
        else if ((left.mRecord = Parse(*text, &why)))
            return left;
        // A write stopped half-way leaves the record before it as the one that counts.
        if (left.mWhy.empty() || path == Path())
            left.mWhy = path + ": " + why;
    }
    return left;
}

bool NSpindlePhaseRecord::Remove(std::string* why)
{
    const bool unfinished = RemoveFile(Path() + ".tmp", why);
    const bool record = RemoveFile(Path(), why);
    FlushFolder(NToolAssemblyCounters::kFolder);
    return unfinished && record;
}
