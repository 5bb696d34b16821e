/*
 * Turns axis operations in load units into drive library calls. An operation checks its numbers,
 * converts them with the board's axis settings, selects the axis and makes its library call,
 * mostly inside Run, which wraps a lower error under the operation's key. Status and positions
 * come the other way: the drive memory object reads a register or a named variable, and the result
 * is converted back. No motion state is kept here. Once the process is dying, power on and moves
 * are skipped, while stop and power off still go out.
 */
#include "drive/board/NTechnosoftAxis.h"

#include "drive/access/NTechnosoftBoardSettings.h"
#include "drive/access/NTechnosoftClock.h"
#include "drive/access/NTechnosoftMemory.h"
#include "drive/lib/TmlLib.h"
#include "nutils/system/NFatalSignal.h"

#include <cmath>
#include <cstdlib>

// The TS_FAILED keys name the library call that failed and take the axis name and error text; the
// UNABLE_TO keys are the outer errors given to Run and have no placeholders. Keys are plain
// strings matched at run time, so renaming one here means renaming it where it is thrown.
void NTechnosoftAxis_Language::DefineText()
{
    SetText("TS_FAILED_GET_INPUT", "Axis %AXIS_NAME% - Failed get input. [Error: %ERROR%]");
    SetText("TS_FAILED_MOVE_ABSOLUTE", "Axis %AXIS_NAME% - Failed move absolute. [Error: %ERROR%]");
    SetText("TS_FAILED_MOVE_VELOCITY", "Axis %AXIS_NAME% - Failed move velocity. [Error: %ERROR%]");
    SetText("TS_FAILED_POWER_OFF", "Axis %AXIS_NAME% - Failed to power off axis. [Error: %ERROR%]");
    SetText("TS_FAILED_POWER_ON", "Axis %AXIS_NAME% - Failed to power on axis. [Error: %ERROR%]");
    SetText("TS_FAILED_SET_POSITION", "Axis %AXIS_NAME% - Failed to set position. [Error: %ERROR%]");
    SetText("TS_FAILED_SET_TARGET_POSITION_TO_ACTUAL",
            "Axis %AXIS_NAME% - Failed to set target position to actual. [Error: %ERROR%]");
    SetText("TS_FAILED_EXECUTE", "Axis %AXIS_NAME% - Faile to execute a command. [Error: %ERROR%]");
    SetText("UNABLE_TO_ABS_MOVE", "Unable to make absolute move.");
    SetText("UNABLE_TO_GET_ACTUAL_POSITION", "Unable to get the actual position.");
    SetText("UNABLE_TO_GET_ACTUAL_SPEED", "Unable to get actual speed.");
    SetText("UNABLE_TO_GET_TARGET_POSITION", "Unable to get the target position.");
    SetText("UNABLE_TO_MODULO_POSITION", "Unable to modulo the position.");
    SetText("UNABLE_TO_GET_MOTION_COMPLETE", "Unable to get motion complete status.");
    SetText("UNABLE_TO_READ_AXIS_ON_STATE", "Unable to read the axis on state.");
    SetText("UNABLE_TO_READ_HOME_SWITCH", "Unable to read home switch.");
    SetText("UNABLE_TO_READ_LIMIT_SWITCH", "Unable to read limit switch.");
    SetText("UNABLE_TO_SET_ACTUAL_POSITION", "Unable to set the actual position.");
    SetText("UNABLE_TO_SET_TARGET_TO_ACTUAL", "Unable to set the target position to the actual position.");
    SetText("UNABLE_TO_TURN_POWER_OFF", "Unable to turn power off.");
    SetText("UNABLE_TO_TURN_POWER_ON", "Unable to turn power on.");
    SetText("UNABLE_TO_VEL_MOVE", "Unable to make velocity move.");
    SetText("UNABLE_TO_INIT", "Unable to initialize.");
    SetText("UNABLE_TO_PREPARE_FOR_AXIS_ON", "Unable to prepare for axis on.");
    SetText("TS_FAILED_CALL", "Axis %AXIS_NAME% - Failed call. [Error: %ERROR%]");
    SetText("TS_FAILED_STOP", "Axis %AXIS_NAME% - Failed stop. [Error: %ERROR%]");
    SetText("UNABLE_TO_CALL_FUNCTION", "Unable to call function.");
    SetText("UNABLE_TO_STOP", "Unable to stop.");
}

