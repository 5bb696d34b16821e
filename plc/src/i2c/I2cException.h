#pragma once

#include <exception>
#include <string>

// The one exception type of every I2C failure; the state-machine framework
// catches it around each machine step and turns it into that machine's ERROR.
class I2cException : public std::exception {
public:
    explicit I2cException(std::string aMessage);
    ~I2cException() override;
    const char* what() const noexcept override;

private:
    std::string mMessage;
};
