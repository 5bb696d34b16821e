/*
 * Sends each HMI operation as one typed Thrift message through the service and remembers the ones
 * a restarted server would need. Publishing operations first store a copy through Keep, then
 * connect and send; plain values and pulses are sent without being stored. When the service
 * reports a restored connection, PublishAgain replays the stored entries and then calls the
 * owner's callback. One mutex guards the stored entries, heartbeat counters and callback, and it
 * is released before anything is sent.
 */
#include "hmi/connector/UxConnector.h"

#include "hmi/connector/ConnectorLog.h"
#include "hmi/connector/QuintrelServiceTMessageProducer.h"

#include <cstdio>

namespace Quintrel::Services::UXaaS {

using Connector::QuintrelServiceTMessageProducer;

UxConnector::UxConnector() : UxConnector(Connector::QuintrelServiceSettings::FromEnvironment()) {}

// The restored handler is registered before Connect, so a connection lost right after it is made
// already has its replay in place.
UxConnector::UxConnector(Connector::QuintrelServiceSettings settings) : service("ux", std::move(settings))
{
    service.producerOperationNames = {"publishPage", "publishString", "setValue", "getValue"};
    service.SetRestoredHandler([this] { PublishAgain(); });
    service.Connect();
}

UxConnector::~UxConnector()
{
    // The supervisor must not publish again while the connector goes.
    service.SetRestoredHandler(nullptr);
    service.Disconnect();
}

// Replaces the entry with the same key where it stands, or appends a new one, so replay order is
// that of first publication. Publishing "home", "exit" and "home" again leaves two entries, the
// newer "home" still first. The search is linear.
void UxConnector::Keep(Published published)
{
    std::lock_guard lock(mPublishedLock);
    for (Published& kept : mPublished) {
        if (kept.key == published.key) {
            kept = std::move(published);
            return;
        }
    }
    mPublished.push_back(std::move(published));
}

// Replaces any earlier callback; an empty function turns it off. A replay that has already taken
// its copy still runs the old one.
void UxConnector::SetOnRestored(std::function<void()> onRestored)
{
    std::lock_guard lock(mPublishedLock);
    mOnRestored = std::move(onRestored);
}

// Works in two phases: under the lock it copies every kept entry into a closure, then it sends
// with the lock released. Later publications can therefore neither alter a message being sent nor
// wait for the broker.
void UxConnector::PublishAgain()
{
    std::vector<std::function<void()>> sends;
    std::function<void()> onRestored;
    {
        std::lock_guard lock(mPublishedLock);
        for (const Published& kept : mPublished) {
            if (kept.page) {
                // Shared rather than unique ownership, because std::function needs a copyable
                // closure.
                auto page = std::make_shared<UxPage>(*kept.page);
                sends.push_back([this, page] {
                    QuintrelServiceTMessageProducer<UxPage> producer("publishPage", page.get(), false);
                    service.SendMessageToService(producer, true);
                });
            } else if (kept.string) {
                auto string = std::make_shared<UxString>(*kept.string);
                sends.push_back([this, string] {
                    QuintrelServiceTMessageProducer<UxString> producer("publishString", string.get(), false);
                    service.SendMessageToService(producer, true);
                });
            } else if (!kept.currentPageUri.empty()) {
                const std::string uri = kept.currentPageUri;
                // SetValue rather than SetCurrentPageURI, since the address is already kept.
                sends.push_back([this, uri] { SetValue("mem://currentPageURI", uri); });
            } else {
                // A heartbeat entry holds only the id; the count is read here, so one registered
                // at 0 and pulsed once is announced again with 1.
                for (const auto& heartbeat : mHeartbeats) {
                    if (heartbeat->appId != kept.heartbeat)
                        continue;
                    auto record = std::make_shared<UxHeartbeat>(*heartbeat);
                    sends.push_back([this, record] {
                        QuintrelServiceTMessageProducer<UxHeartbeat> producer("newHeartbeat", record.get(), false);
                        service.SendMessageToService(producer, true);
                    });
                }
            }
        }
        onRestored = mOnRestored;
    }
    Connector::PrintLine("UxConnector: publishing the pages, strings and heartbeats again (" +
                         std::to_string(sends.size()) + ")");
    for (const auto& send : sends)
        send();
    // Runs without the lock, so the callback may itself call PublishPage or PublishString, which
    // take it in Keep.
    if (onRestored)
        onRestored();
}

// The page is copied, so a replay never depends on the caller's object. Keeping comes before
// sending, so a replay starting in between already includes it. The key's prefix separates a page
// from a string of the same name.
void UxConnector::PublishPage(UxPage* page)
{
    Published kept;
    kept.key = "page " + page->id;
    kept.page = std::make_unique<UxPage>(*page);
    Keep(std::move(kept));
    service.Connect();
    QuintrelServiceTMessageProducer<UxPage> producer("publishPage", page, false);
    service.SendMessageToService(producer, true);
}

void UxConnector::PublishString(UxString* string)
{
    std::printf("UxConnector::PublishString for %s\n", string->value_URI.c_str());
    std::fflush(stdout);
    Published kept;
    kept.key = "string " + string->value_URI;
    kept.string = std::make_unique<UxString>(*string);
    Keep(std::move(kept));
    service.Connect();
    QuintrelServiceTMessageProducer<UxString> producer("publishString", string, false);
    service.SendMessageToService(producer, true);
}

// Not kept for replay; values that must survive a broker restart are resent by the owner's
// restored callback.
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
    // Blocks the calling thread; the response may be read only after this returns.
    producer.WaitForResponse();
    return producer.GetTResponse().valueString;
}

