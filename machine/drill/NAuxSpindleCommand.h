#pragma once
// The common body of the drill's commands: texts and error keys from the
// drill's table, a 20 s time-out, hooks that do nothing. A variant's
// command says what it requests (ExecuteCommand) and when it is there
// (CheckIsDone).

#include "machine/io/common/NIoCommand.h"

#include <string>

class NAuxSpindle;

class NAuxSpindleCommand : public NIoCommand {
public:
    static constexpr uint32_t TIMEOUT_MS = 20000;

    NAuxSpindleCommand(NAuxSpindle& part, const char* nameKey, const std::string& parentName, const char* doError,
                       const char* timeoutError);

    uint32_t GetTimeoutValueMS() override { return TIMEOUT_MS; }
};
