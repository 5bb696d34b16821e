#pragma once
// The exception of the HMI service connector layer.

#include <exception>
#include <string>

namespace Quintrel::Services::Connector {

class QuintrelServiceException : public std::exception {
public:
    enum ERROR_ID {
        NOT_CONNECTED = 0,
        CONNECTION_FAILED = 1,
        OPERATION_FAILED = 2,
    };

    // Prints "QuintrelServiceException <message>".
    QuintrelServiceException(ERROR_ID id, std::string message);
    ~QuintrelServiceException() override = default;

    // The standard library's text; the message is in GetMessage().
    const char* what() const noexcept override { return std::exception::what(); }

    ERROR_ID GetErrorId() const noexcept { return mId; }
    const std::string& GetMessage() const noexcept { return mMessage; }

private:
    ERROR_ID mId;
    std::string mMessage;
};

} // namespace Quintrel::Services::Connector
