#include "hmi/connector/QuintrelServiceException.h"

#include "hmi/connector/ConnectorLog.h"

namespace Quintrel::Services::Connector {

QuintrelServiceException::QuintrelServiceException(ERROR_ID id, std::string message)
    : mId(id), mMessage(std::move(message))
{
    PrintLine("QuintrelServiceException " + mMessage);
}

} // namespace Quintrel::Services::Connector
