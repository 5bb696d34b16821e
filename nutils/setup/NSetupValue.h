#pragma once
// Values read from setup files into parameters. A number parameter takes a
// value from a file only when the text is a number within the parameter's
// own range: whole and within the integers for an integer, a finite decimal
// number (NParam::ReadReal) for a real number or an angle (angles in
// degrees). Anything else is refused: the
// parameter keeps the value it has (its default at start-up, the factory's
// value under a machine's own file), the refusal is logged with the file and
// the parameter's name, and the parameter is marked changed so that the file
// is written again with the value kept. A parameter that says it clamps
// (NParam::SetClampedOnRead, counts that stop at the top of their range)
// takes the nearer limit of its range instead of a finite number outside it,
// also logged. A list parameter takes only an id of one of its items.
//
// Values out of range therefore never come back from a file; a parameter
// written with "valid" = "no" (one never given a value) stays as the file
// says and is not read through here.

#include <string>

namespace NUtils {
class NParam;
}

namespace NSetupValue {

// Sets the parameter from the text read for it in the file; false when the
// text was refused and the parameter kept its value.
bool Apply(NUtils::NParam& param, const std::string& text, const std::string& file);

// The file being read on this thread, for the values read from it (empty
// when none is): set for as long as the scope lives.
class FileScope {
public:
    explicit FileScope(const std::string& file);
    ~FileScope();
    FileScope(const FileScope&) = delete;
    FileScope& operator=(const FileScope&) = delete;

private:
    std::string mPrevious;
};
std::string CurrentFile();

} // namespace NSetupValue
