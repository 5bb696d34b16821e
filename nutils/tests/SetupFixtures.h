#pragma once
// Parameter groups and helpers shared by the setup-file tests.

#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NStringParam.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace SetupFixtures {

class Counter : public NUtils::NParamGroup {
public:
    Counter(NUtils::NParamGroup* parent, int count) : NParamGroup("counters", parent), mCount(count, true)
    {
        mCount.Init(count, 0, 1000000, "count");
        Add(mCount);
    }
    NUtils::NIntParam mCount;
};

// Three values and two same-named sub-groups, as a part's settings hold them.
class Machine : public NUtils::NParamGroup {
public:
    explicit Machine(const std::string& name = "machine")
        : NParamGroup(name), mSpeed(1, true), mGain(true), mFirst(this, 1), mSecond(this, 2)
    {
        mSpeed.Init(1, 0, 100000, "speed");
        mLabel.Init("none", "label");
        mGain.Init(0.5, -10.0, 10.0, "gain");
        Add(mSpeed);
        Add(mLabel);
        Add(mGain);
    }
    NUtils::NIntParam mSpeed;
    NUtils::NStringParam mLabel;
    NUtils::NDoubleParam mGain;
    Counter mFirst;
    Counter mSecond;
};

// Identity of a file's current content: a checked save renames a new file in.
inline ino_t Inode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

inline bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// Names of the files in a folder whose name contains the text.
inline int CountFiles(const std::filesystem::path& folder, const std::string& contains)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(contains) != std::string::npos)
            ++n;
    return n;
}

} // namespace SetupFixtures
