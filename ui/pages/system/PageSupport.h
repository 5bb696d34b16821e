#pragma once
// The remote-support page ("support"): starts and stops the AnyDesk service
// and shows whether AnyDesk is installed, online and under which id it can
// be reached.
//
// A status thread asks AnyDesk once a period; the HMI's command writes arrive
// on a broker thread. Both write the status line and what the page knows of
// AnyDesk, under the page's lock; the commands themselves run outside it.

#include "nutils/param/NStringParam.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include "Pages_types.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class NUxString;

// What the page knows about one remote-support tool.
struct RemoteToolStatus {
    bool installed = false; // its program was found
    bool online = false;    // it last reported itself online
    bool hasId = false;     // the last id query answered
    std::string id;         // the id, as last read
};

class PageSupport_Language : public NUtils::NWLanguageDefinition {
public:
    PageSupport_Language() : NWLanguageDefinition("Kv4", "PageSupport") { LoadText(); }
    void DefineText() override;
};

class PageSupport : public UxPage, public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "support";
    static constexpr const char* kPrefix = "amqp://page_support";

    // Builds the page and, unless told not to, starts the status thread,
    // which asks at once and then once per period.
    explicit PageSupport(std::chrono::milliseconds period = std::chrono::milliseconds(1000),
                         bool runStatusThread = true);
    ~PageSupport() override;
    PageSupport(const PageSupport&) = delete;
    PageSupport& operator=(const PageSupport&) = delete;

    // "START" and "STOP" written to the command parameter.
    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    // One pass of the status thread: asks AnyDesk and shows the result.
    void UpdateStatus();
    // Refreshes what the page knows of AnyDesk; true when it is installed,
    // online and has an id.
    bool CheckForAnydesk();
    // Tools not supported yet: always false.
    bool CheckForRustdesk() { return false; }
    bool CheckForUbiquity() { return false; }

    RemoteToolStatus GetAnydeskStatus() const;
    std::string GetStatusText() const;
    NUtils::NStringParam& GetCommandParam() { return command; }
    // The current values of the two bindings, published once at start-up.
    UxString GetCommandValue() const;
    UxString GetStatusValue() const;

private:
    void CreatePage();
    void StatusThread();
    // Shows a message through the "STATUS" frame; the page's lock held.
    void ShowStatusLocked(const std::string& message);

    std::chrono::milliseconds mPeriod;
    mutable std::mutex mMutex;
    std::mutex mWakeMutex;
    std::condition_variable mWake;
    std::atomic<bool> stopRequested{false};
    RemoteToolStatus anydeskStatus;
    RemoteToolStatus rustdeskStatus;
    RemoteToolStatus ubiquityStatus;
    NUtils::NStringParam command;
    NUtils::NUIStringParam statusText;
    // The bindings go before the parameters they are bound to.
    std::unique_ptr<NUxString> commandWidget;
    std::unique_ptr<NUxString> statusWidget;
    // Started last, joined first.
    std::thread statusThread;
};
