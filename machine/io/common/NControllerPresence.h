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
// named after the daemon's broker address, held for the rest of the
// process's life (the system lets go of it however the process ends).
// Exactly one of any number of processes holds it; the question is left for
// a controller on another host.
//
// The claims lie in the host's folder for them, /run/arvex, whoever starts:
// one claim per daemon for the whole host. The project's install step makes
// it (scripts/host-setup.sh, run by scripts/deps.sh, and
// /etc/tmpfiles.d/arvex.conf at every boot): root's, of the group "arvex" of
// the application's users, mode 3770 (setgid and sticky). A start uses it
// only when it is a real folder (no link) in a folder only root may change,
// with exactly that owner, group and mode: nobody outside the group can look
// in it, and no user in it can remove, rename or plant another's claim. A
// claim file is opened without following a link and used only when it is a
// plain file of the group, with no other link, that others may not use; a
// new one is made whole (mode 0660) under a name of its own before it takes
// its name. It is never emptied before the lock is held, and then holds the
// holder's process id. Anything else refuses the start with the reason, as
// does a folder or a group that is not there. A process outside the group
// whose account is in it (added after its login: a process keeps the groups
// its login gave it) is told that the group counts from the next login.
//
// Tests set $ARVEX_LOCK_DIR: the claims then lie in a folder "arvex" of the
// process's own made in it (mode 0700, its user's, nobody else may write in
// it), with claim files of its own (0600); or they put a host folder of
// their own in (SetHostPlace).

#include "nutils/text/NWLanguage.h"

#include <optional>
#include <string>
#include <sys/types.h>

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
    // broker at the address. The same broker has one claim however its
    // address is spelled: with or without the scheme, the scheme's default
    // port or leading zeros in the port; and this host by any of its names
    // or addresses ("localhost" with or without the root's dot, a loopback
    // or the unspecified address, an IPv4 one written as IPv6, the host's
    // own name, a name that resolves to one of its addresses).
    static std::string LockFolder();
    // The host's folder of claims and the group of the application's users.
    static constexpr const char* kHostFolder = "/run/arvex";
    static constexpr const char* kHostGroup = "arvex";
    // A host folder of claims in place of kHostFolder, with the owner and
    // group it must have; nothing puts the host's own back.
    struct HostPlace {
        std::string folder;
        uid_t owner = 0;
        gid_t group = 0;
    };
    static void SetHostPlace(const std::optional<HostPlace>& place);
    static std::string ClaimFile(const std::string& address);
    // Takes this host's claim on the daemon at the address for the life of
    // the process (a claim this process already holds is kept); false when
    // another process holds it. Throws when the claim cannot be made at all.
    static bool ClaimOnThisHost(const std::string& address);
    // Throws ANOTHER_CONTROLLER when another process on this host holds the
    // claim, or another application answers on the broker.
    static void CheckNoOther(const std::string& address);
};
