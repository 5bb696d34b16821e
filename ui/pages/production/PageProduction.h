#pragma once
// The operator's production page ("production"): the job number is typed or
// scanned and the job downloaded, the lens clamp is worked, each eye's job
// data are adjusted in five data-entry tabs, the lenses are shown per eye,
// together and, in the pause tab, as the live edge profile with the bevel
// and groove modifiers; the cycle-control widget starts, pauses and stops
// the cycle.
//
// The page follows the cycle state: the start button is disabled while a job
// downloads, outside "READY", without job data or with the clamp soft open,
// and enabled in "READY" with the clamp closed and the active eye's frame
// type and material chosen. It raises the recut alarm while the active lens
// is a recut, and follows the active eye with its top tab.
//
// Everything after construction runs in UpdateObserver, on the thread that
// changed the observed value (the HMI's write threads, the cycle thread, the
// clamp's and the barcode reader's threads). The page takes no lock; calls
// nest (a value the page sets comes back to it on the same thread).
//
// The clamp and download commands check the cycle state here, not only by
// greying their buttons: a late write from the HMI while the cycle runs does
// nothing.
//
// The HMI's writes of the tabs take only the tabs' uids ("1" to "4" for the
// main tabs, "1" to "5" for each eye's data-entry tabs) and those of the
// command only the buttons' words: any other text is refused and told to
// the operator (NUxBinding::SetCheckedValue).

#include "nutils/param/NUIParam.h"
#include "ui/pages/common/PageWidgets.h"

#include "Pages_types.h"
#include "ProjectArvex_types.h"

#include <memory>
#include <string>
#include <vector>

struct CycleControlParams;
class NEdgerCycleStatus;
class NHmiCycleLink;
class NMachine;
class NProductionMachine;
class NUxBool;
class NUxImage;
class NUxString;
class N2DGraphics;
class NSplitView;
class NEdgeProfileGraphics;
class NProbedSurfaceSource;
class PauseModifierGroup;
class NDrillTabGroups;
class NDBLoaderGroups;

namespace NJob {
class NTray;
class NEye;
class NLens;
} // namespace NJob

class PageProduction : public UxPage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "production";
    static constexpr const char* kPrefix = "amqp://page_production";
    // The job number's prefix is spelt so on the HMI's side.
    static constexpr const char* kJobNumberPrefix = "amqp://page_prodution";
    static constexpr const char* kCycleControlPrefix = "amqp://page_production_cyclecontrol";
    // The notification argument of the page's own raising and lowering of the recut alarm.
    static constexpr long DONT_SELF_NOTIFY = 5;

    // machine, link and status must outlive the page; the status gives the
    // tray, the active eye and the cycle state.
    PageProduction(NProductionMachine* machine, NHmiCycleLink* link, NEdgerCycleStatus* status);
    // The application's form: the page keeps its own view of the machine.
    PageProduction(NMachine* machine, NHmiCycleLink* link, NEdgerCycleStatus* status);
    ~PageProduction() override;
    PageProduction(const PageProduction&) = delete;
    PageProduction& operator=(const PageProduction&) = delete;

    void UpdateObserver(NUtils::NObservable* observable, void* data) override;
    void HandleUpdateAlarmState();
    void HandleTakeCurrentLensOutOfRecut();
    static bool HasValidFrameAndMaterial(NJob::NEye* eye, NJob::NLens* lens);

    // The current value of the page's command binding, published once at start-up.
    UxString GetCommandValue() const;

    // ---- What the application and the tests reach.
    NUtils::NUIStringParam& GetCommand() { return mCommand; }
    NUtils::NUIStringParam& GetJobNumber() { return mJobNumber; }
    NUtils::NUIStringParam& GetClampStatus() { return mClampStatus; }
    NUtils::NStringParam& GetMainTab() { return mMainTab; }
    NUtils::NStringParam& GetRightSubTab() { return mRightSubTab; }
    NUtils::NStringParam& GetLeftSubTab() { return mLeftSubTab; }
    NUtils::NBoolParam& GetHideRecut() { return mHideRecut; }
    PauseModifierGroup* GetPauseModifierGroup() { return mPauseGroup.get(); }
    NDrillTabGroups* GetDrillGroups(bool right) { return right ? mRightDrill.get() : mLeftDrill.get(); }

