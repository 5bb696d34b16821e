#include "ui/pages/message/PageCycleMessage.h"

#include "ui/binding/broker/HmiToParamBroker.h"
#include "ui/binding/widgets/NUxBinding.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxDouble.h"
#include "ui/binding/widgets/NUxImage.h"
#include "ui/binding/widgets/NUxInteger.h"
#include "ui/binding/widgets/NUxList.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/PageCommon.h"
#include "ui/pages/common/PageFields.h"
#include "nutils/thread/NThreadStart.h"

#include <chrono>
#include <iostream>
#include <optional>

using namespace NUtils;

namespace {

using NPageFields::Flag;
using NPageFields::Text;

int ResponseOf(const std::string& word)
{
    if (word == "YES")
        return NCycleMessage::RES_YES;
    if (word == "NO")
        return NCycleMessage::RES_NO;
    if (word == "OK")
        return NCycleMessage::RES_OK;
    if (word == "CANCEL")
        return NCycleMessage::RES_CANCEL;
    return NCycleMessage::RES_NONE;
}

} // namespace

void PageCycleMessage_Language::DefineText()
{
    SetText("YES", "Yes");
    SetText("NO", "No");
    SetText("CANCEL", "Cancel");
    SetText("OK", "Ok");
}

// ---------------------------------------------------------------- construction

PageCycleMessage::PageCycleMessage(NCycleMessage* shared, NHmiCycleLink* link)
    : UxPage(), NObserver(), NWLanguage(PageCycleMessage_Language().GetClassID()), mShared(shared),
      mCopy(std::make_unique<NCycleMessage>()), mLink(link)
{
    if (mShared != nullptr)
        mShared->AddObserver(this, OBSERVER_NORMAL);
    if (mLink != nullptr && mLink->GetCurrentPageParam() != nullptr)
        mLink->GetCurrentPageParam()->AddObserver(this, OBSERVER_NORMAL);

    CanZoomParam.Init(false, "CanZoomParam");
    CanDoubleTapParam.Init(false, "CanDoubleTapParam");
    mZoomBinding = std::make_unique<NUxBool>(&CanZoomParam, kPrefix);
    mDoubleTapBinding = std::make_unique<NUxBool>(&CanDoubleTapParam, kPrefix);

    // Screen number to page id; the job screen is the production page.
    if (mLink != nullptr)
        for (const auto& [name, number] : mLink->GetScreenTable())
            mScreens[number] = name == "job" ? "production" : name;

    Configure();
    ClearInput();

    mIdle = false;
    mStop = false;
    mWatcher = std::make_unique<std::thread>(NUtils::StartThread(&PageCycleMessage::PageChangeDisabled, mLink, mShared, std::ref(mIdle),
                                                                   std::ref(mStop)));
}

PageCycleMessage::~PageCycleMessage()
{
    if (mLink != nullptr && mLink->GetCurrentPageParam() != nullptr)
        mLink->GetCurrentPageParam()->RemoveObserver(this);
    if (mShared != nullptr)
        mShared->RemoveObserver(this);
    Response.RemoveObserver(this);
    mStop = true;
    if (mWatcher && mWatcher->joinable())
        mWatcher->join();
    if (HmiToParamBroker* broker = HmiToParamBroker::ExistingInstance())
        broker->Unwatch(this);
}

