#include "plc/src/system/kv4/SimulatedBoards.h"

#include "plc/src/i2c/SimulatedChips.h"
#include "plc/src/system/kv4/board/CarriageBoard.h"
#include "plc/src/system/kv4/board/PowerSupplyBoard.h"
#include "plc/src/system/kv4/board/ProbeBoard.h"

std::unique_ptr<I2cSimulator> MakeSimulatedBoards() {
    auto sim = std::make_unique<I2cSimulator>();
    sim->AddChip<SimPCA9557>(PowerSupplyBoard::ADDR_PCA9557);
    sim->AddChip<SimPCF8575>(ProbeBoard::ADDR_PCF8575);
    sim->AddChip<SimDAC121C081>(ProbeBoard::ADDR_DRILL_VREF);
    sim->AddChip<SimDAC121C081>(ProbeBoard::ADDR_DOOR_VREF);
    sim->AddChip<SimPCA9531>(ProbeBoard::ADDR_DRILL_PWM);
    sim->AddChip<SimPCA9531>(ProbeBoard::ADDR_CHIP_SOLENOID);
    sim->AddChip<SimPCA9557>(CarriageBoard::ADDR_GPIO);
    sim->AddChip<SimPCA9531>(CarriageBoard::ADDR_WATER_SOLENOID);
    sim->AddChip<SimPCA9531>(CarriageBoard::ADDR_WATER_PUMP);
    sim->AddChip<SimStepperBoard>(CarriageBoard::ADDR_SOFT_CHUCK);
    return sim;
}
