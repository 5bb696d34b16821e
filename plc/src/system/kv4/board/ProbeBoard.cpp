/*
 * Builds the board's chips, then two motor drivers from their pins, PWM channels and reference
 * voltages. The drivers are given pointers to these outputs, so the chips must exist first.
 * Registration passes raw pointers, and the board keeps ownership.
 */
#include "plc/src/system/kv4/board/ProbeBoard.h"

#include "plc/src/system/IoSystem.h"

ProbeBoard::ProbeBoard(I2cBus* aI2cBus, IoSystem* aIoSystem) : InterfaceBoard(aIoSystem) {
    mPCF8575 = std::make_unique<PCF8575>(aI2cBus, ADDR_PCF8575);
    mDrillUpDownVRef = std::make_unique<DAC121C081>(aI2cBus, ADDR_DRILL_VREF);
    mDrillPwm = std::make_unique<PCA9531>(aI2cBus, ADDR_DRILL_PWM);
    mDoorOpenCloseVRef = std::make_unique<DAC121C081>(aI2cBus, ADDR_DOOR_VREF);
    mChipSolenoidSpeed = std::make_unique<PCA9531>(aI2cBus, ADDR_CHIP_SOLENOID);

    for (PCA9531* pwm : {mDrillPwm.get(), mChipSolenoidSpeed.get()}) {
        pwm->SetFrequency(0, 152);
        pwm->SetFrequency(1, 152);
        pwm->SetPinMode(0, PCA9531::PWM0);
        pwm->SetPinMode(4, PCA9531::PWM1);
    }

    // The drill's driver gets a PWM channel where the door's gets pin 14. Pins 10, 13 and 14
    // repeat numbers from the header's accessors and must change with them.
    mDrillUpDownDriver = std::make_unique<A3959>("drillUpDown", mPCF8575->GetDigitalIO(10), mDrillPwm->GetPwm(1),
                                                 mDrillUpDownVRef->GetAnalogOutput());
    mDoorDriver = std::make_unique<A3959>("doorOpenClose", mPCF8575->GetDigitalIO(13), mPCF8575->GetDigitalIO(14),
                                          mDoorOpenCloseVRef->GetAnalogOutput());

    mIoSystem->AddI2cDevice(mPCF8575.get());
    mIoSystem->AddI2cDevice(mDrillPwm.get());
    mIoSystem->AddI2cDevice(mChipSolenoidSpeed.get());
    mIoSystem->AddHardware(mDrillUpDownDriver.get());
    mIoSystem->AddHardware(mDoorDriver.get());

    // Splits the expander in halves: pin 3, for example, becomes an input and pin 10 an output.
    for (int pin = 0; pin < 16; ++pin) mPCF8575->GetDigitalIO(pin)->SetDirection(pin < 8 ? INPUT : OUTPUT);

    GetDoorEnableOut()->SetReverse(true);
    GetDrillUpDownEnableOut()->SetReverse(true);
    GetDrillUpDownSpeed()->SetReverse(true);
}

ProbeBoard::~ProbeBoard() = default;
