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
//
// The question alone cannot settle two starts at the same moment (both ask
// before either has connected), nor a start while the broker is down. The
// machine's hardware and its daemon are attached to one host, so before the
// question a start takes a claim on this host: an exclusive flock on a file
// named after the daemon's broker address in the host's lock folder
// ($ARVEX_LOCK_DIR, else /run/lock, else /var/lock), held for the rest of
// the process's life (the system lets go of it however the process ends).
// Exactly one of any number of processes holds it; the question is left for
// a controller on another host.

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
    // The folder of the host-wide claims, and a claim's file in it for the
    // broker at the address (the same daemon under its usual spellings: the
    // scheme, "localhost" or a loopback address, the default port).
    static std::string LockFolder();
    static std::string ClaimFile(const std::string& address);
    // Takes this host's claim on the daemon at the address for the life of
    // the process (a claim this process already holds is kept); false when
    // another process holds it. Throws when the claim cannot be made at all.
    static bool ClaimOnThisHost(const std::string& address);
    // Throws ANOTHER_CONTROLLER when another process on this host holds the
    // claim, or another application answers on the broker.
    static void CheckNoOther(const std::string& address);
};
