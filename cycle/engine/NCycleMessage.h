#pragma once
// The operator dialog: a text, an optional picture, up to four inputs (a
// whole number, a real number, a text and a choice from a list), the buttons
// offered and, once answered, the button pressed and the entered values.
//
// A state fills a record of its own and shows it through the cycle's one
// shared record, which the HMI's dialog page observes and answers. The shared
// record is read and written by several threads (the cycle thread that posts
// and waits, the HMI thread that answers, the page's watcher), so every access
// to it goes through its lock: the operations below take it themselves, and
// code that reads several fields at once holds Lock(). Each post gives the
// dialog a new number; an answer names the number of the dialog it answers
// and is refused for any other, so a late answer never answers the next
// dialog.
//
// A dialog whose answer carries a secret (a password being edited) is marked
// so; its entered values are then never written to the log.

#include "cycle/engine/CycleControlParams.h"
#include "nutils/image/NImagePNG.h"
#include "nutils/param/NUIParam.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class NCycleMessage_Language : public NUtils::NWLanguageDefinition {
public:
    NCycleMessage_Language() : NWLanguageDefinition("Kv4", "NCycleMessage") { LoadText(); }
    void DefineText() override;
};

class NCycleMessage : public NUtils::NSerializable, public NUtils::NObservable {
public:
    enum MSG_TYPE {
        MSG_TYPE_SILENT = 0,
        MSG_TYPE_INPUT = 1,
        MSG_TYPE_ERROR = 4,
        MSG_TYPE_SHOW_SCREEN = 8,
    };
    enum MSG_BUTTONS {
        MSG_BUTTONS_NONE = 0,
        MSG_BUTTONS_OK = 1,
        MSG_BUTTONS_OK_CANCEL = 2,
        MSG_BUTTONS_YES_NO = 3,
        MSG_BUTTONS_YES_NO_CANCEL = 4,
    };
    enum RESPONSE {
        RES_NONE = 0,
        RES_OK = 1,
        RES_YES = 2,
        RES_NO = 3,
        RES_CANCEL = 4,
    };
    // The dialog's progress ("state").
    enum STATE {
        STATE_COPIED = 0,    // being filled
        STATE_POSTED = 1,    // shown, waiting for the answer
        STATE_ANSWERED = 2,  // answered or acknowledged
        STATE_CANCELLED = 3, // ended by a stop or an exit on the cycle side
    };

    // Both records' locks, taken together without deadlock.
    class PairLock {
    public:
        PairLock(const NCycleMessage& a, const NCycleMessage& b);

    private:
        std::unique_lock<std::recursive_mutex> mFirst;
        std::unique_lock<std::recursive_mutex> mSecond;
    };

    NCycleMessage();
    ~NCycleMessage() override = default;
    NCycleMessage(const NCycleMessage&) = delete;
    NCycleMessage& operator=(const NCycleMessage&) = delete;

    // Copies this dialog into the destination: control, buttons, type, text,
    // picture, zoom flag and the three value inputs whole (value, label,
    // visibility); the list whole (full) or item by item into the items the
    // destination has (partial, the others marked not displayed); the list
    // is visible exactly when this one has items; "state" 0 and "responseId"
    // as here. A dialog with buttons is logged.
    void CopyTo(NCycleMessage* destination, bool full);
    // Takes the answer from the source: the three values, the list, then
    // "responseId" and "state". Logged unless "responseId" is 0.
    void CopyResponseFrom(NCycleMessage* source);

    // Type, buttons, text, picture size and picture, responseId, the four
    // values and state; the control record, the zoom flag and the secret
    // mark are not part of it.
    void WriteObject(std::shared_ptr<NUtils::NOutputStream> out) override;
    // Raises ERR_IMAGE_SIZE when the picture size does not fit the stream,
    // and the stream's own errors when it ends early.
    void ReadObject(std::shared_ptr<NUtils::NInputStream> in) override;