namespace {
// How long the position value may take to come within half a turn.
constexpr uint64_t kModuloTimeoutMs = 5000;
} // namespace

// NWLanguage is the first base, so it is already built when the library base receives a pointer to
// it. The memory object is kept as a raw pointer, not owned, and must outlive the axis.
NTechnosoftAxis::NTechnosoftAxis(NTechnosoftBoardSettings* settings, NTechnosoftMemory* memory)
    : NWLanguage(NTechnosoftAxis_Language().GetClassID()),
      NTechnosoftAxisTmlLib(settings, static_cast<const NUtils::NWLanguage*>(this)),
      mMemory(memory)
{
}

const NTechnosoftAxisSettings& NTechnosoftAxis::GetSettings() const
{
    return GetBoardSettings()->GetAxisSettings();
}

// The return type is deduced from the body, so one wrapper serves void, bool and double
// operations; for that reason its definition must stay above its callers. Only NWException is
// caught, and any other exception type passes through without the operation's key.
template <typename Body>
auto NTechnosoftAxis::Run(const char* operationKey, Body body) const
{
    try {
        return body();
    } catch (const NUtils::NWException& error) {
        throw LogException(operationKey, &error);
    }
}

// Converting NaN or infinity to an integer is undefined in C++, so such values must be stopped
// before the unit conversions. It is called inside Run, which puts the operation's key around this
// plain message.
void NTechnosoftAxis::CheckFinite(double value)
{
    if (!std::isfinite(value))
        throw NUtils::NWException("Non-finite value given to the axis");
}

void NTechnosoftAxis::PrepareForAxisOn() const
{
    Run("UNABLE_TO_PREPARE_FOR_AXIS_ON", [&] {
        ExecuteTML("TUM0");
        ExecuteTML("UPD");
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Axis '%d' prepare for axis on.",
                  GetBoardSettings()->GetId());
    });
}

// When the process is dying this returns without an error, so a normal return does not prove that
// the power is on; IsAxisOn asks the drive.
void NTechnosoftAxis::AxisOn() const
{
    // A crashed application starts no motion (a stop still goes out).
    if (NUtils::NFatalSignal::IsDying())
        return;
    Run("UNABLE_TO_TURN_POWER_ON", [&] {
        SelectAxis();
        TryWithThrow(TS_Power(1), "TS_FAILED_POWER_ON");
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Axis '%d' axis on.", GetBoardSettings()->GetId());
    });
}

// Has no check for a dying process, unlike AxisOn and the moves, so that power can still be cut
// then.
void NTechnosoftAxis::AxisOff() const
{
    Run("UNABLE_TO_TURN_POWER_OFF", [&] {
        SelectAxis();
        TryWithThrow(TS_Power(0), "TS_FAILED_POWER_OFF");
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Axis '%d' axis off.",
                  GetBoardSettings()->GetId());
    });
}

// Reads the status register before testing it, so the answer does not rest on a value held from
// earlier. IsMotionComplete works the same way.
bool NTechnosoftAxis::IsAxisOn() const
{
    return Run("UNABLE_TO_READ_AXIS_ON_STATE", [&] {
        mMemory->GetRegister_SRL().Read(true, false);
        return mMemory->GetRegister_SRL().IsAxisOn();
    });
}

