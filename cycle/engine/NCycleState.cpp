#include "cycle/engine/NCycleState.h"

#include "cycle/engine/NCycleMessage.h"
#include "cycle/engine/NCycleStatus.h"
#include "machine/part/NCycleExceptions.h"
#include "nutils/thread/NThread.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

using namespace NUtils;

NCycleState::NCycleState(NCycleStatus* status) : status(status) {}

NCycleState::NCycleState(const NCycleState& other)
    : NObservable(other),
      messagePointer(other.messagePointer),
      logSourcePointer(other.logSourcePointer),
      status(other.status)
{
}

NCycleState::~NCycleState() = default;

void NCycleState::SendCycleState(std::string) {}
void NCycleState::DisableMenu() {}
void NCycleState::EnableMenu() {}
void NCycleState::SendStopToMachine() {}

std::string NCycleState::GetStateID() const
{
    const char* mangled = typeid(*this).name();
    int result = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &result),
                                                     std::free);
    std::string name = (result == 0 && demangled) ? demangled.get() : mangled;
    const auto last = name.rfind("::");
    return last == std::string::npos ? name : name.substr(last + 2);
}

bool NCycleState::IsDisplayingMessage() const
{
    return messagePointer != nullptr && messagePointer->GetState() == NCycleMessage::STATE_POSTED;
}

void NCycleState::Wait(unsigned long milliseconds)
{
    WaitOn(*status, milliseconds);
}

void NCycleState::WaitOn(const NCycleStatus& status, unsigned long milliseconds)
{
    const unsigned long slices = milliseconds / kWaitSliceMs;
    for (unsigned long i = 0; i < slices; ++i) {
        NThread::Sleep(kWaitSliceMs);
        if (status.IsExitRequested())
            throw NCycleExitException();
        if (status.IsStopRequested())
            throw NCycleStopException();
    }
}

void NCycleState::SendCycleMessage(NCycleMessage& message)
{
    DisableMenu();
    if (messagePointer == nullptr) {
        // A state run outside the engine has no HMI to ask.
        throw NCycleExitException(NWException(std::string("No Message Observer (UI)")));
    }
    if (ShowDialog(*messagePointer, *status, message))
        EnableMenu();
}

bool NCycleState::ShowDialog(NCycleMessage& shared, NCycleStatus& status, NCycleMessage& message)
{
    if (message.buttons.GetValue() == NCycleMessage::MSG_BUTTONS_NONE)
        status.SetStateInfo(message.text.GetValue());

    const NCycleMessage::WaitScope waiting(shared);
    const uint64_t dialogId = shared.Post(message);
    shared.NotifyPosted();

    // Waits while an HMI observes the record, this dialog is still the one
    // shown and not answered, and it is one that waits: one with buttons, or
    // a screen change that the HMI acknowledges once it shows the screen.
    auto mustWait = [&shared, dialogId] {
        auto lock = shared.Lock();
        if (shared.GetNumberOfObserver() == 0 || shared.GetDialogId() != dialogId)
            return false;
        if (shared.GetState() == NCycleMessage::STATE_ANSWERED)
            return false;
        return shared.HasButtons() || shared.GetType() == NCycleMessage::MSG_TYPE_SHOW_SCREEN;
    };
    try {
        while (mustWait())
            WaitOn(status, kDialogPollMs);
    } catch (const NCycleStopException& stop) {
        shared.Cancel(dialogId, &message);
        throw NCycleStopException(stop);
    } catch (const NCycleExitException&) {
        // The dialog ends unanswered; the state's next wait raises the exit again.
        shared.Cancel(dialogId, &message);
        return false;
    }

    bool observed = false;
    bool replaced = false;
    {
        auto lock = shared.Lock();
        observed = shared.GetNumberOfObserver() > 0;
        replaced = shared.GetDialogId() != dialogId;
    }
    if (!observed) {
        std::printf("No Message Observers!!!\n");
        std::fflush(stdout);
        throw NCycleExitException(NWException(std::string("No Message Observer (UI)")));
    }
    if (replaced) {
        // Another thread showed its own dialog over this one: this one ends
        // unanswered rather than taking the other dialog's answer.
        shared.Cancel(dialogId, &message);
        return true;
    }
    message.CopyResponseFrom(&shared);
    return true;
}
