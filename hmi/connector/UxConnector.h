#pragma once
// The edger application's door to the HMI server: owns the service "ux" and
// turns each operation into one typed message on one queue of it.
//
// An HMI server that lost its state with the broker (a broker restart takes
// its queues and whatever waited in them) must be told everything again. The
// connector keeps what it published to set the server up (each page and
// string as last published, the current page address, the heartbeats) and,
// once a lost connection is rebuilt, publishes it again in its first order;
// then the owner sends what changed since (SetOnRestored).

#include "hmi/connector/QuintrelService.h"

#include "BaseTypes_types.h"
#include "Pages_types.h"
#include "UxServerCommand_types.h"

#include <functional>
#include <memory>
#include <mutex>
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

    // Runs after the connector has published its pages, strings, current page
    // address and heartbeats again on a rebuilt connection (on the service's
    // supervisor thread).
    void SetOnRestored(std::function<void()> onRestored);
    // Publishes again what set the HMI server up, then runs the owner's part.
    void PublishAgain();

private:
    // What set the HMI server up, in the order it was first published; a
    // later publication of the same page or string replaces its copy.
    struct Published {
        std::string key;
        std::unique_ptr<UxPage> page;
        std::unique_ptr<UxString> string;
        std::string currentPageUri;
        std::string heartbeat;
    };
    void Keep(Published published);

    std::mutex mPublishedLock; // mPublished, mHeartbeats, mOnRestored
    std::vector<Published> mPublished;
    std::function<void()> mOnRestored;
    std::vector<std::unique_ptr<UxHeartbeat>> mHeartbeats;

public:
    Connector::QuintrelService service;
};

} // namespace Quintrel::Services::UXaaS
