/*
 * Homes one axis over and over until a stop is requested, either measuring the homing error of
 * each loop or pausing for a dial indicator reading. The constructor prepares an empty result file
 * and lets the home commands repeat; ExecuteState asks for the mode once and then runs
 * RepeatabilityLoop or IndicatorLoop, with TakeStopRequest deciding after each pass whether to go
 * on. Statistics gather in a HomeRepeatRecord local to that call, which supplies the CSV line, the
 * screen text and the graph. An exit request leaves by exception instead of through the loop
 * condition.
 */
#include "cycle/states/diag/DIAGNOSTICS_HOME_REPEAT.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/diag/HomeRepeatRecord.h"
#include "drive/access/NTechnosoftMemory.h"
#include "drive/access/NTechnosoftVariable.h"
#include "drive/board/NTechnosoftBoard.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NAxisPart_RevA.h"
#include "machine/axis/NAxisPart_Simulated.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NPartCommand.h"
#include "nutils/file/NFileWriter.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWTranslator.h"
#include "nutils/thread/NThread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

// Both kinds of axis offer a board, but through separate classes, hence the two casts. Any other
// kind gives null, which ShowIndicatorTemperature takes as no temperature to show.
NTechnosoftBoard* BoardOf(NAxisPart* axis)
{
    if (auto* hardware = dynamic_cast<NAxisPart_RevA*>(axis))
        return hardware->GetBoard();
    if (auto* simulated = dynamic_cast<NAxisPart_Simulated*>(axis))
        return simulated->GetBoard();
    return nullptr;
}

// The machine's name of the axis ('X', 'Z' or 'C'): the first letter of its
// UID ("X AXIS"); the axis id is the letter of its drive board.
char AxisLetter(const NAxisPart& axis)
{
    const std::string uid = axis.GetUID();
    return uid.empty() ? '?' : uid.front();
}

} // namespace

void DIAGNOSTICS_HOME_REPEAT_Language::DefineText()
{
    SetText("HOME_NUMBERS",
            "Min: %DBL_A% Min Time: %STR_A% Max: %DBL_B% Max Time: %STR_B% Avg: %DBL_C% Current: %DBL_D% Loop #: "
            "%INT_A%");
}

// The random generator is seeded from the clock, so the sequence of positions is not fixed from
// run to run.
DIAGNOSTICS_HOME_REPEAT::DIAGNOSTICS_HOME_REPEAT(NEdgerCycleStatus* status, NMachine* machine, NAxisPart* axis)
    : NEdgerCycleState(status, machine), NWLanguage(DIAGNOSTICS_HOME_REPEAT_Language().GetClassID()), axis(axis),
      random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()))
{
    const std::string path = ResultPath(*axis);
    // The error_code overloads keep a failed create or remove from throwing. The remove comes
    // before the open because the writer appends: lines of an earlier run would otherwise stay
    // ahead of the new header.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::filesystem::remove(path, ignored);
    results = std::make_unique<NFileWriter>(path, NFileWriter::MODE_APPEND);
    results->Open();
    // Every loop homes again, on an axis that is homed already.
    for (NPartCommand* home : {axis->GetHomeCommand(), axis->GetTestHomeCommand()})
        if (home != nullptr)
            home->AllowRedo(true);
}

DIAGNOSTICS_HOME_REPEAT::~DIAGNOSTICS_HOME_REPEAT()
{
    results->Close();
}

std::string DIAGNOSTICS_HOME_REPEAT::ResultPath(const NAxisPart& axis)
{
    std::string name = axis.GetUID();
    // A UID of "X AXIS" gives logs/X_AXIS_homerepeat.csv.
    std::replace(name.begin(), name.end(), ' ', '_');
    return "logs/" + name + "_homerepeat.csv";
}

double DIAGNOSTICS_HOME_REPEAT::DriveTemperature(int ad7)
{
    // Linear in the reading: 0 gives -50 degrees, and 14891 gives 0.75 after the factor, so (0.75
    // - 0.5) / 0.01, about 25 degrees.
    return (ad7 * 5.0366300366300366e-05 - 0.5) / 0.01;
}

void DIAGNOSTICS_HOME_REPEAT::ExecuteState()
{
    NCycleMessage question;
    question.type = NCycleMessage::MSG_TYPE_INPUT;
    question.buttons = NCycleMessage::MSG_BUTTONS_YES_NO;
    question.text = kModeQuestion;
    SendCycleMessage(question);
    // Any answer other than yes selects the repeatability mode.
    const bool indicator = question.responseId.GetValue() == NCycleMessage::RES_YES;

    ShowScreen(SCREEN_CYCLE_MESSAGE);
    // Written once, before the mode matters; IndicatorLoop adds no lines, so its run leaves a file
    // with the header alone.
    results->Write(HomeRepeatRecord::kCsvHeader);

    HomeRepeatRecord record;
    int indicatorLoops = 0;
    // The stop is checked after the loop body, so at least one loop runs even when a stop is
    // already pending.
    do {
        if (indicator)
            IndicatorLoop(indicatorLoops++);
        else
            RepeatabilityLoop(record);
    } while (!TakeStopRequest());
}

