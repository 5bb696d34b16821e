/*
 * Carries an operator dialog from the record that a cycle state fills to the shared record, and
 * its answer back. Post copies the dialog in under both locks, numbers it and marks it posted; the
 * caller then calls NotifyPosted. Answer or Cancel ends the dialog if the number still matches,
 * and CopyResponseFrom brings the values back to the asking record. Each record has its own
 * recursive mutex, and work on two records takes both through PairLock. WriteObject and ReadObject
 * store and restore a record and must keep the same field order.
 */
#include "cycle/engine/NCycleMessage.h"

#include "cycle/engine/CycleValueLimits.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

using namespace NUtils;

namespace {

// Writes six decimals, so 2.5 becomes "2.500000". A result longer than 63 characters is cut to fit
// the buffer.
std::string FormatDouble(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}
} // namespace

void NCycleMessage_Language::DefineText()
{
    // The SIZE placeholder is filled by the variable of the same name that ReadObject passes with
    // the exception.
    SetText("ERR_IMAGE_SIZE", "The dialog's picture of %SIZE% bytes does not fit the record.");
}

// ---------------------------------------------------------------- locks

NCycleMessage::PairLock::PairLock(const NCycleMessage& a, const NCycleMessage& b)
    : mFirst(a.mMutex, std::defer_lock), mSecond(b.mMutex, std::defer_lock)
{
    // For one and the same record a single lock is enough; the second stays unowned and releases
    // nothing when destroyed.
    if (&a == &b)
        mFirst.lock();
    else
        std::lock(mFirst, mSecond);
}

// ---------------------------------------------------------------- construction

NCycleMessage::NCycleMessage() : mTexts(NCycleMessage_Language().GetClassID())
{
    type.Init(MSG_TYPE_SILENT, 0, INT_MAX, "type");
    buttons.Init(MSG_BUTTONS_NONE, 0, INT_MAX, "buttons");
    text.Init("", "text");
    text.SetEmpty(true);
    control.flag3 = true;
    responseId.Init(RES_NONE, 0, INT_MAX, "responseId");

    // The empty mark is kept apart from the value, so an input holding 0 can still count as not
    // filled in. The four inputs start hidden, and a dialog has to make visible the ones it uses.
    intValueA.Init(0, 0, INT_MAX, "intValueA");
    intValueA.SetEmpty(true);
    intValueA.SetVisible(false);
    intValueA.SetUILabel("");

    doubleValueA.Init(0.0, -NCycleValueLimits::kDoubleLimit, NCycleValueLimits::kDoubleLimit, "doubleValueA");
    doubleValueA.SetPrecision(3);
    doubleValueA.SetEmpty(true);
    doubleValueA.SetVisible(false);
    doubleValueA.SetUILabel("");

    stringValueA.Init("", "stringValueA");
    stringValueA.SetEmpty(true);
    stringValueA.SetVisible(false);
    stringValueA.SetUILabel("");

    listValueA.SetName("listValueA");
    listValueA.SetEmpty(true);
    listValueA.SetVisible(false);
    listValueA.SetUILabel("");

    state.Init(STATE_COPIED, 0, 4, "state");
    ALlowImageZoom.Init(false, "ALlowImageZoom");

    // The picture, the control record and the zoom flag are not added, so code that goes through
    // the group does not meet them.
    for (NParam* param : std::initializer_list<NParam*>{&buttons, &type, &text, &responseId, &intValueA,
                                                       &doubleValueA, &stringValueA, &listValueA, &state})
        mGroup.Add(param);
    CreateMaps();
}

void NCycleMessage::CreateMaps()
{
    // These tables serve the log lines and the name lookups. A new enumerator needs an entry here
    // too, otherwise its name comes back empty and the log shows the bare number.
    mTypeNames = {{MSG_TYPE_SILENT, "MSG_TYPE_SILENT"},
                  {MSG_TYPE_INPUT, "MSG_TYPE_INPUT"},
                  {MSG_TYPE_ERROR, "MSG_TYPE_ERROR"},
                  {MSG_TYPE_SHOW_SCREEN, "MSG_TYPE_SHOW_SCREEN"}};
    mButtonNames = {{MSG_BUTTONS_NONE, "MSG_BUTTONS_NONE"},
                    {MSG_BUTTONS_OK, "MSG_BUTTONS_OK"},
                    {MSG_BUTTONS_OK_CANCEL, "MSG_BUTTONS_OK_CANCEL"},
                    {MSG_BUTTONS_YES_NO, "MSG_BUTTONS_YES_NO"},
                    {MSG_BUTTONS_YES_NO_CANCEL, "MSG_BUTTONS_YES_NO_CANCEL"}};
    mResponseNames = {{RES_NONE, "RES_NONE"},
                      {RES_OK, "RES_OK"},
                      {RES_YES, "RES_YES"},
                      {RES_NO, "RES_NO"},
                      {RES_CANCEL, "RES_CANCEL"}};
}

