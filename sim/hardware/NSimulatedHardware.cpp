#include "sim/hardware/NSimulatedHardware.h"

#include "drive/board/NTechnosoftBoard.h"
#include "drive/board/NTechnosoftMotionSystem.h"
#include "machine/core/NMachineParts.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/safety/NSafety_RevA.h"
#include "machine/probe/NProbe.h"
#include "nutils/text/NWException.h"
#include "sim/drives/NTmlSimulation.h"
#include "sim/hardware/NSimulatedChuck.h"
#include "sim/hardware/NSimulatedPowerStage.h"
#include "sim/hardware/NSimulatedSpindleDrive.h"
#include "sim/hardware/NStandInOperator.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

using NUtils::NWException;

namespace {
// How the machine's drive program homes an axis, at the speeds a simulated
// axis homes at: the linear axes at 15 mm/s (200 mm/s²), the C axis at
// 30°/s (360°/s²). Past its home switch each finds its index pulse, which
// lies half a motor turn on, where it does on average.
constexpr double kHomeSpeedMm = 15.0;
constexpr double kHomeAccelMm = 200.0;
constexpr double kHomeSpeedDegrees = 30.0;
constexpr double kHomeAccelDegrees = 360.0;
constexpr double kIndexSearchTurns = 0.5;
} // namespace

void NSimulatedHardware_Language::DefineText()
{
    SetText("SPINDLE_DRIVE_NOT_STARTED",
            "The simulated spindle drive could not be started (no pseudo-terminal could be opened).");
    SetText("SIMULATION_BLANK_INVALID",
            "The simulation blank \"%STRING_A%\" is no lens blank: give diameter,thickness,front,back in "
            "millimetres and dioptres, as 70,3,6,-6.");
}

NSimBlankShape NSimulatedHardwareOptions::UsualBlank()
{
    constexpr double kIndex = 1.53;
    constexpr double kPower = 6.0;
    NSimBlankShape shape;
    shape.mDiameter = 70.0;
    shape.mCentreThickness = 3.0;
    // A +6 D front is convex, a -6 D back concave: both rise towards the rim.
    shape.mFrontRadius = 1000.0 * (kIndex - 1.0) / kPower;
    shape.mBackRadius = 1000.0 * (kIndex - 1.0) / kPower;
    return shape;
}

std::optional<NSimBlankShape> NSimulatedHardwareOptions::BlankFromText(const std::string& text)
{
    constexpr size_t kMaxText = 100;
    constexpr double kIndex = 1.53;
    if (text.size() > kMaxText)
        return std::nullopt;
    std::vector<double> values;
    std::stringstream fields(text);
    for (std::string field; std::getline(fields, field, ',');) {
        const size_t first = field.find_first_not_of(" \t");
        const size_t last = field.find_last_not_of(" \t");
        if (first == std::string::npos)
            return std::nullopt;
        const std::string number = field.substr(first, last - first + 1);
        char* end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size() || !std::isfinite(value))
            return std::nullopt;
        values.push_back(value);
    }
    if (values.size() != 4 || text.back() == ',')
        return std::nullopt;
    // A surface's radius from its power: a convex front and a concave back
    // have positive radii; a plano surface none.
    const auto radius = [](double power) { return power == 0.0 ? 0.0 : 1000.0 * (kIndex - 1.0) / power; };
    NSimBlankShape shape;
    shape.mDiameter = values[0];
    shape.mCentreThickness = values[1];
    shape.mFrontRadius = radius(values[2]);
    shape.mBackRadius = radius(-values[3]);
    if (!NSimBlank::Make(shape))
        return std::nullopt;
    return shape;
}

NSimulatedHardwareOptions NSimulatedHardwareOptions::FromEnvironment()
{
    NSimulatedHardwareOptions options;
    if (const char* text = std::getenv(kBlankVariable)) {
        if (std::optional<NSimBlankShape> blank = BlankFromText(text))
            options.usualBlank = *blank;
        else
            options.invalidBlank = std::string(text).substr(0, 100);
    }
    return options;
}

NSimulatedHardware::NSimulatedHardware(NSimulatedHardwareOptions options)
    : NWLanguage(NSimulatedHardware_Language().GetClassID()), mOptions(std::move(options))
{
}

NSimulatedHardware::~NSimulatedHardware()
{
    mPowerStage.reset();
    mOperator.reset();
    mChuck.reset();
    if (mDrivesConfigured) {
        // The drives of the process's library go back to plain ones.
        NTmlSimulation::Instance().KeepFlashIn({});
        NTmlSimulation::Instance().RunDriveProgram(false);
        NTmlSimulation::Instance().SetWorkpiece(nullptr);
    }
}

