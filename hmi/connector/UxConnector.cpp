#include "hmi/connector/UxConnector.h"

#include "hmi/connector/ConnectorLog.h"
#include "hmi/connector/QuintrelServiceTMessageProducer.h"

#include <cstdio>

namespace Quintrel::Services::UXaaS {

using Connector::QuintrelServiceTMessageProducer;

UxConnector::UxConnector() : UxConnector(Connector::QuintrelServiceSettings::FromEnvironment()) {}

UxConnector::UxConnector(Connector::QuintrelServiceSettings settings) : service("ux", std::move(settings))
{
    service.producerOperationNames = {"publishPage", "publishString", "setValue", "getValue"};
    service.Connect();
}

UxConnector::~UxConnector() = default;

void UxConnector::PublishPage(UxPage* page)
{
    service.Connect();
    QuintrelServiceTMessageProducer<UxPage> producer("publishPage", page, false);
    service.SendMessageToService(producer, true);
}

void UxConnector::PublishString(UxString* string)
{
    std::printf("UxConnector::PublishString for %s\n", string->value_URI.c_str());
    std::fflush(stdout);
    service.Connect();
    QuintrelServiceTMessageProducer<UxString> producer("publishString", string, false);
    service.SendMessageToService(producer, true);
}

void UxConnector::SetValue(const std::string& valueUri, const std::string& value)
{
    UxGetSetValue message;
    message.__set_uri(valueUri);
    message.__set_valueString(value);
    service.Connect();
    QuintrelServiceTMessageProducer<UxGetSetValue> producer("setValue", &message, false);
    service.SendMessageToService(producer, false);
}

std::string UxConnector::GetValue(const std::string& valueUri)
{
    UxGetSetValue message;
    message.__set_uri(valueUri);
    service.Connect();
    QuintrelServiceTMessageProducer<UxGetSetValue> producer("getValue", &message, true);
    service.SendMessageToService(producer, true);
    producer.WaitForResponse();
    return producer.GetTResponse().valueString;
}

void UxConnector::SetCurrentPage(const std::string& page) { SetValue("mem://currentPage", page); }

void UxConnector::SetCurrentPageURI(const std::string& pageUri)
{
    std::printf("UxConnector::SetuCurrentPageURI to :%s\n", pageUri.c_str());
    std::fflush(stdout);
    SetValue("mem://currentPageURI", pageUri);
}

std::string UxConnector::GetCurrentPage() { return GetValue("mem://currentPage"); }

void UxConnector::RegisterHeartbeat(const std::string& appId)
{
    Connector::PrintLine("UxConnector::RegisterHeartbeat");
    auto heartbeat = std::make_unique<UxHeartbeat>();
    heartbeat->__set_appId(appId);
    heartbeat->__set_value(0);
    UxHeartbeat* record = heartbeat.get();
    mHeartbeats.push_back(std::move(heartbeat));
    service.Connect();
    QuintrelServiceTMessageProducer<UxHeartbeat> producer("newHeartbeat", record, false);
    service.SendMessageToService(producer, true);
}

void UxConnector::PulseHeartbeat(const std::string& appId)
{
    for (auto& heartbeat : mHeartbeats) {
        if (heartbeat->appId != appId) {
            continue;
        }
        // A signed 32-bit counter that wraps instead of overflowing.
        heartbeat->value = static_cast<int32_t>(static_cast<uint32_t>(heartbeat->value) + 1u);
        service.Connect();
        QuintrelServiceTMessageProducer<UxHeartbeat> producer("pulseHeartbeat", heartbeat.get(), false);
        service.SendMessageToService(producer, true);
    }
}

} // namespace Quintrel::Services::UXaaS