void PageCycleMessage::Configure()
{
    __set_id(kPageId);
    __set_pageMessage(UxPageMessage());
    UxPageMessage& page = *pageMessage;

    {
        auto lock = mCopy->Lock();
        while (mCopy->listValueA.GetItemCount() < kSelectionItems) {
            const int position = static_cast<int>(mCopy->listValueA.GetItemCount());
            mCopy->listValueA.AddItem(new NListItem("", "", position, false, nullptr));
        }
    }

    Response.Init("", "Response");
    Image.Init("", "Image");
    // The binding hears a pressed button before the page empties "Response"
    // again, so the emptied value goes back to the HMI and the next press of
    // the same button is a change there.
    mResponseBinding = std::make_unique<NUxString>(&Response, kPrefix);
    Response.AddObserver(this, OBSERVER_NORMAL);

    mImageBinding = std::make_unique<NUxImage>(&Image, kPrefix);
    mTextBinding = std::make_unique<NUxString>(&mCopy->text, kPrefix);
    mIntBinding = std::make_unique<NUxInteger>(&mCopy->intValueA, kPrefix);
    mDoubleBinding = std::make_unique<NUxDouble>(&mCopy->doubleValueA, kPrefix);
    mStringBinding = std::make_unique<NUxString>(&mCopy->stringValueA, kPrefix);
    mListBinding = std::make_unique<NUxList>(&mCopy->listValueA, kPrefix);

    // The operator's entries reach the copy under its lock: these setters
    // take the place of the bindings' own for the four value addresses.
    const std::string base = std::string(kPrefix) + "_";
    // A refused entry gets the field's value sent back, as the bindings do.
    WatchInput(base + "intValueA_Value", &mCopy->intValueA, &PageCycleMessage::WriteIntInput,
               [this] { NUxFields::Republish(mIntBinding->GetRecord().currentValue); });
    WatchInput(base + "doubleValueA_Value", &mCopy->doubleValueA, &PageCycleMessage::WriteDoubleInput,
               [this] { NUxFields::Republish(mDoubleBinding->GetRecord().currentValue); });
    WatchInput(base + "stringValueA_Value", &mCopy->stringValueA, &PageCycleMessage::WriteStringInput,
               [this] { NUxFields::Republish(mStringBinding->GetRecord().currentValue); });
    WatchInput(base + "listValueA_Value", &mCopy->listValueA, &PageCycleMessage::WriteListInput,
               [this] { NUxFields::Republish(mListBinding->GetRecord().currentUID); });

    YesButton.Init(false, "YesButton");
    NoButton.Init(false, "NoButton");
    OkButton.Init(false, "OkButton");
    CancelButton.Init(false, "CancelButton");

    ConfigureButtons();

    UxDataInt intInput = mIntBinding->GetRecord();
    intInput.label.__set_value("");
    intInput.visible.__set_value(false);
    UxDataDouble doubleInput = mDoubleBinding->GetRecord();
    doubleInput.label.__set_value("");
    doubleInput.visible.__set_value(false);
    UxDataString stringInput = mStringBinding->GetRecord();
    stringInput.label.__set_value("");
    stringInput.visible.__set_value(false);
    UxDataSelection selectionInput = mListBinding->GetRecord();
    selectionInput.label.__set_value("");
    selectionInput.visible.__set_value(false);

    UxImage image = mImageBinding->GetRecord();
    image.__set_pointerEnable(UxBool());
    image.__set_enableDoubleTap(mDoubleTapBinding->GetRecord().currentValue);
    image.__set_enableZoom(mZoomBinding->GetRecord().currentValue);
    image.pointerEnable.__set_value(false);
    image.enableDoubleTap.__set_value(false);
    image.enableZoom.__set_value(false);

    page.__set_image(image);
    page.__set_text(mTextBinding->GetRecord().currentValue);
    page.__set_intergerInput(intInput);
    page.__set_doubleInput(doubleInput);
    page.__set_stringInput(stringInput);
    page.__set_selectionInput(selectionInput);

    UxCycleControl control;
    if (mLink != nullptr &&
        mLink->MakeCycleControl(&mCopy->control, std::string(kPrefix) + "_cyclecontrol",
                                "amqp://system_Command_Value", true, &control)) {
        page.__set_cycleControl(control);
        mHasCycleControl = true;
    }
}

void PageCycleMessage::ConfigureButtons()
{
    pageMessage->__set_buttonYes(ConvertButton("YES"));
    pageMessage->__set_buttonNo(ConvertButton("NO"));
    pageMessage->__set_buttonOk(ConvertButton("OK"));
    pageMessage->__set_buttonCancel(ConvertButton("CANCEL"));
}

