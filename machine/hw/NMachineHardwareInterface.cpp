/*
 * Reads the saved hardware settings and builds the drive system from them. The constructor loads
 * the parameters first, because InitMotionSystem picks the drive channel and the setup files by
 * their values. The kBoards table then gives each axis its board, and the boards are gathered into
 * groups. The remaining methods pass calls on to the drive system and do nothing, or return null
 * or 0, when there is none.
 */
#include "machine/hw/NMachineHardwareInterface.h"

#include "drive/board/NTechnosoftGroup.h"
#include "drive/board/NTechnosoftMotionSystem.h"
#include "drive/lib/NMotionLibrary.h"
#include "drive/lib/TmlLib.h"
#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"
#include "nutils/setup/NSetupSystem.h"

void NMachineHardwareInterface_Language::DefineText()
{
    SetText("IO_BOARD_UNREACHABLE", "Unable to connect to the IO board.");
    SetText("WRONG_IO_BOARD_REV", "Wrong IO board PIC version.\nCurrent: v%MVER%.%RVER%.%BVER%.%AVER%\n"
                                  "Expected: v%EXP_MVER%.%EXP_RVER%.%EXP_BVER%.%EXP_AVER%");
    SetText("WRONG_TECHNOSOFT_SETUP", "Axis %AXIS_ID% - Wrong Technosoft setup version.");
}

namespace {

constexpr const char* kExpectedFirmware = "FBCFA";

// One board of the machine: its drive-level name and id, and its axis.
struct BoardPlan {
    // Used to find the board, and also part of its file names: "X" gives technosoft/X_Axis.
    const char* name;
    uint8_t id;
    // The sign reverses the direction: 10 mm on X is 10 * -80 / 25.4, about -31.5 motor turns, and
    // 90 degrees on C is -0.25 turn.
    double loadRatio;    // motor rotations per load unit
    double encoderLines; // per motor rotation
};

// 80 motor turns per inch of travel, and one turn per 360 degrees, both
// reversed.
const BoardPlan kBoards[] = {
    {"Y", 3, -80.0 / 25.4, 200.0},
    {"X", 4, -80.0 / 25.4, 200.0},
    {"C", 2, -1.0 / 360.0, 2540.0},
};

} // namespace

NMachineHardwareInterface::NMachineHardwareInterface()
    : NWLanguage(NMachineHardwareInterface_Language().GetClassID())
{
    mCanHardwareId.Init("USB", "mCanHardwareId");
    mCanBaudRateKBits.Init(1000, 0, 1000, "mCanBaudRateKBits");
    mTechnosoftPort.Init("/dev/ttyACM2", "TechnosoftPort");
    mUsePortescap.Init(true, "UsePortescap");
    mUseHighResProbe.Init(false, "UseHighResProbe");
    mSpindleComPort.Init("/dev/ttyS2", "SpindleComPort");

    const std::string& address = mSetupAddress.GetAddress();
    // The setup system is given pointers to the members, so a parameter added here also needs its
    // Remove in the destructor.
    NSetupSystem::Add(address, &mCanHardwareId);
    NSetupSystem::Add(address, &mCanBaudRateKBits);
    NSetupSystem::Add(address, &mSpindleComPort);
    NSetupSystem::Add(address, &mTechnosoftPort);
    NSetupSystem::Add(address, &mUsePortescap);
    NSetupSystem::Add(address, &mUseHighResProbe);
    NSetupSystem::Load(address);
    NSetupSystem::Save(false, address);

    // Must follow Load: before it, the channel and file names would come from the defaults set
    // above.
    InitMotionSystem();
    InitIoSystem();
}

NMachineHardwareInterface::~NMachineHardwareInterface()
{
    mMotionSystem.reset();
    const std::string& address = mSetupAddress.GetAddress();
    NSetupSystem::Remove(address, &mCanHardwareId);
    NSetupSystem::Remove(address, &mCanBaudRateKBits);
    NSetupSystem::Remove(address, &mSpindleComPort);
    NSetupSystem::Remove(address, &mTechnosoftPort);
    NSetupSystem::Remove(address, &mUsePortescap);
    NSetupSystem::Remove(address, &mUseHighResProbe);
}

