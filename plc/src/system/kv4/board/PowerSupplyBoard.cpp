/*
 * Creates the board's one expander and registers it by raw pointer, so the board stays its owner.
 */
#include "plc/src/system/kv4/board/PowerSupplyBoard.h"

#include "plc/src/system/IoSystem.h"

PowerSupplyBoard::PowerSupplyBoard(I2cBus* aI2cBus, IoSystem* aIoSystem)
    : InterfaceBoard(aIoSystem), mPCA9557(std::make_unique<PCA9557>(aI2cBus, ADDR_PCA9557)) {
    mIoSystem->AddI2cDevice(mPCA9557.get());
}

PowerSupplyBoard::~PowerSupplyBoard() = default;