// ---------------------------------------------------------------- names

std::string NCycleMessage::NameOf(const std::map<int, std::string>& names, int code)
{
    // Uses find because operator[] would insert a missing code and cannot be called on a const
    // map.
    const auto it = names.find(code);
    return it == names.end() ? std::string() : it->second;
}

int NCycleMessage::GetIDForButtonText(const std::string& name) const
{
    for (const auto& [code, text] : mButtonNames)
        if (text == name)
            return code;
    // Cannot be mistaken for a button set, since the codes in the table start at 0.
    return -1;
}

std::string NCycleMessage::GetStringForButtonId(int code) const
{
    return NameOf(mButtonNames, code);
}

std::string NCycleMessage::GetTypeName(int code) const
{
    return NameOf(mTypeNames, code);
}

std::string NCycleMessage::GetResponseName(int code) const
{
    return NameOf(mResponseNames, code);
}

// ---------------------------------------------------------------- copies

void NCycleMessage::CopyTo(NCycleMessage* destination, bool full)
{
    if (destination == nullptr || destination == this)
        return;
    // Held for the whole copy, so neither record changes halfway. The copying itself is a separate
    // method because Post also runs it as one step of a longer locked sequence.
    PairLock lock(*this, *destination);
    CopyToLocked(*destination, full);
}

void NCycleMessage::CopyToLocked(NCycleMessage& destination, bool full)
{
    const int buttonSet = buttons.GetValue();
    if (buttonSet != MSG_BUTTONS_NONE) {
        // A code without a name is written as its number.
        std::string typeName = GetTypeName(type.GetValue());
        if (typeName.empty())
            typeName = std::to_string(type.GetValue());
        std::string buttonName = GetStringForButtonId(buttonSet);
        if (buttonName.empty())
            buttonName = std::to_string(buttonSet);
        // A type 5, which has no name, with an OK button and the text "Ready" gives "5
        // MSG_BUTTONS_OK Ready".
        const std::string line = typeName + " " + buttonName + " " + text.GetValue();
        // The line is passed as an argument and not as the format, so a percent sign in the dialog
        // text is printed as it is.
        NLog::Log(&mLogSource, NLog::LOG_UI, NLog::LEVEL_SWD2, "%s", line.c_str());
    }

    // The source's own state is not carried over: a copy counts as being filled until Post marks
    // it posted.
    destination.state.SetValue(STATE_COPIED);
    destination.control = control;
    destination.buttons = buttons;
    destination.type = type;
    destination.text = text;
    destination.image = image;
    destination.ALlowImageZoom = ALlowImageZoom;
    destination.intValueA = intValueA;
    destination.doubleValueA = doubleValueA;
    destination.stringValueA = stringValueA;

    const unsigned count = listValueA.GetItemCount();
    if (full) {
        destination.listValueA = listValueA;
        destination.listValueA.SetVisible(count > 0);
    } else {
        // With 3 source items and 5 here, all five are first marked not displayed, then the first
        // three are overwritten and the last two stay hidden. With 7 source items only the first
        // five are copied, as the partial copy adds no items.
        NUIListParam& target = destination.listValueA;
        for (unsigned i = 0; i < target.GetItemCount(); ++i)
            target.GetListItem(static_cast<int>(i))->SetDisplayed(false);
        const unsigned common = std::min(count, target.GetItemCount());
        for (unsigned i = 0; i < common; ++i)
            *target.GetListItem(static_cast<int>(i)) = *listValueA.GetListItem(static_cast<int>(i));
        target.SetVisible(count > 0);
        // The items were written through their pointers, past the list parameter itself, so the
        // list is marked changed and its observers are told by hand.
        target.NParam::SetChanged(true, nullptr);
        target.NotifyObservers(static_cast<NParam*>(&target), nullptr);
    }
    destination.responseId = responseId;
    // The shared record needs the mark as well, since it is the source when the answer is copied
    // back.
    destination.mSecret = mSecret;
}

void NCycleMessage::CopyResponseFrom(NCycleMessage* source)
{
    if (source == nullptr || source == this)
        return;
    PairLock lock(*this, *source);
    CopyResponseFromLocked(*source);
}

