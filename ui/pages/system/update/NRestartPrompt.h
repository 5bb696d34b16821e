#pragma once
// The reboot question of the system pages: after a software install or a
// restore the machine has to start again. The operator is asked through the
// cycle's dialog; only an OK reboots, and only once the file systems are
// flushed, so a reboot never cuts off unwritten settings or packages.

#include <string>

class NHmiCycleLink;

namespace NPage {

// Shows the text with an OK button and waits for the answer; true when the
// operator answered OK. A dialog that ends without an answer (the cycle
// stopped, no cycle) counts as no.
bool AskForRestart(NHmiCycleLink* link, const std::string& text);

// Flushes the file systems and, when that succeeded, reboots. False when
// nothing was rebooted.
bool IssueRestart();

} // namespace NPage