bool NTechnosoftAxis::IsMotionComplete() const
{
    return Run("UNABLE_TO_GET_MOTION_COMPLETE", [&] {
        mMemory->GetRegister_SRL().Read(true, false);
        return mMemory->GetRegister_SRL().IsMotionComplete();
    });
}

// Changes the value the drive gives to its present position; it commands no move. The finite check
// comes first, so a bad number fails before anything is sent.
void NTechnosoftAxis::SetActualPosition(double position) const
{
    Run("UNABLE_TO_SET_ACTUAL_POSITION", [&] {
        CheckFinite(position);
        ExecuteTML("TUM1");
        const long iu = GetSettings().POStoIU(position);
        // The library call carries no axis id and acts on the axis selected in this thread, so the
        // selection has to precede it.
        SelectAxis();
        TryWithThrow(TS_SetPosition(NTechnosoftAxisSettings::ToInt32(iu)), "TS_FAILED_SET_POSITION");
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Axis '%d' set actual position {%0.4f -> %d}.",
                  GetBoardSettings()->GetId(), position, NTechnosoftAxisSettings::ToInt32(iu));
    });
}

void NTechnosoftAxis::SetTargetToActual() const
{
    Run("UNABLE_TO_SET_TARGET_TO_ACTUAL", [&] {
        SelectAxis();
        TryWithThrow(TS_SetTargetPositionToActual(), "TS_FAILED_SET_TARGET_POSITION_TO_ACTUAL");
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Axis '%d' set target position to actual.",
                  GetBoardSettings()->GetId());
    });
}

// Get reads the drive instead of using the held value, so every call costs an exchange with the
// drive. With up to 10 tries 10 ms apart, a failing read can block for about a tenth of a second
// before it throws.
double NTechnosoftAxis::GetActualPosition() const
{
    return Run("UNABLE_TO_GET_ACTUAL_POSITION",
               [&] { return GetSettings().IUtoPOS(mMemory->GetLongVariable("APOS").Get()); });
}

double NTechnosoftAxis::GetTargetPosition() const
{
    return Run("UNABLE_TO_GET_TARGET_POSITION",
               [&] { return GetSettings().IUtoPOS(mMemory->GetLongVariable("TPOS").Get()); });
}

// Wraps the error by hand instead of through Run, so LogException is not called here. The caller
// still gets the operation's key with the read error as its child.
double NTechnosoftAxis::GetActualSpeed() const
{
    try {
        return GetSettings().IUtoSPD(mMemory->GetFixedVariable("ASPD").Get());
    } catch (const NUtils::NWException& error) {
        throw NUtils::NWException(error, NUtils::NWStringIdVar(GetStringID("UNABLE_TO_GET_ACTUAL_SPEED")));
    }
}

// Returns once the command is accepted and does not wait for arrival; IsMotionComplete tells when
// the move has ended.
void NTechnosoftAxis::MoveAbsolute(double position, double speed, double acceleration, double fourth) const
{
    // A crashed application starts no motion (a stop still goes out).
    if (NUtils::NFatalSignal::IsDying())
        return;
    Run("UNABLE_TO_ABS_MOVE", [&] {
        CheckFinite(position);
        CheckFinite(speed);
        CheckFinite(acceleration);
        const NTechnosoftAxisSettings& settings = GetSettings();
        const int32_t iu = NTechnosoftAxisSettings::ToInt32(settings.POStoIU(position));
        (void)settings.ACCtoIU(fourth);
        SelectAxis();
        TryWithThrow(TS_MoveAbsolute(iu, settings.SPDtoIU(speed), settings.ACCtoIU(acceleration), 1, 1),
                     "TS_FAILED_MOVE_ABSOLUTE");
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Axis '%d' move absolute to %0.4f.",
                  GetBoardSettings()->GetId(), position);
    });
}