// Both locks are held by the caller. The values are taken over even when no button was pressed;
// only the log line depends on the response.
void NCycleMessage::CopyResponseFromLocked(const NCycleMessage& source)
{
    const int answer = source.responseId.GetValue();
    if (answer != RES_NONE) {
        std::string line = GetResponseName(answer);
        if (line.empty())
            line = std::to_string(answer);
        // Entered values of a secret answer stay out of the log.
        if (!source.mSecret && !mSecret) {
            // Each input has its own test for being worth logging: a whole number of 0 is left
            // out, while a real number of 0.0 is logged unless marked empty. RES_OK with 5 and 2.5
            // gives "RES_OK With Value 5 With Value 2.500000".
            if (source.intValueA.GetValue() != 0)
                line += " With Value " + std::to_string(source.intValueA.GetValue());
            if (!source.doubleValueA.IsEmpty())
                line += " With Value " + FormatDouble(source.doubleValueA.GetValue());
            if (!source.stringValueA.GetValue().empty())
                line += " With Value " + source.stringValueA.GetValue();
            if (source.listValueA.GetItemCount() > 0)
                line += " With Value " + std::to_string(source.listValueA.GetId());
        }
        NLog::Log(&mLogSource, NLog::LOG_UI, NLog::LEVEL_SWD2, "Response %s \n", line.c_str());
    }
    // Only the values are set, so the labels and visibility of this record's three value inputs
    // stay as they were. The list is assigned whole.
    intValueA.SetValue(source.intValueA.GetValue());
    doubleValueA.SetValue(source.doubleValueA.GetValue());
    stringValueA.SetValue(source.stringValueA.GetValue());
    listValueA = source.listValueA;
    responseId.SetValue(answer);
    state.SetValue(source.state.GetValue());
}

// ---------------------------------------------------------------- serialised form

void NCycleMessage::WriteObject(std::shared_ptr<NOutputStream> out)
{
    if (!out)
        return;
    // Kept until the last field is written, so the stream gets the record as it was at one moment.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    type.WriteObject(out);
    buttons.WriteObject(out);
    text.WriteObject(out);
    // The picture's length goes ahead of its bytes because ReadObject has to know how many to take
    // before the next field starts.
    out->WriteBinaryInt(static_cast<int32_t>(image.Get().size()));
    image.WriteObject(out);
    responseId.WriteObject(out);
    static_cast<NIntParam&>(intValueA).WriteObject(out);
    static_cast<NDoubleParam&>(doubleValueA).WriteObject(out);
    static_cast<NStringParam&>(stringValueA).WriteObject(out);
    static_cast<NListParam&>(listValueA).WriteObject(out);
    state.WriteObject(out);
}

void NCycleMessage::ReadObject(std::shared_ptr<NInputStream> in)
{
    if (!in)
        return;
    // Everything is read first and taken only when the whole record was
    // there: a short or broken stream leaves this record as it was. The
    // names, kinds and ranges of the fields stay this record's own.
    NIntParam readType(false), readButtons(false), readResponse(false), readInt(false), readState(false);
    NDoubleParam readDouble(false);
    NStringParam readText, readString;
    NListParam readList;
    readType.ReadObject(in);
    readButtons.ReadObject(in);
    readText.ReadObject(in);
    const int32_t size = in->ReadBinaryInt();
    // Tested before the buffer is allocated: a size of -1 would turn into a huge unsigned number,
    // and one larger than the stream cannot be genuine.
    if (size < 0 || static_cast<unsigned long>(size) > in->GetSize())
        throw NWException(&mTexts, "ERR_IMAGE_SIZE", NWStringVar("SIZE", static_cast<int>(size)));
    std::vector<unsigned char> picture(static_cast<size_t>(size));
    for (auto& byte : picture)
        byte = static_cast<unsigned char>(in->Read(true));
    readResponse.ReadObject(in);
    readInt.ReadObject(in);
    readDouble.ReadObject(in);
    readString.ReadObject(in);
    readList.ReadObject(in);
    readState.ReadObject(in);

    // Locked only now, so other threads can still use the record while the stream is being read.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    type.SetValue(readType.GetValue());
    buttons.SetValue(readButtons.GetValue());
    text.SetValue(readText.GetValue());
    // The mark is set after the value, so that the one read from the stream has the last word. The
    // inputs below follow the same order.
    text.SetEmpty(readText.IsEmpty());
    if (picture.empty())
        image.Clear();
    else
        image.Set(picture);
    responseId.SetValue(readResponse.GetValue());
    intValueA.SetValue(readInt.GetValue());
    intValueA.SetEmpty(readInt.IsEmpty());
    doubleValueA.SetValue(readDouble.GetValue());
    doubleValueA.SetEmpty(readDouble.IsEmpty());
    stringValueA.SetValue(readString.GetValue());
    stringValueA.SetEmpty(readString.IsEmpty());
    // Only the selection is taken from the stream; the items stay this record's own. With 3 items,
    // indexes 0 to 2 are accepted, and -1 or 3 leaves the current selection alone.
    if (readList.GetCurrentIndex() >= 0 && readList.GetCurrentIndex() < static_cast<int>(listValueA.GetItemCount()))
        listValueA.GoToIndex(readList.GetCurrentIndex());
    state.SetValue(readState.GetValue());
}

