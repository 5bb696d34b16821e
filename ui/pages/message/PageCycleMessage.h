#pragma once
// The operator dialog of the cycle ("cyclemessage").
//
// A cycle state that needs the operator posts a dialog into the cycle's one
// shared dialog record and waits. This page observes that record, mirrors the
// dialog into a private copy whose text, picture, inputs and buttons are
// bound to the HMI, keeps the HMI on this page while an answer is awaited,
// and writes the operator's answer (the button pressed and the values
// entered) back into the shared record, which wakes the waiting state. A
// dialog of the show-screen kind switches the HMI to that screen instead.
//
// Three threads meet here: the posting thread (normally the cycle thread),
// the HMI's write thread (operator entries and the pressed button) and the
// page watcher. The shared record and the private copy are read and written
// under their locks; the page remembers which dialog it shows by its number,
// so an answer reaches only that dialog.

#include "cycle/engine/NCycleMessage.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"
#include "ui/pages/common/NHmiCycleLink.h"

#include "Pages_types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class NUxBool;
class NUxDouble;
class NUxImage;
class NUxInteger;
class NUxList;
class NUxString;

class PageCycleMessage_Language : public NUtils::NWLanguageDefinition {
public:
    PageCycleMessage_Language() : NWLanguageDefinition("Kv4", "PageCycleMessage") { LoadText(); }
    void DefineText() override;
};

class PageCycleMessage : public UxPage, public NUtils::NObserver, public NUtils::NWLanguage {
public:
    static constexpr const char* kPageId = "cyclemessage";
    static constexpr const char* kPrefix = "amqp://page_cyclemessage";
    // The watcher looks at the current page this often.
    static constexpr unsigned kWatchPeriodMs = 100;
    // The selection input always offers this many entries.
    static constexpr unsigned kSelectionItems = 10;

    PageCycleMessage(NCycleMessage* shared, NHmiCycleLink* link);
    ~PageCycleMessage() override;
    PageCycleMessage(const PageCycleMessage&) = delete;
    PageCycleMessage& operator=(const PageCycleMessage&) = delete;

    // Reacts to the pressed button ("Response") and to a posted dialog.
    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    void Configure();
    void ConfigureButtons();
    UxCommand ConvertButton(const std::string& word);
    // Mirrors the shared record into the page (on the posting thread).
    void CopyFromCycleMessage();
    // Writes the operator's answer into the dialog shown (on the HMI's thread).
    void CopyToCycleMessage(const std::string& word);
    void ClearInput();
    void SetButtons();
    void ClearCycleControl();
    void UpdateCycleControl();
    void SetInputs();

    // The page watcher: while a dialog with buttons awaits its answer, a
    // switch to another page is undone within one period; once the dialog is
    // answered or ended the first switch away is left alone.
    static void PageChangeDisabled(NHmiCycleLink* link, NCycleMessage* shared, std::atomic<bool>& idle,
                                   std::atomic<bool>& stop);

    // The parameters behind the page's widgets.
    NUtils::NStringParam& GetResponseParam() { return Response; }
    // The current value of the response binding, which the application shell
    // publishes once at start-up.
    UxString GetResponseValue() const;
    NUtils::NStringParam& GetImageParam() { return Image; }
    NCycleMessage& GetCopy() { return *mCopy; }
    NUtils::NUIBoolParam& GetButtonParam(const std::string& word);
    bool IsIdle() const { return mIdle.load(); }

private:
    // The setters the HMI's input writes go through: under the copy's lock.
    static void WriteIntInput(PageCycleMessage* page, const std::string& text);
    static void WriteDoubleInput(PageCycleMessage* page, const std::string& text);
    static void WriteStringInput(PageCycleMessage* page, const std::string& text);
    static void WriteListInput(PageCycleMessage* page, const std::string& text);
    void WatchInput(const std::string& address, NUtils::NParam* input,
                    void (*setter)(PageCycleMessage*, const std::string&), std::function<void()> refused);
    // Whether a button set offers the button of that response.
    static bool Offers(int buttonSet, int response);
    // The copy's lock held.
    void ClearInputLocked();
    void SetButtonsLocked(int buttonSet);

    NCycleMessage* mShared;
    std::unique_ptr<NCycleMessage> mCopy;
    NHmiCycleLink* mLink;
    std::map<int, std::string> mScreens;
    std::atomic<bool> mIdle{false};
    std::atomic<bool> mStop{false};
    std::unique_ptr<std::thread> mWatcher;
    // The dialog the page shows (its number in the shared record); under the copy's lock.
    uint64_t mShownDialogId = 0;

    NUtils::NStringParam Response;
    NUtils::NStringParam Image;
    NUtils::NUIBoolParam YesButton;
    NUtils::NUIBoolParam NoButton;
    NUtils::NUIBoolParam OkButton;
    NUtils::NUIBoolParam CancelButton;
    NUtils::NBoolParam CanZoomParam{false};
    NUtils::NBoolParam CanDoubleTapParam{false};

    // The bindings; the page keeps them for as long as it lives.
    std::unique_ptr<NUxBool> mZoomBinding;
    std::unique_ptr<NUxBool> mDoubleTapBinding;
    std::unique_ptr<NUxString> mResponseBinding;
    std::unique_ptr<NUxImage> mImageBinding;
    std::unique_ptr<NUxString> mTextBinding;
    std::unique_ptr<NUxInteger> mIntBinding;
    std::unique_ptr<NUxDouble> mDoubleBinding;
    std::unique_ptr<NUxString> mStringBinding;
    std::unique_ptr<NUxList> mListBinding;
    std::vector<std::unique_ptr<NUxBool>> mButtonBindings;
    bool mHasCycleControl = false;
};
