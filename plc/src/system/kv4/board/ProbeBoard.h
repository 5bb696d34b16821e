/*
 * Names the signals of the door, the drill and the chip solenoid, and owns the chips behind them.
 * A motor can be reached whole, through its A3959 driver, or by its single pins and reference
 * voltage. Both ways lead to the same outputs, so code that uses one must reckon with the other.
 */
#pragma once

#include "plc/src/hardware/A3959.h"
#include "plc/src/hardware/DAC121C081.h"
#include "plc/src/hardware/PCA9531.h"
#include "plc/src/hardware/PCF8575.h"
#include "plc/src/system/kv4/board/InterfaceBoard.h"

#include <memory>

class ProbeBoard : public InterfaceBoard {
public:
    static constexpr unsigned char ADDR_PCF8575 = 0x20;
    static constexpr unsigned char ADDR_DRILL_VREF = 0x0E;
    static constexpr unsigned char ADDR_DRILL_PWM = 0x63;
    static constexpr unsigned char ADDR_DOOR_VREF = 0x0D;
    static constexpr unsigned char ADDR_CHIP_SOLENOID = 0x60;

    ProbeBoard(I2cBus* aI2cBus, IoSystem* aIoSystem);
    ~ProbeBoard() override;

    /* Inputs must stay on pins 0 to 7 and outputs on 8 to 15, because the constructor sets the
       directions by that border. */
    DigitalIO* GetDoorClosedIn() { return mPCF8575->GetDigitalIO(0); }
    DigitalIO* GetDoorOpenIn() { return mPCF8575->GetDigitalIO(1); }
    DigitalIO* GetDrillDownIn() { return mPCF8575->GetDigitalIO(2); }
    DigitalIO* GetDrillUpIn() { return mPCF8575->GetDigitalIO(3); }
    DigitalIO* GetDrillUpDownDirOut() { return mPCF8575->GetDigitalIO(10); }
    DigitalIO* GetDrillUpDownEnableOut() { return mPCF8575->GetDigitalIO(11); }
    DigitalIO* GetDoorDirOut() { return mPCF8575->GetDigitalIO(13); }
    DigitalIO* GetDoorEnableOut() { return mPCF8575->GetDigitalIO(14); }
    PwmOutput* GetDrillSpindleSpeed() { return mDrillPwm->GetPwm(0); }
    PwmOutput* GetDrillUpDownSpeed() { return mDrillPwm->GetPwm(1); }
    PwmOutput* GetChipChutSolenoidPwm() { return mChipSolenoidSpeed->GetPwm(0); }
    AnalogOutput* GetDrillUpDownVRef() { return mDrillUpDownVRef->GetAnalogOutput(); }
    AnalogOutput* GetDoorOpenCloseVRef() { return mDoorOpenCloseVRef->GetAnalogOutput(); }
    A3959* GetDoorOpenCloseDriver() { return mDoorDriver.get(); }
    A3959* GetDrillUpDownDriver() { return mDrillUpDownDriver.get(); }

private:
    std::unique_ptr<PCF8575> mPCF8575;
    std::unique_ptr<DAC121C081> mDrillUpDownVRef;
    std::unique_ptr<DAC121C081> mDoorOpenCloseVRef;
    std::unique_ptr<PCA9531> mDrillPwm;
    std::unique_ptr<PCA9531> mChipSolenoidSpeed;
    /* The drivers are declared after the chips and so destroyed before them: members go in reverse
       order, and the drivers were given pointers to the chips' outputs. */
    std::unique_ptr<A3959> mDrillUpDownDriver;
    std::unique_ptr<A3959> mDoorDriver;
};
