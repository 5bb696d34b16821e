/*
 * Orders version texts in two separate ways. The class reduces a text to four integers and
 * compares them left to right, so "1.3~rc1" and "1.3" are the same to it. The namespace follows
 * Debian's order instead: IsAtLeast checks both texts, asks dpkg, and falls back on CompareDebian,
 * which splits each text into epoch, upstream and revision and compares these in turn.
 * InstalledVersionIn stands apart and only picks a version out of listing text.
 */
#include "machine/core/NPackageVersion.h"

#include "nutils/system/NCommandRunner.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

AppPackageVersionInfo::AppPackageVersionInfo(const std::string& version)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t dot = version.find('.', start);
        if (dot == std::string::npos) {
            if (start < version.size())
                pieces.push_back(version.substr(start));
            break;
        }
        // An empty piece between two dots is kept, so "1..3" gives 1, 0, 3 and later numbers hold
        // their place.
        pieces.push_back(version.substr(start, dot - start));
        start = dot + 1;
    }
    for (size_t i = 0; i < pieces.size() && i < 4; ++i) {
        long long value = 0;
        for (char c : pieces[i]) {
            if (c == '-' || c == '~')
                break;
            // The bound ends growth at nine digits: a value below 100000000 becomes at most
            // 999999999, which still fits an int. Further digits are dropped.
            if (std::isdigit(static_cast<unsigned char>(c)) && value < 100000000)
                value = value * 10 + (c - '0');
        }
        mNumbers[i] = static_cast<int>(value);
    }
}

bool AppPackageVersionInfo::IsNewerThan(const AppPackageVersionInfo& other) const
{
    for (int i = 0; i < 4; ++i)
        if (mNumbers[i] != other.mNumbers[i])
            return mNumbers[i] > other.mNumbers[i];
    return false;
}

bool AppPackageVersionInfo::IsSame(const AppPackageVersionInfo& other) const
{
    for (int i = 0; i < 4; ++i)
        if (mNumbers[i] != other.mNumbers[i])
            return false;
    return true;
}

namespace NPackageVersion {

std::optional<std::string> InstalledVersionIn(const std::string& output)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("installed") == std::string::npos)
            continue;
        // In "pkg/stable,now 1.3-1 amd64 [installed]" the text between the two marks is " 1.3-1 ",
        // which the loop below reduces to "1.3-1".
        const size_t now = line.find("now");
        std::string version;
        if (now != std::string::npos && now + 3 <= line.size()) {
            const size_t from = now + 3;
            const size_t arch = line.find("amd64", from);
            version = line.substr(from, arch == std::string::npos ? std::string::npos : arch - from);
        }
        std::string compact;
        for (char c : version)
            if (c != ' ' && c != '\t' && c != '\r')
                compact += c;
        // The first installed line ends the search even without "now". The result is then an empty
        // string, not nullopt, and IsDebianVersion turns that down.
        return compact;
    }
    return std::nullopt;
}

bool IsDebianVersion(const std::string& version)
{
    // Because of the leading digit, no version IsAtLeast passes to dpkg can begin with "-" and be
    // read as an option.
    if (version.empty() || version.size() > 128 || !std::isdigit(static_cast<unsigned char>(version[0])))
        return false;
    for (char c : version)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::string(".+~:-").find(c) == std::string::npos)
            return false;
    return true;
}

namespace {

// The weight of one character in a non-digit run: "~" before the end,
// the end before letters, letters before everything else.
int Order(char c)
{
    if (c == '~')
        return -1;
    if (std::isalpha(static_cast<unsigned char>(c)))
        return c;
    // Adding 256 ranks "+" (43 + 256 = 299) after "z" (122).
    return c + 256;
}

// Alternates between non-digit and digit runs until both texts are used up. For "1.3~rc1" against
// "1.3" the runs match up to "3"; then "~" weighs -1 against 0 for the end, so the first text
// comes before the second.
int CompareFragment(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // The non-digit run, character by character.
        while ((i < a.size() && !std::isdigit(static_cast<unsigned char>(a[i]))) ||
               (j < b.size() && !std::isdigit(static_cast<unsigned char>(b[j])))) {
            // A side that is at a digit or at its end weighs 0, and no character does, so both
            // sides can only advance together.
            const int ca = i < a.size() && !std::isdigit(static_cast<unsigned char>(a[i])) ? Order(a[i]) : 0;
            const int cb = j < b.size() && !std::isdigit(static_cast<unsigned char>(b[j])) ? Order(b[j]) : 0;
            if (ca != cb)
                return ca < cb ? -1 : 1;
            if (i < a.size() && !std::isdigit(static_cast<unsigned char>(a[i])))
                ++i;
            if (j < b.size() && !std::isdigit(static_cast<unsigned char>(b[j])))
                ++j;
        }
        // The digit run, as a number (leading zeros do not count).
        while (i < a.size() && a[i] == '0')
            ++i;
        while (j < b.size() && b[j] == '0')
            ++j;
        size_t ei = i, ej = j;
        while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
            ++ei;
        while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
            ++ej;
        // With leading zeros gone, the longer run is the larger number: "10" beats "9" without any
        // conversion that could overflow.
        if (ei - i != ej - j)
            return ei - i < ej - j ? -1 : 1;
        // The runs are equally long here, so character order is also numeric order.
        const int digits = a.compare(i, ei - i, b, j, ej - j);
        if (digits != 0)
            return digits < 0 ? -1 : 1;
        i = ei;
        j = ej;
    }
    return 0;
}

struct Parts {
    long epoch = 0;
    std::string upstream;
    std::string revision;
};

Parts Split(const std::string& version)
{
    Parts parts;
    std::string rest = version;
    // The first colon ends the epoch and the last dash starts the revision: "2:1.3-rc-1" gives 2,
    // "1.3-rc" and "1". A missing epoch counts as 0.
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        parts.epoch = std::strtol(rest.substr(0, colon).c_str(), nullptr, 10);
        rest = rest.substr(colon + 1);
    }
    const size_t dash = rest.rfind('-');
    if (dash != std::string::npos) {
        parts.revision = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
    }
    parts.upstream = rest;
    return parts;
}

} // namespace

int CompareDebian(const std::string& a, const std::string& b)
{
    const Parts pa = Split(a);
    const Parts pb = Split(b);
    // The epoch outranks everything else: "1:0.9" comes after "2.0".
    if (pa.epoch != pb.epoch)
        return pa.epoch < pb.epoch ? -1 : 1;
    if (const int upstream = CompareFragment(pa.upstream, pb.upstream))
        return upstream;
    return CompareFragment(pa.revision, pb.revision);
}

bool IsAtLeast(const std::string& a, const std::string& b)
{
    // False also stands for a text that is no Debian version, so it does not prove that a is older
    // than b.
    if (!IsDebianVersion(a) || !IsDebianVersion(b))
        return false;
    const NUtils::NCommandResult result =
        NUtils::NCommandRunner::Instance().Run({"dpkg", "--compare-versions", a, "ge", b});
    if (result.mExitCode == 0)
        return true;
    if (result.mExitCode == 1)
        return false;
    // Exit codes 0 and 1 are dpkg's answers; any other code means it gave none.
    return CompareDebian(a, b) >= 0;
}

} // namespace NPackageVersion
