/*
 * Models chucks and clamps as sets of parameters and keeps them in one owning store. The installed
 * state lives as a flag inside each item, and the store has no index or pointer of its own for it,
 * so a query has to go through the items. Items are handed out as raw pointers that stay the
 * property of the store: callers must not delete them or use them after the item or the store is
 * gone. The store is also an observer and remembers one chuck list and one clamp list by plain
 * pointers.
 */
#pragma once
// Chucks (below the lens) and top-side clamps (above it), and the store that
// knows which one of each is installed and follows the selection lists.

#include "nutils/geometry/NAngle.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/thread/NLog.h"
#include "nutils/param/NObserver.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NStringParam.h"
#include "nutils/param/NUIBoolParam.h"
#include "nutils/param/NUIIntParam.h"
#include "nutils/param/NUIListParam.h"
#include "nutils/param/NUIStringParam.h"

#include <memory>
#include <string>
#include <vector>

class NChuck : private NUtils::NParamGroup {
public:
    // A chuck read from a file (key "ChuckStore/" + the file name).
    explicit NChuck(const std::string& path);
    // A built-in chuck (key from folder and name).
    NChuck(const std::string& name, const std::string& folder, unsigned a, unsigned b, unsigned uid, bool installed);
    ~NChuck() override;

    std::string GetName() const { return mName.GetValue(); }
    std::string GetImage() const { return mImage.GetValue(); }
    int GetUID() const { return mUID.GetValue(); }
    bool IsInstalled() const { return mInstalled.GetValue(); }
    // A stored size below 2, negative ones included, reads as 1, so callers never get 0: 0 gives
    // 1, 2 gives 2. The test is done on the signed value, before the cast could turn a negative
    // number into a huge one.
    unsigned GetASize() const { return mASize.GetValue() < 2 ? 1u : static_cast<unsigned>(mASize.GetValue()); }
    unsigned GetBSize() const { return mBSize.GetValue() < 2 ? 1u : static_cast<unsigned>(mBSize.GetValue()); }
    void SetASize(unsigned a) { mASize.SetValue(static_cast<int>(a)); }
    void SetBSize(unsigned b) { mBSize.SetValue(static_cast<int>(b)); }
    void SetImagePath(const std::string& path) { mImage.SetValue(path); }
    void SetInstalled(bool installed) { mInstalled.SetValue(installed); }
    double GetRadiusAtAngle(const NAngle& angle) const;
    void GetListOfChuck(NUtils::NUIListParam& list);
    // The reference points into this chuck, so copy the string if it must outlive it.
    const std::string& GetKey() const { return mKey; }
    // Static, so a key can be formed from folder and name before any chuck object exists.
    static std::string KeyOf(const std::string& folder, const std::string& name);

private:
    void Build(const std::string& name, unsigned a, unsigned b, unsigned uid, bool installed);
    NUtils::NUIStringParam mName;
    NUtils::NUIIntParam mASize;
    NUtils::NUIIntParam mBSize;
    NUtils::NStringParam mImage;
    NUtils::NUIIntParam mUID;
    NUtils::NUIBoolParam mInstalled;
    std::string mKey;
};

// Unlike a chuck, a clamp is not a parameter group and has no key.
class NTopSideClamp {
public:
    NTopSideClamp(const std::string& name, unsigned uid, unsigned a, unsigned b);
    virtual ~NTopSideClamp() = default;

    std::string GetName() const { return mName.GetValue(); }
    std::string GetImage() const { return mImage.GetValue(); }
    int GetUID() const { return mUID.GetValue(); }
    bool IsInstalled() const { return mInstalled.GetValue(); }
    void SetInstalled(bool installed) { mInstalled.SetValue(installed); }
    void SetImagePath(const std::string& path) { mImage.SetValue(path); }
    // Clamps read as at least 17: a stored 0 or 17 gives 17, 18 gives 18. The stored number itself
    // is not changed.
    unsigned GetASize() const { return mASize.GetValue() < 18 ? 17u : static_cast<unsigned>(mASize.GetValue()); }
    unsigned GetBSize() const { return mBSize.GetValue() < 18 ? 17u : static_cast<unsigned>(mBSize.GetValue()); }
    void SetASize(unsigned a) { mASize.SetValue(static_cast<int>(a)); }
    double GetRadiusAtAngle(const NAngle& angle) const;
    void GetListOfClamp(NUtils::NListParam& list);

private:
    NUtils::NStringParam mName;
    NUtils::NIntParam mASize{true};
    NUtils::NIntParam mBSize{true};
    NUtils::NStringParam mImage;
    NUtils::NIntParam mUID{true};
    NUtils::NBoolParam mInstalled;
};

class NChuckStore : private NUtils::NObserver {
public:
    explicit NChuckStore(const std::string& folder);
    ~NChuckStore() override;
    // Not copyable: the items have a single owner, and an observer is known by its address.
    NChuckStore(const NChuckStore&) = delete;
    NChuckStore& operator=(const NChuckStore&) = delete;

    void Load();
    void ImportFileIfMatch(const std::string& path);
    void ImportFile(const std::string& path);
    NChuck* GetCurrentlyInstalledChuck(bool noneAllowed) const;
    NTopSideClamp* GetCurrentlyInstalledClamp(bool noneAllowed) const;
    void SetChuckInstalled(NChuck* chuck);
    void SetClampInstalled(NTopSideClamp* clamp);
    void GetListOfChuck(NUtils::NUIListParam& list);
    void GetListOfClamp(NUtils::NUIListParam& list);
    void UpdateObserver(NUtils::NObservable* source, void* hint) override;
    void DeleteAll();
    unsigned GetNumberOfChucks() const { return static_cast<unsigned>(mChucks.size()); }
    // An index at or past the count throws std::out_of_range instead of returning null.
    NChuck* GetChuck(unsigned i) const { return mChucks.at(i).get(); }
    unsigned GetNumberOfClamps() const { return static_cast<unsigned>(mClamps.size()); }
    NTopSideClamp* GetClamp(unsigned i) const { return mClamps.at(i).get(); }

private:
    void Unfollow();
    std::string mFolder;
    // Held by pointer so that a chuck keeps its address when the vector grows.
    std::vector<std::unique_ptr<NChuck>> mChucks;
    std::vector<std::unique_ptr<NTopSideClamp>> mClamps;
    NLogSource mLogSource{"Chuck Store"};
    NUtils::NUIListParam* mChuckList = nullptr;
    NUtils::NUIListParam* mClampList = nullptr;
};