void DIAGNOSTICS_HOME_REPEAT::RepeatabilityLoop(HomeRepeatRecord& record)
{
    // Both bounds are inclusive. A distance of 7 with sign 1 gives the target -7, with sign 0 it
    // gives 7; a distance of 0 gives 0 for either sign.
    std::uniform_int_distribution<int> distance(0, 19);
    std::uniform_int_distribution<int> sign(0, 1);
    const int r = distance(random);
    axis->GetTargetPosition().SetValue(sign(random) == 1 ? -r : r);
    axis->GetMoveToCommand()->Do(true);
    // The axis has to leave its place first so that the test home has a distance to cover; the
    // homing error is read only after both commands.
    axis->GetTestHomeCommand()->Do(true);
    record.Add(axis->GetHomingError().GetValue(), HomeRepeatRecord::TimeOfDayNow());

    NWStringVar vars;
    vars.Set("DBL_A", record.GetMinimum());
    vars.Set("STR_A", record.GetMinimumTime());
    vars.Set("DBL_B", record.GetMaximum());
    vars.Set("STR_B", record.GetMaximumTime());
    vars.Set("DBL_C", record.GetMean());
    vars.Set("DBL_D", record.GetError());
    vars.Set("INT_A", record.GetLoops());
    const std::string text =
        NWTranslator::GetText(NWStringIdVar(GetStringID("HOME_NUMBERS"), vars), NWTranslator::ENGLISH).Str();

    results->Write(record.CsvLine());
    if (record.GetLoops() % kReopenEveryLoops == 0) {
        // The lines reach the disk without a flush after every loop.
        results->Close();
        // Append mode lets the file continue after the lines already written: loop 100 closes and
        // reopens it, and loop 101 follows on.
        results->Open();
    }

    NCycleMessage message;
    message.type = NCycleMessage::MSG_TYPE_SILENT;
    message.buttons = NCycleMessage::MSG_BUTTONS_NONE;
    message.text = text;
    message.image.Set(record.DrawGraph());
    SendCycleMessage(message);
}

void DIAGNOSTICS_HOME_REPEAT::IndicatorLoop(int loops)
{
    const char letter = AxisLetter(*axis);
    // The indicator position is meant for X alone, so other axes are refused before any move. An
    // empty UID yields '?' and is refused as well.
    if (letter != 'X') {
        std::cout << "Axis " << letter << std::endl;
        throw NWException(std::string("This version of the test not setup for this axis"));
    }
    axis->GetTargetPosition().SetValue(kIndicatorPosition);
    axis->GetMoveToCommand()->Do(true);
    Message("Record indicator position");

    // The technician reads the indicator; a stop cuts the wait short (the
    // axis is homed all the same, then the test ends).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(indicatorWaitMs);
    while (std::chrono::steady_clock::now() < deadline && !status->IsStopRequested()) {
        // Unlike a stop, an exit throws here and skips the homing below. With the default wait of
        // 100000 ms and a poll of 100 ms, the loop makes at most about 1000 passes.
        if (status->IsExitRequested())
            throw NCycleExitException();
        ShowIndicatorTemperature();
        NThread::Sleep(static_cast<uint32_t>(kIndicatorPollMs));
    }

    Message("Homing & resetting position #: " + std::to_string(loops));
    axis->GetHomeCommand()->Do(true);
}

void DIAGNOSTICS_HOME_REPEAT::ShowIndicatorTemperature()
{
    // Exit and stop exceptions are passed on by name, because the catch-all at the end would
    // otherwise swallow them and the test would keep running.
    try {
        NTechnosoftBoard* board = BoardOf(axis);
        if (board == nullptr)
            return;
        const int ad7 = board->GetMemory().GetIntVariable("AD7").Get();
        // Large enough for any int reading: the result stays below about 10.9 million in size, so
        // "%f" needs at most a sign, eight digits, the point and six decimals.
        char temperature[64];
        std::snprintf(temperature, sizeof temperature, "%f", DriveTemperature(ad7));
        Message(std::string("Record indicator position for drive temp: = ") + temperature);
    } catch (const NCycleExitException&) {
        throw;
    } catch (const NCycleStopException&) {
        throw;
    } catch (...) {
        // One reading that fails leaves the wait going.
    }
}

bool DIAGNOSTICS_HOME_REPEAT::TakeStopRequest()
{
    // Exit is tested first and so wins when both requests are pending; the stop flag is then left
    // as it is.
    if (status->IsExitRequested())
        throw NCycleExitException();
    if (!status->IsStopRequested())
        return false;
    // The request is used up here, so it does not also stop the state that follows.
    status->SetStopRequested(false);
    return true;
}

void DIAGNOSTICS_HOME_REPEAT::Message(const std::string& text)
{
    NCycleMessage message;
    message.type = NCycleMessage::MSG_TYPE_SILENT;
    message.buttons = NCycleMessage::MSG_BUTTONS_NONE;
    message.text = text;
    SendCycleMessage(message);
}

NCycleState* DIAGNOSTICS_HOME_REPEAT::GetNextState(NCycleCommand* command)
{
    // The command is marked only if it is not marked yet; whatever the command was, the next state
    // is the diagnostics screen.
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    return Maker().DiagnosticsReady(status, machine);
}

} // namespace NEdgerCycleStates
