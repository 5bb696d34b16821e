#pragma once
// The tool chosen for each of the nine machining roles of one eye's lens,
// from the tools installed in the tool store, with the UID of each choice
// remembered in a parameter saved with the eye.
//
// The list handling that needs no tool store is inline here, so that the job
// classes that only reset or save a selection do not need the tool store.

#include "nutils/param/NIntParam.h"
#include "nutils/param/NListParam.h"
#include "nutils/param/NObservable.h"
#include "nutils/text/NWLanguage.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class NTool;

namespace NJob {

class NLensToolSelection_Language : public NUtils::NWLanguageDefinition {
public:
    NLensToolSelection_Language() : NWLanguageDefinition("NJob", "NLensToolSelection") { LoadText(); }
    void DefineText() override {}
};

class NLensToolSelection : public NUtils::NWLanguage, public NUtils::NObserver {
public:
    enum Role {
        ROUGHING = 0,
        FINISHING,
        DRY_POLISHING,
        WET_POLISHING,
        DRILLING,
        SHELVING,
        GROOVING,
        FRONT_SB,
        BACK_SB,
        ROLE_COUNT
    };
    static constexpr int kNoneId = -2;
    static constexpr int kUnknownId = -1;

    // Appends the tools of the store that can do a phase for a material:
    // (list, material, phase, first switch, bevel-geometry rule, uninstalled assemblies).
    using ToolSource = std::function<void(NUtils::NListParam&, const std::string&, const std::string&, bool, bool,
                                          bool)>;

    NLensToolSelection(ToolSource source, NUtils::NListParam* material, NUtils::NListParam* edgeStyleType);
    // Over a tool store (NToolStore::GetListOfTool); built where the store is known.
    template <class Store>
    NLensToolSelection(Store* store, NUtils::NListParam* material, NUtils::NListParam* edgeStyleType)
        : NLensToolSelection(
              [store](NUtils::NListParam& list, const std::string& m, const std::string& phase, bool nonBevel,
                      bool byGeometry, bool spare) {
                  if (store)
                      store->GetListOfTool(list, m, phase, nonBevel, byGeometry, spare);
              },
              material, edgeStyleType)
    {
    }
    NLensToolSelection(const NLensToolSelection& other);
    ~NLensToolSelection() override;
    NLensToolSelection& operator=(const NLensToolSelection& other);

    // ---- Lists without the tool store
    static void InitializeList(NUtils::NListParam& list, bool allowNone)
    {
        list.ClearItems();
        if (allowNone)
            list.AddItem(std::make_unique<NUtils::NListItem>("NONE", "", kNoneId, true));
        auto unknown = std::make_unique<NUtils::NListItem>("UNKNOWN REQUESTED TOOL", "", kUnknownId, false);
        unknown->SetDisplayed(false);
        list.AddItem(std::move(unknown));
        list.GoToID(allowNone ? kNoneId : kUnknownId, NUtils::NListParam::DEFAULT_CHOICE);
    }
    void ResetLists()
    {
        for (int role = 0; role < ROLE_COUNT; ++role)
            InitializeList(mLists[static_cast<size_t>(role)], role != ROUGHING && role != FINISHING);
    }
    void Reset() { ResetLists(); }
    void AddObservers()
    {
        if (mEdgeStyleType)
            mEdgeStyleType->AddObserver(this);
        if (mMaterial)
            mMaterial->AddObserver(this);
    }
    void RemoveObservers()
    {
        if (mEdgeStyleType)
            mEdgeStyleType->RemoveObserver(this);
        if (mMaterial)
            mMaterial->RemoveObserver(this);
    }
    void ClearUID()
    {
        for (auto* uid : UIDs())
            uid->SetValue(0);
    }
    NUtils::NListParam& GetList(Role role) { return mLists[static_cast<size_t>(role)]; }
    // The nine UID parameters in role order.
    std::array<NUtils::NIntParam*, ROLE_COUNT> UIDs()
    {
        return {&mRoughUID,  &mFinishUID, &mDryPolishUID, &mWetPolishUID, &mDrillUID,
                &mShelfUID,  &mGrooveUID, &mFrontSBUID,   &mBackSBUID};
    }

    // ---- With the tool store
    void FillListsFromToolStore();
    void SelectInitialTools();
    void SetInitialTool(NUtils::NListParam& list, int uid);
    void SetInitialGrooveTool(NUtils::NListParam& list, int uid);
    void UpdateLists();
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    void SaveToolUID(NUtils::NListParam& list, NUtils::NIntParam& uid);
    void SaveToolUID();
    void UnlinkTools();

    NTool* GetRoughingTool() const { return ChosenTool(ROUGHING); }
    NTool* GetFinishingTool() const { return ChosenTool(FINISHING); }
    NTool* GetDryPolishingTool() const { return ChosenTool(DRY_POLISHING); }
    NTool* GetWetPolishingTool() const { return ChosenTool(WET_POLISHING); }
    NTool* GetDrillingTool() const { return ChosenTool(DRILLING); }
    NTool* GetShelvingTool() const { return ChosenTool(SHELVING); }
    NTool* GetGroovingTool() const { return ChosenTool(GROOVING); }
    NTool* GetFrontSBTool() const { return ChosenTool(FRONT_SB); }
    NTool* GetBackSBTool() const { return ChosenTool(BACK_SB); }

    NUtils::NIntParam mRoughUID{true};
    NUtils::NIntParam mFinishUID{true};
    NUtils::NIntParam mDryPolishUID{true};
    NUtils::NIntParam mWetPolishUID{true};
    NUtils::NIntParam mDrillUID{true};
    NUtils::NIntParam mShelfUID{true};
    NUtils::NIntParam mGrooveUID{true};
    NUtils::NIntParam mFrontSBUID{true};
    NUtils::NIntParam mBackSBUID{true};

private:
    NTool* ChosenTool(Role role) const
    {
        const NUtils::NListParam& list = mLists[static_cast<size_t>(role)];
        const NUtils::NListItem* item = list.GetListItem(-1);
        if (!item || item->GetId() < 0 || !item->IsEnabled())
            return nullptr;
        return static_cast<NTool*>(item->GetItem());
    }

    ToolSource mSource;
    NUtils::NListParam* mMaterial;
    NUtils::NListParam* mEdgeStyleType;
    bool mRimlessOrGroove = false;
    std::array<NUtils::NListParam, ROLE_COUNT> mLists;
};

} // namespace NJob
