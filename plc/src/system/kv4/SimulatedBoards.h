#pragma once

#include "plc/src/i2c/I2cSimulator.h"

#include <memory>

// The simulated I2C bus of the machine: a model of every chip of the three
// boards at its address, in its power-on state.
std::unique_ptr<I2cSimulator> MakeSimulatedBoards();