UxString PageCycleMessage::GetResponseValue() const
{
    return mResponseBinding->GetRecord().currentValue;
}

NUIBoolParam& PageCycleMessage::GetButtonParam(const std::string& word)
{
    if (word == "YES")
        return YesButton;
    if (word == "NO")
        return NoButton;
    if (word == "OK")
        return OkButton;
    return CancelButton;
}

UxCommand PageCycleMessage::ConvertButton(const std::string& word)
{
    UxCommand button;
    button.__set_label(Text(GetTranslatedText(word).GetUTF8()));
    button.__set_commandType(UxCommandType::SET_VALUE);
    button.__set_valueData(Text(word));

    // The button follows the visibility of its parameter.
    NUIBoolParam& param = GetButtonParam(word);
    mButtonBindings.push_back(std::make_unique<NUxBool>(&param, kPrefix));
    UxBool visible;
    visible.__set_value(false);
    visible.__set_value_URI(std::string(kPrefix) + "_" + param.GetName() + "_Visible");
    button.__set_visible(visible);

    button.__set_value_URI(std::string(kPrefix) + "_Response_Value");
    return button;
}

// ---------------------------------------------------------------- reactions

void PageCycleMessage::UpdateObserver(NObservable* observable, void*)
{
    if (observable == static_cast<NObservable*>(&Response)) {
        const std::string word = Response.GetValue();
        if (word.empty())
            return;
        NPage::RunHandler(mLink, kPageId, [&] { CopyToCycleMessage(word); });
        Response.SetValue("");
        return;
    }
    if (mShared != nullptr && observable == static_cast<NObservable*>(mShared))
        CopyFromCycleMessage();
}

void PageCycleMessage::CopyFromCycleMessage()
{
    std::cout << "CopyFromCycleMessage " << std::endl;
    std::optional<std::string> showPage;
    {
        NCycleMessage::PairLock lock(*mShared, *mCopy);
        const int buttonSet = mShared->buttons.GetValue();
        const int kind = mShared->type.GetValue();
        mIdle = buttonSet == NCycleMessage::MSG_BUTTONS_NONE;
        if (kind != NCycleMessage::MSG_TYPE_SILENT)
            ClearCycleControl();

        if (kind == NCycleMessage::MSG_TYPE_SHOW_SCREEN) {
            mShared->state.SetValue(NCycleMessage::STATE_ANSWERED);
            const auto screen = mScreens.find(mShared->intValueA.GetValue());
            if (screen != mScreens.end())
                showPage = screen->second;
        } else if ((kind == NCycleMessage::MSG_TYPE_INPUT || kind == NCycleMessage::MSG_TYPE_ERROR) &&
                   buttonSet == NCycleMessage::MSG_BUTTONS_NONE) {
            // Nothing to show: the text goes to the status line on the cycle's side.
            mShared->state.SetValue(NCycleMessage::STATE_ANSWERED);
        } else {
            if (kind == NCycleMessage::MSG_TYPE_SILENT)
                mShared->state.SetValue(NCycleMessage::STATE_ANSWERED);
            UpdateCycleControl();
            ClearInputLocked();
            mShared->CopyTo(mCopy.get(), false);

            // The selection input's entries, as the page structure holds them.
            std::vector<UxDataSelectionItem>& entries = pageMessage->selectionInput.items;
            for (unsigned i = 0; i < mCopy->listValueA.GetItemCount() && i < entries.size(); ++i) {
                const NListItem* item = mCopy->listValueA.GetListItem(static_cast<int>(i));
                entries[i].label.__set_value(item->GetLabel());
                entries[i].__set_visible(Flag(item->IsEnabled()));
            }
            if (mShared->listValueA.GetItemCount() > 0)
                mListBinding->NotifyItemObservers();

            if (!mCopy->image.Get().empty()) {
                Image.SetValue("png64." + mCopy->image.Base64Encode());
                CanZoomParam.SetValue(mCopy->ALlowImageZoom.GetValue());
                CanDoubleTapParam.SetValue(mCopy->ALlowImageZoom.GetValue());
            } else {
                CanZoomParam.SetValue(false);
                CanDoubleTapParam.SetValue(false);
                Image.SetValue("");
            }
            SetButtonsLocked(buttonSet);

            if (buttonSet != NCycleMessage::MSG_BUTTONS_NONE) {
                showPage = kPageId;
                if (mShared->state.GetValue() == NCycleMessage::STATE_COPIED)
                    mShared->state.SetValue(NCycleMessage::STATE_POSTED);
                mShownDialogId = mShared->GetDialogId();
                mIdle = false;
            }
        }
    }
    // Outside the records' locks: the link takes locks of its own.
    if (showPage && mLink != nullptr)
        mLink->SetCurrentPage(*showPage);
}

