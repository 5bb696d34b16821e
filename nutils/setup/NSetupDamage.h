#pragma once
// The setup files found damaged and set aside while this program runs, so
// that the operator can be told which file it was, where its copy went and
// what the machine uses in its place (the readers of the files record them;
// the start of the machine tells them).

#include <optional>
#include <string>
#include <vector>

struct NSetAsideFile {
    std::string mFile;              // the file as it was read
    std::string mAside;             // the damaged copy, kept for inspection (empty: it could not be moved)
    std::string mFactory;           // the factory file used in its place; empty: the built-in settings
    std::vector<std::string> mKept; // settings taken from the damaged copy all the same
};

class NSetupDamage {
public:
    // Records a file set aside.
    static void Record(const std::string& file, const std::string& aside, const std::string& factory);
    // Records that the setting was taken from the damaged copy of the file.
    static void AddKept(const std::string& file, const std::string& setting);
    // The records not yet taken, oldest first; they are forgotten.
    static std::vector<NSetAsideFile> Take();
    // The damaged copy of the file set aside in this run; empty when none.
    static std::string AsideOf(const std::string& file);

    // The text of the one element of that name in the file that stands whole
    // (its start and end tags both there, only text between, not marked as
    // no value by "valid" or "empty"), for what a damaged file still tells;
    // none when the name is not there exactly once whole.
    static std::optional<std::string> WholeElementText(const std::string& path, const std::string& name);
};