NHardwareAssemblyMaker NSimulatedHardware::Maker(NSimulatedHardwareOptions options)
{
    return [options]() -> std::unique_ptr<NHardwareAssembly> { return std::make_unique<NSimulatedHardware>(options); };
}

NSimulatedHardware* NSimulatedHardware::Of(NMachineParts* parts)
{
    return parts != nullptr ? dynamic_cast<NSimulatedHardware*>(parts->GetHardwareAssembly()) : nullptr;
}

void NSimulatedHardware::Start(NMachineParts&, NMachineHardwareInterface*)
{
    if (!mOptions.invalidBlank.empty())
        throw NWException(this, "SIMULATION_BLANK_INVALID", NUtils::NWStringVar("STRING_A", mOptions.invalidBlank));
    mSpindleDrive = mOptions.makeSpindleDrive ? mOptions.makeSpindleDrive() : std::make_unique<NSimulatedSpindleDrive>();
    if (!mSpindleDrive || !mSpindleDrive->IsOpen())
        throw NWException(this, "SPINDLE_DRIVE_NOT_STARTED");
}

std::string NSimulatedHardware::SerialDevice(const std::string& partUid, const std::string& configured)
{
    if (partUid == "SPINDLE" && mSpindleDrive)
        return mSpindleDrive->Device();
    return configured;
}

void NSimulatedHardware::PartsBuilt(NMachineParts& parts, NMachineHardwareInterface* hardware)
{
    NTmlSimulation& drives = NTmlSimulation::Instance();
    mDrivesConfigured = true;
    // The drives keep their flash in the working folder between runs, as
    // real drives do, and run the machine's drive program.
    drives.KeepFlashIn(mOptions.flashFolder);
    drives.RunDriveProgram(true);
    NTechnosoftMotionSystem* system = hardware != nullptr ? hardware->GetMotionSystem() : nullptr;
    if (system != nullptr)
        for (NTechnosoftBoard* board : system->GetBoards().GetBoards()) {
            const auto id = static_cast<uint8_t>(board->GetSettings()->GetId());
            // They come from the factory with the shipped software.
            drives.FlashAtFactory(id, board->GetSettings()->GetSoftwareFile());
            const NTechnosoftAxisSettings& axis = board->GetSettings()->GetAxisSettings();
            const bool rotary = board->GetSettings()->GetName() == "C";
            drives.SetHoming(id, axis.SPDtoIU(rotary ? kHomeSpeedDegrees : kHomeSpeedMm),
                             axis.ACCtoIU(rotary ? kHomeAccelDegrees : kHomeAccelMm),
                             kIndexSearchTurns * axis.GetIUperRot());
        }
    // The probe's sensor is read by the Z drive; the X and C drives move
    // the lens under the tips.
    NProbe* probe = dynamic_cast<NProbe*>(parts.FindPart(NProbe::UID));
    if (probe != nullptr && hardware != nullptr) {
        NSimProbeAxes axes;
        auto axis = [&](const char* name) {
            NSimProbeAxes::Axis drive;
            if (NTechnosoftBoard* board = hardware->GetBoard(name)) {
                drive.mId = static_cast<uint8_t>(board->GetSettings()->GetId());
                drive.mUnit = board->GetSettings()->GetAxisSettings().IUtoPOS(1);
            }
            return drive;
        };
        axes.mX = axis("Y");
        axes.mZ = axis("X");
        axes.mC = axis("C");
        axes.mProbeUnit = probe->ConvertFromIU(1);
        drives.SetProbeAxes(axes);
    }
    if (auto* clamp = dynamic_cast<NLensClamp*>(parts.FindPart(NLensClamp::UID)))
        mChuck = std::make_unique<NSimulatedChuck>(clamp->mCurrentState);
    // The drives' motors are fed by the daemon's switched 24 V.
    if (dynamic_cast<NSafety_RevA*>(parts.GetSafety()) != nullptr && !parts.GetMqttAddress().empty())
        mPowerStage = std::make_unique<NSimulatedPowerStage>(parts.GetMqttAddress());
}

void NSimulatedHardware::PartsLeaving(NMachineParts&)
{
    mPowerStage.reset();
    // The chuck and its loader watch the clamp and the cycle: they go first.
    mOperator.reset();
    mChuck.reset();
}

void NSimulatedHardware::StandInOperator(NUtils::NStringParam* dialogText, std::function<const NJob::NLens*()> lens)
{
    mOperator.reset();
    if (mChuck == nullptr || dialogText == nullptr)
        return;
    mOperator = std::make_unique<NStandInOperator>(*mChuck, NStandInOperator::Sight{dialogText, std::move(lens)},
                                                   mOptions.usualBlank);
}

void NSimulatedHardware::SetUsualBlank(const NSimBlankShape& blank)
{
    mOptions.usualBlank = blank;
    if (mOperator)
        mOperator->SetUsualBlank(blank);
}
