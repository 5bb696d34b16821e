#pragma once
// A small part and a command with switchable hooks for the tests of the part
// framework.

#include "machine/part/NPart.h"
#include "machine/part/NPartCommand.h"
#include "nutils/testing/ErrorKeys.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWLanguage.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class TestPart_Language : public NUtils::NWLanguageDefinition {
public:
    TestPart_Language() : NWLanguageDefinition("Kv4", "TestPart") { LoadText(); }
    void DefineText() override
    {
        SetText("TITLE", "Test part");
        SetText("COMMAND_GO", "Go\nnow");
        SetText("NOT_DONE", "Not done.");
        SetText("DO_ERROR", "Unable to go.");
        SetText("TIMEOUT_ERROR", "Timeout going.");
        SetText("NOT_ALLOWED", "Not allowed now.");
        SetText("FAILED", "Failed.");
    }
};

inline NUtils::NWStringID TestKey(const char* key) { return NUtils::NWStringID(TestPart_Language().GetClassID(), key); }

class TestPart : public NPart {
public:
    explicit TestPart(const std::string& uid = "TEST PART", const std::string& revision = "A")
        : NPart(uid, TestKey("TITLE"), revision, true)
    {
    }
    using NPart::SetInitCommand;
};

class TestCommand : public NPartCommand {
public:
    explicit TestCommand(const std::string& uid = "TEST PART") : NPartCommand(TestKey("COMMAND_GO"), uid) { Update(); }
    ~TestCommand() override
    {
        if (destroyed)
            ++*destroyed;
    }

    void ExecuteCommand() override
    {
        ++executed;
        if (onExecute)
            onExecute();
    }
    void InitIfNeeded() override
    {
        if (onInit)
            onInit();
    }
    void PostExecution() override
    {
        ++postExecuted;
        if (onPostExecution)
            onPostExecution();
    }
    void CheckIsDone() override
    {
        ++doneChecks;
        if (!done)
            throw NUtils::NWException(TestKey("NOT_DONE"));
    }
    void CheckPrecondition() override
    {
        ++preconditionChecks;
        if (onPrecondition)
            onPrecondition();
        if (preconditionFails)
            throw NUtils::NWException(TestKey("NOT_ALLOWED"));
    }
    uint32_t GetTimeoutValueMS() override { return timeoutMs; }
    void ExecuteStop() override { ++stopActions; }
    NUtils::NWStringID GetDoError() override { return TestKey("DO_ERROR"); }
    NUtils::NWStringID GetTimeoutError() override { return TestKey("TIMEOUT_ERROR"); }

    void SetDone(bool value)
    {
        done = value;
        Update();
    }
    using NPartCommand::SuppressError;

    std::atomic<bool> done{false};
    std::atomic<bool> preconditionFails{false};
    std::atomic<uint32_t> timeoutMs{5000};
    std::atomic<int> executed{0};
    std::atomic<int> postExecuted{0};
    std::atomic<int> preconditionChecks{0};
    std::atomic<int> stopActions{0};
    std::atomic<int> doneChecks{0};
    std::function<void()> onExecute;
    std::function<void()> onInit;
    std::function<void()> onPrecondition;
    std::function<void()> onPostExecution;
    int* destroyed = nullptr;
};

// The keys of an exception and its first children, outermost first.
using ArvexTest::KeyChain;
