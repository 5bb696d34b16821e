#include "ui/pages/system/update/NRestartPrompt.h"

#include "cycle/engine/NCycleMessage.h"
#include "nutils/system/NCommandRunner.h"
#include "ui/pages/common/NHmiCycleLink.h"

#include <exception>
#include <iostream>

namespace NPage {

bool AskForRestart(NHmiCycleLink* link, const std::string& text)
{
    if (link == nullptr)
        return false;
    NCycleMessage message;
    message.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    message.text.SetValue(text);
    try {
        link->SendCycleMessage(message);
    } catch (const std::exception& error) {
        // The cycle stopped or exited while the question was shown: no answer, no reboot.
        std::cout << "restart question ended without an answer: " << error.what() << std::endl;
        return false;
    } catch (...) {
        std::cout << "restart question ended without an answer" << std::endl;
        return false;
    }
    if (message.responseId.GetValue() != NCycleMessage::RES_OK) {
        std::cout << "skip issuing restart command" << std::endl;
        return false;
    }
    return true;
}

bool IssueRestart()
{
    NUtils::NCommandRunner& runner = NUtils::NCommandRunner::Instance();
    const NUtils::NCommandResult sync = runner.Run({"/usr/bin/sync"});
    if (!sync.Succeeded()) {
        std::cout << "sync failed (exit code " << sync.mExitCode << "): restart not issued" << std::endl;
        return false;
    }
    std::cout << "Issue restart command" << std::endl;
    return runner.Run({"systemctl", "reboot"}).Succeeded();
}

} // namespace NPage
