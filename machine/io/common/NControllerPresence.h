#pragma once
// One machine has one controller. Before the edger application's own link
// connects (the broker would hand the application's client id over to it
// and drop the running one's connection), it asks the broker whether
// another application controls the I/O daemon there: that one's state on
// kv4/application/currentState reads "CONNECTED" (retained) and its
// heartbeat comes (kv4/application/heartbeat, every 250 ms, not retained).
// A "CONNECTED" left by an application that is gone without its will being
// published sends no heartbeat and does not count. The question is asked on
// a client id of its own and leaves every topic as it found it.

#include "nutils/text/NWLanguage.h"

#include <string>

class NControllerPresence_Language : public NUtils::NWLanguageDefinition {
public:
    NControllerPresence_Language() : NWLanguageDefinition("Kv4", "NControllerPresence") { LoadText(); }
    void DefineText() override;
};

class NControllerPresence {
public:
    struct Timing {
        unsigned connectMs = 3000;   // the broker may not be there: then nobody can tell
        unsigned stateMs = 500;      // a retained state arrives at once after the subscription
        unsigned heartbeatMs = 2000; // the daemon's own time-out for the heartbeat
    };

    // Whether another application answers on the broker at the address.
    static bool AnotherIsRunning(const std::string& address, const Timing& timing);
    static bool AnotherIsRunning(const std::string& address) { return AnotherIsRunning(address, Timing{}); }
    // Throws ANOTHER_CONTROLLER when another application answers.
    static void CheckNoOther(const std::string& address);
};
