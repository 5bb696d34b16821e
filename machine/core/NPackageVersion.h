#pragma once
// Package versions: the installed version of the I/O daemon as the package
// tool lists it, compared with Debian's rules ("1.3~rc1" comes before "1.3",
// "1.3-1" after it), and the four-number form the software-update page shows.

#include <optional>
#include <string>

// A version as its first four dot-separated numbers (0 where absent): digits
// of each piece up to its first "-" or "~", other characters skipped.
class AppPackageVersionInfo {
public:
    explicit AppPackageVersionInfo(const std::string& version);
    bool IsNewerThan(const AppPackageVersionInfo& other) const;
    bool IsSame(const AppPackageVersionInfo& other) const;
    int Get(int index) const { return mNumbers[index]; }

private:
    int mNumbers[4] = {0, 0, 0, 0};
};

namespace NPackageVersion {

// The version of the installed package in "apt list -a <package>" output: the
// first line that says "installed", from three characters after "now" up to
// "amd64", blanks removed. None when no line says "installed".
std::optional<std::string> InstalledVersionIn(const std::string& aptListOutput);

// Whether the text is a Debian version (a digit first, then digits, letters
// and ".+~:-" only): nothing else is handed on to a command.
bool IsDebianVersion(const std::string& version);

// Debian's version order: negative, zero or positive as a is before, equal
// to or after b.
int CompareDebian(const std::string& a, const std::string& b);

// a >= b by Debian's rules: asked of "dpkg --compare-versions" through the
// command runner, and worked out here when dpkg cannot answer.
bool IsAtLeast(const std::string& a, const std::string& b);

} // namespace NPackageVersion
