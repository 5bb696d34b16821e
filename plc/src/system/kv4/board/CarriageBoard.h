/*
 * Gives the carriage's signals names in place of chip and pin numbers, as plain pointers into
 * objects the board owns, so a pointer must not be used after the board is gone.
 */
#pragma once

#include "plc/src/hardware/DRV8256.h"
#include "plc/src/hardware/PCA9531.h"
#include "plc/src/hardware/PCA9557.h"
#include "plc/src/hardware/TMC2226.h"
#include "plc/src/system/kv4/board/InterfaceBoard.h"

#include <memory>

class CarriageBoard : public InterfaceBoard {
public:
    /* The four addresses must differ, since all these chips are created on the one bus passed in. */
    static constexpr unsigned char ADDR_GPIO = 0x1A;
    static constexpr unsigned char ADDR_WATER_SOLENOID = 0x61;
    static constexpr unsigned char ADDR_WATER_PUMP = 0x62;
    static constexpr unsigned char ADDR_SOFT_CHUCK = 0x43;

    CarriageBoard(I2cBus* aI2cBus, IoSystem* aIoSystem);
    ~CarriageBoard() override;

    DigitalIO* GetChuckFaultIn() { return mGpio->GetDigitalIO(1); }
    DigitalIO* GetChuckSleepOut() { return mGpio->GetDigitalIO(3); }
    DigitalIO* GetChuckDirOut() { return mGpio->GetDigitalIO(4); }
    DigitalIO* GetWaterLevelSensorIn() { return mGpio->GetDigitalIO(7); }
    PwmOutput* GetWaterSolenoidPwm() { return mWaterSolenoidPwm->GetPwm(0); }
    /* The chuck's enable is the second channel of the water solenoid's chip, so a change to that
       chip's setup touches both. */
    PwmOutput* GetChuckEnablePwmOut() { return mWaterSolenoidPwm->GetPwm(1); }
    PwmOutput* GetWaterPumpDriver() { return mWaterPumpPwm->GetPwm(0); }
    DRV8256* GetChuckDriver() { return mChuckDriver.get(); }
    TMC2226* GetSoftChuckController() { return mSoftChuck.get(); }

private:
    std::unique_ptr<PCA9557> mGpio;
    std::unique_ptr<DRV8256> mChuckDriver;
    std::unique_ptr<PCA9531> mWaterSolenoidPwm;
    std::unique_ptr<PCA9531> mWaterPumpPwm;
    std::unique_ptr<TMC2226> mSoftChuck;
};
