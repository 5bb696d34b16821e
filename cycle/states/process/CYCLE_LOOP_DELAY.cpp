/*
 * Counts the finished cycle, runs a countdown and hands over to the state that prepares the next
 * process. ExecuteState does the work and GetNextState then picks the successor. Each countdown
 * step builds one text, mirrors it to an optional serial port and shows it as a silent message
 * before waiting one tick. The tick length is shared by all instances. Serial errors are
 * swallowed, so the port can fail without ending the loop.
 */
#include "cycle/states/process/CYCLE_LOOP_DELAY.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/StateSupport.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "dcs/convert/NDcsOptions.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/part/NPartCommand.h"
#include "machine/prefs/NPreferences.h"
#include "nutils/file/NSerialPort.h"
#include "nutils/text/NWTranslator.h"
#include "nutils/thread/NLog.h"

#include <atomic>
#include <memory>
#include <vector>

using namespace NUtils;

void NEdgerCycleStates::CYCLE_LOOP_DELAY_Language::DefineText()
{
    SetText("CYCLE_LOOP_UPDATE", "Starting next cycle in %TIME% seconds.");
    SetText("CYCLE_LOOP_STARTING", "Starting next cycle.");
}

namespace NEdgerCycleStates {

namespace {

// Atomic because SetTickMs may be called while a countdown is reading it.
std::atomic<unsigned long> gTickMs{1000};

// The countdown line: opened on the simulation port of the host link at the
// host link's speed. A port that cannot be opened leaves the countdown to the
// screen alone.
std::unique_ptr<NSerialPort> OpenCountdownPort(NMachine* machine)
{
    NDcsOptions* options = machine->GetDcsOptions();
    if (options == nullptr || options->SimulationSerialPort.GetValue().empty())
        return nullptr;
    auto port = std::make_unique<NSerialPort>(options->SimulationSerialPort.GetValue());
    try {
        port->Open();
        NSerialPortSetting setting;
        setting.mBaudRate = options->BaudRate.GetId();
        port->SetPortSetting(setting);
    } catch (const std::exception&) {
        // Ignored: the serial line only mirrors the screen.
    }
    // Returned even when opening failed, so a caller must test IsOpen and not just for null.
    return port;
}

} // namespace

CYCLE_LOOP_DELAY::CYCLE_LOOP_DELAY(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCycleProcessState(status, machine, nullptr), NWLanguage(CYCLE_LOOP_DELAY_Language().GetClassID())
{
}

void CYCLE_LOOP_DELAY::SetTickMs(unsigned long milliseconds)
{
    gTickMs = milliseconds;
}

void CYCLE_LOOP_DELAY::SendSilent(const std::string& text)
{
    NCycleMessage message;
    message.type = NCycleMessage::MSG_TYPE_SILENT;
    message.buttons = NCycleMessage::MSG_BUTTONS_NONE;
    message.text = text;
    SendCycleMessage(message);
}

void CYCLE_LOOP_DELAY::ExecuteState()
{
    // Incremented before logging, so the first completed cycle is logged one above the starting
    // count.
    const int completed = ++status->cyclesCompleted;
    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Cycles Completed: %d", completed);

    std::unique_ptr<NSerialPort> port;
    NPreferences* preferences = machine->GetPreferences();
    if (preferences != nullptr && preferences->SimulateProbing.GetValue())
        port = OpenCountdownPort(machine);

    if (status->tray != nullptr) {
        status->tray->RightLens.Recut.SetValue(false);
        status->tray->LeftLens.Recut.SetValue(false);
    }
    NLensClamp* clamp = machine->GetLensClamp();
    // Decided once, so that the opening before the countdown and the closing after it depend on
    // the same answer.
    const bool moveClamp = status->ulMode && clamp != nullptr;
    // The port is closed whatever ends the countdown (a stop, an exit).
    struct PortCloser {
        // Refers to the pointer declared above; as the closer is declared later, it is destroyed
        // first and still finds the port.
        std::unique_ptr<NSerialPort>& port;
        ~PortCloser()
        {
            if (port != nullptr && port->IsOpen())
                port->Close();
        }
    } closer{port};

    if (moveClamp)
        RunIfPresent(clamp->mCommandSoftOpen);
    // Counts 10 down to 1 with a wait after each, so ten ticks of 1000 ms make ten seconds plus
    // any serial time. Zero is not announced.
    for (int n = kCountdownSeconds; n >= 1; --n) {
        NWStringIdVar id(GetStringID("CYCLE_LOOP_UPDATE"), NWStringVar("TIME", n));
        // Fixed to English for the serial line and the screen alike.
        const std::string text = NWTranslator::GetText(id, NWTranslator::ENGLISH).GetUTF8();
        if (port != nullptr && port->IsOpen()) {
            try {
                // If this throws, the read is skipped for this step, and the next step tries the
                // port again.
                port->Write(text.data(), static_cast<unsigned>(text.size()));
                // Whatever the peer sent is dropped, so its input never piles up.
                std::vector<char> answer(kSerialReadLength);
                port->Read(answer.data(), kSerialReadLength);
            } catch (const std::exception&) {
                // Ignored: the serial line only mirrors the screen.
            }
        }
        SendSilent(text);
        // Read anew at each step, so a changed tick length applies from the next wait on.
        Wait(gTickMs.load());
    }
    if (moveClamp)
        RunIfPresent(clamp->mCommandSoftClose);
    SendSilent(GetTranslatedText("CYCLE_LOOP_STARTING").Str());
}

NCycleState* CYCLE_LOOP_DELAY::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    return NEdgerModeStateMaker::Of(status).PrepareProcess(status, machine);
}

} // namespace NEdgerCycleStates
