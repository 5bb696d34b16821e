#pragma once
// The edger application's door to the HMI server: owns the service "ux" and
// turns each operation into one typed message on one queue of it.

#include "hmi/connector/QuintrelService.h"

#include "BaseTypes_types.h"
#include "Pages_types.h"
#include "UxServerCommand_types.h"

#include <memory>
#include <string>
#include <vector>

namespace Quintrel::Services::UXaaS {

class UxConnector {
public:
    // Creates the service "ux" and connects; throws QuintrelServiceException
    // when the broker cannot be reached.
    UxConnector();
    // The same with explicit settings (broker address, heartbeat).
    explicit UxConnector(Connector::QuintrelServiceSettings settings);
    virtual ~UxConnector();
    UxConnector(const UxConnector&) = delete;
    UxConnector& operator=(const UxConnector&) = delete;

    void PublishPage(UxPage* page);
    void PublishString(UxString* string);
    void SetValue(const std::string& valueUri, const std::string& value);
    // Asks the HMI server for a value; throws Thrift's transport error when
    // no answer comes (after about 12 s).
    std::string GetValue(const std::string& valueUri);
    void SetCurrentPage(const std::string& page);
    void SetCurrentPageURI(const std::string& pageUri);
    std::string GetCurrentPage();
    void RegisterHeartbeat(const std::string& appId);
    void PulseHeartbeat(const std::string& appId);

private:
    std::vector<std::unique_ptr<UxHeartbeat>> mHeartbeats;

public:
    Connector::QuintrelService service;
};

} // namespace Quintrel::Services::UXaaS