void UxConnector::SetCurrentPage(const std::string& page) { SetValue("mem://currentPage", page); }

void UxConnector::SetCurrentPageURI(const std::string& pageUri)
{
    std::printf("UxConnector::SetuCurrentPageURI to :%s\n", pageUri.c_str());
    std::fflush(stdout);
    Published kept;
    kept.key = "current page address";
    kept.currentPageUri = pageUri;
    Keep(std::move(kept));
    SetValue("mem://currentPageURI", pageUri);
}

std::string UxConnector::GetCurrentPage() { return GetValue("mem://currentPage"); }

void UxConnector::RegisterHeartbeat(const std::string& appId)
{
    Connector::PrintLine("UxConnector::RegisterHeartbeat");
    auto heartbeat = std::make_unique<UxHeartbeat>();
    heartbeat->__set_appId(appId);
    heartbeat->__set_value(0);
    // A copy taken before the original moves into the shared list, where another thread could
    // pulse it during the send.
    UxHeartbeat record = *heartbeat;
    {
        std::lock_guard lock(mPublishedLock);
        mHeartbeats.push_back(std::move(heartbeat));
    }
    Published kept;
    kept.key = "heartbeat " + appId;
    kept.heartbeat = appId;
    Keep(std::move(kept));
    service.Connect();
    QuintrelServiceTMessageProducer<UxHeartbeat> producer("newHeartbeat", &record, false);
    service.SendMessageToService(producer, true);
}

// Increments every heartbeat registered under the id and sends nothing for an unknown one. After
// 2147483647 the count continues at -2147483648.
void UxConnector::PulseHeartbeat(const std::string& appId)
{
    std::vector<UxHeartbeat> pulses;
    {
        std::lock_guard lock(mPublishedLock);
        for (auto& heartbeat : mHeartbeats) {
            if (heartbeat->appId != appId) {
                continue;
            }
            // A signed 32-bit counter that wraps instead of overflowing.
            heartbeat->value = static_cast<int32_t>(static_cast<uint32_t>(heartbeat->value) + 1u);
            // Copied under the lock, so each message carries the count this call produced.
            pulses.push_back(*heartbeat);
        }
    }
    for (UxHeartbeat& pulse : pulses) {
        service.Connect();
        QuintrelServiceTMessageProducer<UxHeartbeat> producer("pulseHeartbeat", &pulse, false);
        service.SendMessageToService(producer, true);
    }
}

} // namespace Quintrel::Services::UXaaS
