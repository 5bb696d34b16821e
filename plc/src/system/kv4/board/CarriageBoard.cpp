/*
 * Builds the board's I2C chips and a chuck driver made of signals from two of them. The chips come
 * first, because the signal accessors dereference them. Registration passes raw pointers, so the
 * board keeps ownership.
 */
#include "plc/src/system/kv4/board/CarriageBoard.h"

#include "plc/src/system/IoSystem.h"

CarriageBoard::CarriageBoard(I2cBus* aI2cBus, IoSystem* aIoSystem) : InterfaceBoard(aIoSystem) {
    mGpio = std::make_unique<PCA9557>(aI2cBus, ADDR_GPIO);
    mWaterSolenoidPwm = std::make_unique<PCA9531>(aI2cBus, ADDR_WATER_SOLENOID);
    mWaterPumpPwm = std::make_unique<PCA9531>(aI2cBus, ADDR_WATER_PUMP);
    mSoftChuck = std::make_unique<TMC2226>(aI2cBus, ADDR_SOFT_CHUCK);

    for (PCA9531* pwm : {mWaterPumpPwm.get(), mWaterSolenoidPwm.get()}) {
        pwm->SetFrequency(0, 3);
        pwm->SetFrequency(1, 3);
        // Pin 0 takes its signal from PWM0 and pin 4 from PWM1, so each chip offers two separate
        // channels.
        pwm->SetPinMode(0, PCA9531::PWM0);
        pwm->SetPinMode(4, PCA9531::PWM1);
    }

    GetChuckEnablePwmOut()->SetReverse(true);
    GetChuckSleepOut()->SetReverse(true);

    mChuckDriver = std::make_unique<DRV8256>("chuck", GetChuckEnablePwmOut(), GetChuckDirOut(), GetChuckSleepOut(),
                                             GetChuckFaultIn(), nullptr);

    mIoSystem->AddI2cDevice(mGpio.get());
    mIoSystem->AddI2cDevice(mWaterPumpPwm.get());
    mIoSystem->AddI2cDevice(mWaterSolenoidPwm.get());
    mIoSystem->AddI2cDevice(mSoftChuck.get());
    mIoSystem->AddHardware(mChuckDriver.get());
}

CarriageBoard::~CarriageBoard() = default;
