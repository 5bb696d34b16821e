/*
 * Names the signals on pins 1 to 7 of one PCA9557 and hands them out as plain pointers that hold
 * only while the board lives.
 */
#pragma once

#include "plc/src/hardware/PCA9557.h"
#include "plc/src/system/kv4/board/InterfaceBoard.h"

#include <memory>

class PowerSupplyBoard : public InterfaceBoard {
public:
    static constexpr unsigned char ADDR_PCA9557 = 0x19;

    PowerSupplyBoard(I2cBus* aI2cBus, IoSystem* aIoSystem);
    ~PowerSupplyBoard() override;

    DigitalIO* GetStoIn() { return mPCA9557->GetDigitalIO(1); }
    DigitalIO* GetDoorIn() { return mPCA9557->GetDigitalIO(2); }
    DigitalIO* GetEStopIn() { return mPCA9557->GetDigitalIO(3); }
    DigitalIO* Get24vIn() { return mPCA9557->GetDigitalIO(4); }
    /* Soft safety takes two pins, 5 as input and 6 as output; it is not one pin read back. */
    DigitalIO* GetSoftSafetyIn() { return mPCA9557->GetDigitalIO(5); }
    DigitalIO* GetSoftSafetyOut() { return mPCA9557->GetDigitalIO(6); }
    DigitalIO* GetVacRelayOut() { return mPCA9557->GetDigitalIO(7); }

private:
    std::unique_ptr<PCA9557> mPCA9557;
};