    // The code of a button-set name, -1 for none.
    int GetIDForButtonText(const std::string& name) const;
    // The button-set name of a code, "" for none.
    std::string GetStringForButtonId(int code) const;
    std::string GetTypeName(int code) const;
    std::string GetResponseName(int code) const;

    NUtils::NParamGroup& GetParamsGroup() { return mGroup; }

    // ---- The shared record

    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock<std::recursive_mutex>(mMutex); }

    // Shows a dialog through this record: "state" 0, a full copy of the
    // dialog, a new dialog number, "state" 1. Returns the number. The
    // observers are not told: the caller notifies once this returns.
    uint64_t Post(NCycleMessage& dialog);
    // Tells the observers of a post (on the calling thread, outside the lock).
    void NotifyPosted();
    // The number of the dialog last posted (0: none yet).
    uint64_t GetDialogId() const;
    int GetState() const;
    void SetState(int state);
    int GetButtons() const;
    int GetType() const;
    bool HasButtons() const { return GetButtons() != MSG_BUTTONS_NONE; }
    // Posted with buttons and not answered yet ("state" 1), read as one.
    bool IsAwaitingAnswer() const;
    // Answers the dialog of that number while it waits ("state" 1): runs the
    // writer on this record (response and values), then sets "state" 2.
    // False, with nothing written, for another dialog or one not waiting.
    bool Answer(uint64_t dialogId, const std::function<void(NCycleMessage&)>& write);
    // Ends the dialog of that number from the cycle side ("state" 3), also in
    // the caller's record when one is given. False when this record shows
    // another dialog (the caller's record is marked all the same).
    bool Cancel(uint64_t dialogId, NCycleMessage* caller = nullptr);

    // Whoever posted a dialog through this record waits for its answer, or
    // has not taken it yet: a dialog posted meanwhile would take that answer
    // away. Held by the cycle's dialog wait from before its post until it
    // took the answer.
    class WaitScope {
    public:
        explicit WaitScope(NCycleMessage& shared) : mShared(shared) { mShared.ChangeWaiters(1); }
        ~WaitScope() { mShared.ChangeWaiters(-1); }
        WaitScope(const WaitScope&) = delete;
        WaitScope& operator=(const WaitScope&) = delete;

    private:
        NCycleMessage& mShared;
    };
    bool HasWaiter() const;

    // The answer carries a secret: the values are never logged.
    void SetSecret(bool secret);
    bool IsSecret() const;

private:
    // Declared before the fields, so that the group goes after the parameters that report to it.
    mutable std::recursive_mutex mMutex;
    NUtils::NParamGroup mGroup{"message"};
    NLogSource mLogSource{"CycleMessage"};
    NUtils::NWLanguage mTexts;
    std::map<int, std::string> mTypeNames;
    std::map<int, std::string> mButtonNames;
    std::map<int, std::string> mResponseNames;

public:
    // ---- Fields (group "message": buttons, type, text, responseId, the four
    // values, state). A record used by one thread only is written directly;
    // the shared record only under its lock.
    NUtils::NIntParam type{false};
    NUtils::NIntParam buttons{false};
    NUtils::NStringParam text;
    NUtils::NImagePNG image;
    CycleControlParams control;
    NUtils::NIntParam responseId{false};
    NUtils::NUIIntParam intValueA;
    NUtils::NUIDoubleParam doubleValueA;
    NUtils::NUIStringParam stringValueA;
    NUtils::NUIListParam listValueA;
    NUtils::NIntParam state{false};
    NUtils::NBoolParam ALlowImageZoom{false};

private:
    void CreateMaps();
    // Both records' locks held.
    void CopyToLocked(NCycleMessage& destination, bool full);
    void CopyResponseFromLocked(const NCycleMessage& source);
    static std::string NameOf(const std::map<int, std::string>& names, int code);

    void ChangeWaiters(int change);

    uint64_t mDialogId = 0;
    int mWaiters = 0;
    bool mSecret = false;
};