void PageCycleMessage::CopyToCycleMessage(const std::string& word)
{
    std::cout << "CopyToCycleMessage from UI Response" << std::endl;
    const int response = ResponseOf(word);

    // What the operator entered, and for which dialog.
    uint64_t dialogId = 0;
    int intValue = 0;
    double doubleValue = 0.0;
    std::string stringValue;
    int listId = 0;
    {
        auto lock = mCopy->Lock();
        dialogId = mShownDialogId;
        intValue = mCopy->intValueA.GetValue();
        doubleValue = mCopy->doubleValueA.GetValue();
        stringValue = mCopy->stringValueA.GetValue();
        listId = mCopy->listValueA.GetId();
    }

    bool answered = false;
    bool offered = true;
    bool secret = false;
    {
        auto lock = mShared->Lock();
        // A button the dialog does not offer was pressed for another one.
        offered = response == NCycleMessage::RES_NONE || Offers(mShared->buttons.GetValue(), response);
        if (offered)
            answered = mShared->Answer(dialogId, [&](NCycleMessage& shared) {
                shared.responseId.SetValue(response);
                if (shared.intValueA.IsVisible())
                    shared.intValueA.SetValue(intValue);
                if (shared.doubleValueA.IsVisible())
                    shared.doubleValueA.SetValue(doubleValue);
                if (shared.stringValueA.IsVisible())
                    shared.stringValueA.SetValue(stringValue);
                if (shared.listValueA.IsVisible())
                    shared.listValueA.GoToID(listId, NListParam::CURRENT_MOVED);
                secret = shared.IsSecret();
            });
    }
    if (!answered) {
        std::cout << "Answer " << word << " dropped: the dialog it answers no longer waits" << std::endl;
        if (!offered)
            return;
    }

    auto lock = mCopy->Lock();
    // A dialog shown since then keeps its inputs and buttons.
    if (mShownDialogId != dialogId)
        return;
    // The entered secret does not stay on the HMI.
    if (secret)
        mCopy->stringValueA.SetValue("");
    ClearInputLocked();
}