private:
    PageProduction(std::unique_ptr<NProductionMachine> machine, NHmiCycleLink* link, NEdgerCycleStatus* status);

    void CreatePage();
    void LinkEyes();
    void CreateRightEyeTab(UxArvexEyeTab& tab);
    void CreateLeftEyeTab(UxArvexEyeTab& tab);
    void CreateEyeTab(UxArvexEyeTab& tab, bool right);
    void CreatePauseTab(UxArvexPauseTab& tab);
    void CreateCombinedTab(UxArvexCombinedViewTab& tab);
    void CreateDataEntryTabs(UxArvexEyeTab& tab, bool right);
    void CreateAdjustTab(UxDataTreeTab& tab, NJob::NLens* lens, NJob::NEye* eye, const std::string& prefix);
    void CreateGeneratorInfoTab(UxDataTreeTab& tab, NJob::NLens* lens, NJob::NEye* eye, const std::string& prefix);
    void CreateLensInfoTab(UxDataTreeTab& tab, NJob::NLens* lens, NJob::NEye* eye, NJob::NTray* tray,
                           const std::string& prefix);
    void CreateDrillTab(UxDataTreeTab& tab, NJob::NLens* lens, NJob::NEye* eye, const std::string& prefix);
    void CreateLoadSelectionTab(UxDataTreeTab& tab, NJob::NLens* lens, NJob::NEye* eye, const std::string& prefix);
    void AddObservers();
    void RemoveObservers();
    NUxImage* AddImage(NUtils::NStringParam* param, const std::string& prefix);

    // The active eye's eye and lens; false for an active eye other than 'R' or 'L'.
    bool ActiveSide(NJob::NEye*& eye, NJob::NLens*& lens) const;
    bool ActiveJobValid() const;
    bool IsReady() const;
    void Download();
    void HandleCommand(const std::string& word);
    void ClearGenerator();
    void UpdateStart();
    void UpdateAuxGroove(NJob::NEye& eye, NJob::NLens& lens);

    std::unique_ptr<NProductionMachine> mOwnedMachine;
    NProductionMachine* mMachine;
    NHmiCycleLink* mLink;
    NEdgerCycleStatus* mStatus;
    NJob::NTray* mTray;
    NUtils::NUIStringParam mCommand;
    NUtils::NUIStringParam mClampStatus;
    NUtils::NUIStringParam mJobNumber;
    // A download ran: the state that follows it clears the job number of a
    // download that left no job (refused, or its job cleared).
    bool mDownloadRan = false;
    NUtils::NStringParam mMainTab;
    NUtils::NStringParam mRightSubTab;
    NUtils::NStringParam mLeftSubTab;
    // True hides the recut alarm; the HMI's acknowledgement sets it true.
    NUtils::NBoolParam mHideRecut{true};
    std::unique_ptr<CycleControlParams> mControlParams;
    UxCycleControl mCycleControl;
    NUxString* mCommandWidget = nullptr;
    NUxString* mJobNumberWidget = nullptr;
    NUxString* mClampStatusWidget = nullptr;
    NUxString* mMainTabWidget = nullptr;
    NUxString* mRightSubTabWidget = nullptr;
    NUxString* mLeftSubTabWidget = nullptr;
    NUxBool* mLinkEyesWidget = nullptr;
    NUxBool* mBankerWidget = nullptr;
    NUxBool* mKeypadWidget = nullptr;
    std::unique_ptr<N2DGraphics> mRightGraphics;
    std::unique_ptr<N2DGraphics> mLeftGraphics;
    std::unique_ptr<NSplitView> mSplitView;
    std::unique_ptr<NProbedSurfaceSource> mSurfaces;
    std::unique_ptr<NEdgeProfileGraphics> mEdgeProfile;
    std::unique_ptr<PauseModifierGroup> mPauseGroup;
    std::unique_ptr<NDrillTabGroups> mRightDrill;
    std::unique_ptr<NDrillTabGroups> mLeftDrill;
    std::unique_ptr<NDBLoaderGroups> mLoaderGroups;
    bool mObserving = false;
    std::vector<std::unique_ptr<NUxImage>> mImages;
    // Declared last: the bindings go before the parameters they bind.
    NPage::NWidgetSet mWidgets;
};