// There is no end position, so the motion goes on after the return until Stop, another move or
// loss of power ends it.
void NTechnosoftAxis::MoveVelocity(double speed, double acceleration) const
{
    // A crashed application starts no motion (a stop still goes out).
    if (NUtils::NFatalSignal::IsDying())
        return;
    Run("UNABLE_TO_VEL_MOVE", [&] {
        CheckFinite(speed);
        CheckFinite(acceleration);
        const NTechnosoftAxisSettings& settings = GetSettings();
        SelectAxis();
        TryWithThrow(TS_MoveVelocity(settings.SPDtoIU(speed), settings.ACCtoIU(acceleration), 1, 1),
                     "TS_FAILED_MOVE_VELOCITY");
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Axis '%d' move velocity at %0.4f.",
                  GetBoardSettings()->GetId(), speed);
    });
}

// Does not use Run itself: the switch methods call it inside theirs, so a failure carries the key
// of the switch being read. Any nonzero level counts as on.
bool NTechnosoftAxis::ReadInput(unsigned char input) const
{
    SelectAxis();
    uint8_t value = 0;
    TryWithThrow(TS_GetInput(input, value), "TS_FAILED_GET_INPUT");
    return value != 0;
}

bool NTechnosoftAxis::IsOnLimitSwitch() const
{
    return Run("UNABLE_TO_READ_LIMIT_SWITCH", [&] { return ReadInput(2); });
}

bool NTechnosoftAxis::IsOnHomeSwitch() const
{
    return Run("UNABLE_TO_READ_HOME_SWITCH", [&] { return ReadInput(3); });
}

void NTechnosoftAxis::Stop() const
{
    Run("UNABLE_TO_STOP", [&] {
        SelectAxis();
        TryWithThrow(TS_Stop(), "TS_FAILED_STOP");
    });
}

// Only whole turns are added or removed, so the shaft's angle stays true. With 100 units per
// degree, half is 18000 and turn 36000; a start of 100000 and a goal of 0 give 64000, 28000 and
// then -8000, which is within half a turn. The axis should stand still, because movement between
// reading APOS and setting the new value would be lost from the position.
void NTechnosoftAxis::Modulo(double target) const
{
    Run("UNABLE_TO_MODULO_POSITION", [&] {
        CheckFinite(target);
        ExecuteTML("TUM1");
        const NTechnosoftAxisSettings& settings = GetSettings();
        const long half = settings.POStoIU(180.0);
        const long turn = settings.POStoIU(360.0);
        const long goal = settings.POStoIU(target);
        const long start = mMemory->GetLongVariable("APOS").Get();
        const uint64_t began = NTechnosoftClock::GetTickMs();
        // A zero turn would make each step below change nothing, so the loop could only end by its
        // timeout.
        if (half == 0 || turn == 0)
            throw NUtils::NWException("Invalid IU from boards for Modulo");
        // A target a million turns away is no rotary position.
        if (std::fabs(static_cast<double>(goal) - static_cast<double>(start)) > 1.0e6 * std::labs(turn))
            throw NUtils::NWException("unable to modulo");
        long position = start;
        // Sizes are compared as absolute values, so a conversion factor with a negative sign works
        // too. A distance of exactly half a turn is accepted; stepping again there could swing
        // between both sides of the goal.
        while (std::labs(position - goal) > std::labs(half)) {
            position += goal > position ? std::labs(turn) : -std::labs(turn);
            if (NTechnosoftClock::GetTickMs() > began + kModuloTimeoutMs)
                throw NUtils::NWException("unable to modulo");
        }
        SelectAxis();
        TryWithThrow(TS_SetPosition(NTechnosoftAxisSettings::ToInt32(position)), "TS_FAILED_SET_POSITION");
        // The casts match the %d format, since long can be wider than int.
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG,
                  "(SetModulo = NewActual) Axis '%d' modulo. (IU Start %d Target %d EndStart %d)",
                  GetBoardSettings()->GetId(), static_cast<int>(start), static_cast<int>(goal),
                  static_cast<int>(position));
    });
}