// Uses the settings as they are at the time of the call; a value set later changes nothing in a
// drive system already built.
void NMachineHardwareInterface::InitMotionSystem()
{
    const std::string link = mCanHardwareId.GetValue();
    // From kbit/s to bit/s: 1000 becomes 1000000.
    const auto canBaudRate = static_cast<unsigned long>(mCanBaudRateKBits.GetValue()) * 1000ul;
    // These values stand for a link name that none of the branches below knows; "PEAK" changes
    // only the channel type. The serial and Ethernet links replace the CAN baud rate with their
    // own.
    std::string device = "1";
    uint8_t type = TS_CHANNEL_CAN_DEFAULT;
    uint8_t hostId = 4;
    unsigned long baudRate = canBaudRate;
    if (link == "RS232" || link == "USB") {
        type = TS_CHANNEL_RS232;
        device = mTechnosoftPort.GetValue();
        baudRate = 115200;
    } else if (link == "RJ-45") {
        type = TS_CHANNEL_ETHERNET;
        device = kDriveEthernetAddress;
        hostId = 120;
        baudRate = 1000000;
    } else if (link == "PEAK") {
        type = TS_CHANNEL_CAN_PEAK;
    }
    // The old system is destroyed before the new one is constructed, so two never exist together.
    // Pointers from GetMotionSystem are stale after this.
    mMotionSystem.reset();
    mMotionSystem = std::make_unique<NTechnosoftMotionSystem>(
        NTechnosoftCommunicationChannel(device, type, 0, hostId, baudRate));

    // With mUsePortescap off, X uses technosoft/X_Axis_FH.t.zip and X_Axis_FH.sw.
    const std::string suffix = mUsePortescap.GetValue() ? "" : "_FH";
    for (const BoardPlan& plan : kBoards) {
        const std::string stem = std::string("technosoft/") + plan.name + "_Axis" + suffix;
        NTechnosoftBoardSettings settings(plan.id, plan.name, stem + ".t.zip");
        settings.SetSoftwareFile(stem + ".sw");
        settings.SetExpectedFirmware(kExpectedFirmware);
        settings.GetAxisSettings().SetLoadRatio(plan.loadRatio);
        settings.GetAxisSettings().SetEncoderLines(plan.encoderLines);
        settings.GetAxisSettings().SetSamplePeriod(0.001);
        mMotionSystem->AddBoard(settings);
    }
    // Comes after the board loop because the groups look their boards up by name. Both hold the
    // same three boards, in table order.
    for (const auto& [id, name] : {std::pair<int, const char*>{1, "ALL"}, {2, "YXC"}}) {
        auto* group = new NTechnosoftGroup(id, name);
        for (const BoardPlan& plan : kBoards)
            group->AddBoard(mMotionSystem->GetBoard(plan.name));
        mMotionSystem->AddGroup(group);
    }
}

// Asks the motion library and does not look at mSimulationMode, which is set separately.
bool NMachineHardwareInterface::AreDrivesSimulated()
{
    return NMotionLibrary::IsSimulated();
}

NTechnosoftBoard* NMachineHardwareInterface::GetBoard(const std::string& name) const
{
    try {
        return mMotionSystem ? mMotionSystem->GetBoard(name) : nullptr;
    } catch (const NUtils::NWException&) {
        // An unknown name raises an exception in the drive system; callers here get null instead
        // and must check for it.
        return nullptr;
    }
}

void NMachineHardwareInterface::InitCommunication()
{
    if (mMotionSystem)
        mMotionSystem->InitCommunication();
}

void NMachineHardwareInterface::StartMotionProfileThread()
{
    // The mode is read once, here, so SetSimulationMode has to be called before the thread starts.
    if (mMotionSystem)
        mMotionSystem->GetMultiAxisMotionProfile()->StartProcess(InSimulationMode());
}

uint64_t NMachineHardwareInterface::GetMotionProfileExpectedDuration() const
{
    return mMotionSystem ? mMotionSystem->GetMultiAxisMotionProfile()->GetExpectedDuration() : 0;
}