bool PageCycleMessage::Offers(int buttonSet, int response)
{
    switch (buttonSet) {
    case NCycleMessage::MSG_BUTTONS_OK:
        return response == NCycleMessage::RES_OK;
    case NCycleMessage::MSG_BUTTONS_OK_CANCEL:
        return response == NCycleMessage::RES_OK || response == NCycleMessage::RES_CANCEL;
    case NCycleMessage::MSG_BUTTONS_YES_NO:
        return response == NCycleMessage::RES_YES || response == NCycleMessage::RES_NO;
    case NCycleMessage::MSG_BUTTONS_YES_NO_CANCEL:
        return response == NCycleMessage::RES_YES || response == NCycleMessage::RES_NO ||
               response == NCycleMessage::RES_CANCEL;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- page state

void PageCycleMessage::ClearInput()
{
    auto lock = mCopy->Lock();
    ClearInputLocked();
}

void PageCycleMessage::ClearInputLocked()
{
    mCopy->intValueA.SetVisible(false);
    mCopy->doubleValueA.SetVisible(false);
    mCopy->stringValueA.SetVisible(false);
    mCopy->listValueA.SetVisible(false);
    mCopy->text.SetValue("");
    mCopy->image.Clear();
    for (NUIBoolParam* button : {&YesButton, &NoButton, &OkButton, &CancelButton})
        button->SetVisible(false);
}

void PageCycleMessage::SetButtons()
{
    SetButtonsLocked(mShared != nullptr ? mShared->GetButtons() : NCycleMessage::MSG_BUTTONS_NONE);
}

void PageCycleMessage::SetButtonsLocked(int buttonSet)
{
    switch (buttonSet) {
    case NCycleMessage::MSG_BUTTONS_OK:
        OkButton.SetVisible(true);
        break;
    case NCycleMessage::MSG_BUTTONS_OK_CANCEL:
        OkButton.SetVisible(true);
        CancelButton.SetVisible(true);
        break;
    case NCycleMessage::MSG_BUTTONS_YES_NO:
        YesButton.SetVisible(true);
        NoButton.SetVisible(true);
        break;
    case NCycleMessage::MSG_BUTTONS_YES_NO_CANCEL:
        YesButton.SetVisible(true);
        NoButton.SetVisible(true);
        CancelButton.SetVisible(true);
        break;
    default:
        break;
    }
}

// The cycle-control widget's Clear and Update do nothing.
void PageCycleMessage::ClearCycleControl() {}

void PageCycleMessage::UpdateCycleControl() {}

void PageCycleMessage::SetInputs()
{
    auto lock = mCopy->Lock();
    mCopy->intValueA.SetUILabel("");
    mCopy->doubleValueA.SetUILabel("");
    mCopy->stringValueA.SetUILabel("");
    mCopy->listValueA.SetUILabel("");
}

// ---------------------------------------------------------------- operator entries

void PageCycleMessage::WatchInput(const std::string& address, NParam* input,
                                  void (*setter)(PageCycleMessage*, const std::string&),
                                  std::function<void()> refused)
{
    HmiToParamBroker::GetInstance()->WatchForEvent(address, this, setter, this, input, std::move(refused));
}

// Numbers are checked as the bindings check them: one the entry cannot hold
// (outside its range, not finite, no whole number) is refused and told.
void PageCycleMessage::WriteIntInput(PageCycleMessage* page, const std::string& text)
{
    auto lock = page->mCopy->Lock();
    NUxBinding::SetCheckedValue(&page->mCopy->intValueA, text);
}

void PageCycleMessage::WriteDoubleInput(PageCycleMessage* page, const std::string& text)
{
    auto lock = page->mCopy->Lock();
    NUxBinding::SetCheckedValue(&page->mCopy->doubleValueA, text);
}

void PageCycleMessage::WriteStringInput(PageCycleMessage* page, const std::string& text)
{
    auto lock = page->mCopy->Lock();
    NParam::StaticSetValueAsString(&page->mCopy->stringValueA, text);
}

void PageCycleMessage::WriteListInput(PageCycleMessage* page, const std::string& text)
{
    auto lock = page->mCopy->Lock();
    NParam::StaticSetValueAsString(&page->mCopy->listValueA, text);
}

// ---------------------------------------------------------------- watcher

void PageCycleMessage::PageChangeDisabled(NHmiCycleLink* link, NCycleMessage* shared, std::atomic<bool>& idle,
                                          std::atomic<bool>& stop)
{
    constexpr unsigned kSliceMs = 10;
    while (!stop.load()) {
        if (link != nullptr && !idle.load() && link->GetCurrentPage() != kPageId) {
            if (shared != nullptr && !shared->IsAwaitingAnswer()) {
                // Answered or ended: the operator may leave; nothing to do until the next dialog.
                idle = true;
                continue;
            }
            link->SetCurrentPage(kPageId);
        }
        // The period, in slices, so that the page goes without waiting a whole period.
        for (unsigned slept = 0; slept < kWatchPeriodMs && !stop.load(); slept += kSliceMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
    }
}
