/*
 * Mirrors a stepper controller board's registers in published data values. Read passes decode the
 * status byte into diagnostic, index and control state; write passes send the control byte, the
 * target speed and the target position in full. The host only states the mode and the targets, and
 * learns the progress of the move from ctrlState.
 */
#include "plc/src/hardware/TMC2226.h"

// These texts are the values seen in ctrlState and ctrlMode; the write hook compares the mode with
// CTRL_ABS_POS_MOVE, so changing a text changes what remote users must send.
const std::string TMC2226::CTRL_OFF = "OFF";
const std::string TMC2226::CTRL_ABS_POS_MOVE = "ABS_POS_MOVE";
const std::string TMC2226::CTRL_MOTION_COMPLETE = "MOTION_COMPLETE";

TMC2226::TMC2226(I2cBus* aI2cBus, unsigned char aDevAddr)
    : HardwareStateMachine("TMC2226@" + I2cDevice::IntToHex(aDevAddr)),
      mOutEnable("setEnable", false),
      mOutMs1("setMs1", false),
      mOutMs2("setMs2", false),
      mOutStandby("setStandby", false),
      mOutDirection("setDirection", false),
      mOutStepPwm("setStepPwm", 0),
      mOutPowerDown("setPowerDown", false),
      mInpIndex("getIndex", false),
      mInpDiagnostic("getDiagnostic", false),
      mTargetSpeed("targetSpeed", 100, 0, TARGET_SPEED_MAX, GetStateMachineName() + "/targetSpeed"),
      mTargetPos("targetPos", 0, -TARGET_POS_MAX, TARGET_POS_MAX, GetStateMachineName() + "/targetPos"),
      mCtrlState("ctrlState", ""),
      mCtrlMode("ctrlMode", CTRL_OFF),
      mI2cDevice(std::make_unique<I2cDevice>(aI2cBus, aDevAddr)) {
    // Only the commands accept remote changes. The index, diagnostic and control state values are
    // left out because they are set from the status register.
    for (DataValue* v : std::initializer_list<DataValue*>{&mOutEnable, &mOutMs1, &mOutMs2, &mOutStandby,
                                                          &mOutDirection, &mOutStepPwm, &mOutPowerDown,
                                                          &mTargetSpeed, &mTargetPos, &mCtrlMode})
        v->ListenToRemoteChanges(true);
    for (DataValue* v : std::initializer_list<DataValue*>{&mOutEnable, &mOutMs1, &mOutMs2, &mOutStandby,
                                                          &mOutDirection, &mOutStepPwm, &mOutPowerDown, &mInpIndex,
                                                          &mInpDiagnostic, &mTargetSpeed, &mTargetPos, &mCtrlState,
                                                          &mCtrlMode})
        AddValue(*v);
}

TMC2226::~TMC2226() = default;

void TMC2226::ExecuteHardwareInit() {
    mI2cDevice->Init();
    ExecuteHardwareWrite();
}

void TMC2226::ExecuteHardwareRead() {
    const uint8_t status = mI2cDevice->ReadRegisterByte(ADDR_STATUS);
    mInpDiagnostic.Set((status & 0x01) != 0);
    mInpIndex.Set((status & 0x02) != 0);
    // The top two bits carry the state: status 0x82 gives 2, motion complete, with index true and
    // diagnostic false.
    switch ((status >> 6) & 0x03) {
        case 0: mCtrlState.Set(CTRL_OFF); break;
        case 1: mCtrlState.Set(CTRL_ABS_POS_MOVE); break;
        case 2: mCtrlState.Set(CTRL_MOTION_COMPLETE); break;
        default: break;  // no state: keep the last one
    }
}

void TMC2226::ExecuteHardwareWrite() {
    uint8_t control = 0;
    if (mOutEnable.Get()) control |= 0x01;
    if (mOutStandby.Get()) control |= 0x02;
    if (mOutDirection.Get()) control |= 0x04;
    if (mOutMs1.Get()) control |= 0x08;
    if (mOutMs2.Get()) control |= 0x10;
    // Any mode other than the absolute move leaves this bit clear. Enable, direction and the move
    // together make 0x01 + 0x04 + 0x40 = 0x45.
    if (mCtrlMode.EqualTo(CTRL_ABS_POS_MOVE)) control |= 0x40;
    mI2cDevice->WriteRegisterByte(ADDR_CONTROL, control);

    // Split into low and high byte: 1000 is 0x03E8, sent as 0xE8 and 0x03.
    const int32_t speed = mTargetSpeed.Get();
    mI2cDevice->WriteRegisterByte(ADDR_TARGET_SPEED_LOW, static_cast<uint8_t>(speed & 0xFF));
    mI2cDevice->WriteRegisterByte(ADDR_TARGET_SPEED_HIGH, static_cast<uint8_t>((speed >> 8) & 0xFF));

    // Sign and magnitude; the board reads zero with the sign bit set.
    const int32_t position = mTargetPos.Get();
    // Negating in unsigned arithmetic avoids signed overflow and gives the magnitude of a negative
    // position.
    const uint32_t magnitude = position > 0 ? static_cast<uint32_t>(position) : 0u - static_cast<uint32_t>(position);
    const uint8_t sign = position > 0 ? 0x00 : 0x80;
    mI2cDevice->WriteRegisterByte(ADDR_TARGET_POS_LOW, static_cast<uint8_t>(magnitude & 0xFF));
    // The mask keeps the magnitude out of the sign bit. For -300 the magnitude is 0x012C, so the
    // low byte is 0x2C and the high byte 0x01 + 0x80 = 0x81.
    mI2cDevice->WriteRegisterByte(ADDR_TARGET_POS_HIGH, static_cast<uint8_t>(((magnitude >> 8) & 0x7F) + sign));
}
