/*
 * Keeps its own copy of the message, so the pointer from what() lives as long as the exception.
 */
#include "plc/src/i2c/I2cException.h"

#include <utility>

I2cException::I2cException(std::string aMessage) : mMessage(std::move(aMessage)) {}

I2cException::~I2cException() = default;

const char* I2cException::what() const noexcept { return mMessage.c_str(); }