// ---------------------------------------------------------------- the shared record

uint64_t NCycleMessage::Post(NCycleMessage& dialog)
{
    // A dialog filled directly in this record needs no copy, only a new number and the posted
    // state. It is not logged here, as the log line is written by the copy.
    if (&dialog == this) {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        state.SetValue(STATE_POSTED);
        return ++mDialogId;
    }
    PairLock lock(dialog, *this);
    state.SetValue(STATE_COPIED);
    dialog.CopyToLocked(*this, true);
    // Number, contents and state change under one lock, so Answer cannot match the new number
    // against the old dialog's fields.
    const uint64_t id = ++mDialogId;
    state.SetValue(STATE_POSTED);
    return id;
}

void NCycleMessage::NotifyPosted()
{
    // Call this without holding Lock(): an observer that waits for another thread which reads this
    // record would otherwise never return.
    NObservable::SetChanged(true, nullptr);
    NObservable::NotifyObservers(this, nullptr);
}

uint64_t NCycleMessage::GetDialogId() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mDialogId;
}

int NCycleMessage::GetState() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return state.GetValue();
}

void NCycleMessage::SetState(int value)
{
    // Neither the dialog number nor the previous state is checked here. Where a newer dialog may
    // have been posted meanwhile, Answer and Cancel are the calls that compare the number.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    state.SetValue(value);
}

int NCycleMessage::GetButtons() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return buttons.GetValue();
}

int NCycleMessage::GetType() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return type.GetValue();
}

bool NCycleMessage::IsAwaitingAnswer() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // Both fields are read under one lock. Separate calls to GetState and GetButtons could fall on
    // either side of a Post and combine two dialogs.
    return state.GetValue() == STATE_POSTED && buttons.GetValue() != MSG_BUTTONS_NONE;
}

bool NCycleMessage::Answer(uint64_t dialogId, const std::function<void(NCycleMessage&)>& write)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // If dialog 7 has been replaced by 8, an answer to 7 is refused. A second answer to 8 is
    // refused too, because the first one moved the state on.
    if (dialogId != mDialogId || state.GetValue() != STATE_POSTED)
        return false;
    // The writer runs with the lock held and may call this record's own locking methods, as the
    // mutex is recursive. If it throws, the state stays posted. Without a writer the dialog is
    // simply acknowledged.
    if (write)
        write(*this);
    // Set after the writer has finished, so a thread that sees the answered state finds the
    // complete response.
    state.SetValue(STATE_ANSWERED);
    return true;
}

bool NCycleMessage::Cancel(uint64_t dialogId, NCycleMessage* caller)
{
    // Done before this record's lock is taken, so this method does not itself hold both locks at
    // once and needs no PairLock.
    if (caller != nullptr && caller != this)
        caller->SetState(STATE_CANCELLED);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // Unlike Answer, this compares only the number, so a dialog that was already answered becomes
    // cancelled as well.
    if (dialogId != mDialogId)
        return false;
    state.SetValue(STATE_CANCELLED);
    return true;
}

void NCycleMessage::ChangeWaiters(int change)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // A count and not a flag, because WaitScopes may overlap: with two alive, the end of one
    // leaves 1 and HasWaiter stays true.
    mWaiters += change;
}

bool NCycleMessage::HasWaiter() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mWaiters > 0;
}

void NCycleMessage::SetSecret(bool secret)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // Set this on the dialog's own record before Post, since the copy overwrites the shared
    // record's mark with it. It stays in force until it is set again or another dialog is copied
    // in.
    mSecret = secret;
}

bool NCycleMessage::IsSecret() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mSecret;
}
