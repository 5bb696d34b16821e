#pragma once
// Test support of the cycle tests: a trace of what states did, states whose
// behaviour each test scripts, and a test responder that plays the HMI's
// dialog page: it observes the cycle's shared dialog record, records every
// dialog shown and answers it on a thread of its own as its script says.

#include "cycle/engine/NCycleMessage.h"
#include "cycle/engine/NCycleState.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/thread/NLog.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace CycleTest {

// What happened, in order, across threads.
class Trace {
public:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(event);
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.clear();
    }
    std::vector<std::string> Get() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEvents;
    }
    bool Has(const std::string& event) const
    {
        const auto events = Get();
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    bool WaitFor(const std::string& event, int timeoutMs = 5000) const
    {
        return ArvexTest::WaitUntil([&] { return Has(event); }, timeoutMs);
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mEvents;
};

// One dialog as the responder saw it when it was posted.
struct SeenDialog {
    uint64_t id = 0;
    int type = 0;
    int buttons = 0;
    std::string text;
    int intValue = 0;
};

// The answer the script gives a dialog; nothing leaves it unanswered.
struct Answer {
    int responseId = NCycleMessage::RES_NONE;
    std::function<void(NCycleMessage&)> values;
    int delayMs = 0;
};

inline Answer Respond(int response, std::function<void(NCycleMessage&)> values = {})
{
    return Answer{response, std::move(values), 0};
}

class DialogResponder : public NUtils::NObserver {
public:
    using Script = std::function<std::optional<Answer>(const SeenDialog&)>;

    // OK to dialogs with buttons, an acknowledgement to screen changes, nothing to the rest.
    static std::optional<Answer> AnswerOk(const SeenDialog& dialog)
    {
        if (dialog.buttons != NCycleMessage::MSG_BUTTONS_NONE)
            return Answer{NCycleMessage::RES_OK, {}, 0};
        if (dialog.type == NCycleMessage::MSG_TYPE_SHOW_SCREEN)
            return Answer{NCycleMessage::RES_NONE, {}, 0};
        return std::nullopt;
    }

    explicit DialogResponder(NCycleMessage& shared, Script script = AnswerOk)
        : mShared(shared), mScript(std::move(script)), mThread([this] { Run(); })
    {
        auto lock = mShared.Lock();
        mShared.AddObserver(this);
    }
    ~DialogResponder() override { StopAnswering(); }

    void SetScript(Script script)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mScript = std::move(script);
    }

    // Ends the answering thread; dialogs posted later are still recorded.
    // Call it before the shared record goes.
    void StopAnswering()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        if (mThread.joinable())
            mThread.join();
    }

    // Takes this responder off the record (no dialog may be posted meanwhile).
    void Detach()
    {
        auto lock = mShared.Lock();
        mShared.RemoveObserver(this);
    }

    std::vector<SeenDialog> Seen() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSeen;
    }
    size_t Count() const { return Seen().size(); }
    bool WaitForCount(size_t count, int timeoutMs = 5000) const
    {
        return ArvexTest::WaitUntil([&] { return Count() >= count; }, timeoutMs);
    }

    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        SeenDialog dialog;
        {
            auto lock = mShared.Lock();
            dialog.id = mShared.GetDialogId();
            dialog.type = mShared.type.GetValue();
            dialog.buttons = mShared.buttons.GetValue();
            dialog.text = mShared.text.GetValue();
            dialog.intValue = mShared.intValueA.GetValue();
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mSeen.push_back(dialog);
            mPending.push_back(dialog);
        }
        mWake.notify_all();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mWake.wait(lock, [this] { return mStop || !mPending.empty(); });
            if (mStop)
                return;
            const SeenDialog dialog = mPending.front();
            mPending.pop_front();
            const Script script = mScript;
            // The script may wait for the test: never under the lock.
            lock.unlock();
            const std::optional<Answer> answer = script(dialog);
            if (!answer) {
                lock.lock();
                continue;
            }
            if (answer->delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(answer->delayMs));
            mShared.Answer(dialog.id, [&](NCycleMessage& record) {
                record.responseId = answer->responseId;
                if (answer->values)
                    answer->values(record);
            });
            lock.lock();
        }
    }

    NCycleMessage& mShared;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    Script mScript;
    std::vector<SeenDialog> mSeen;
    std::deque<SeenDialog> mPending;
    bool mStop = false;
    std::thread mThread;
};

// The whole content of a file (empty when it cannot be read).
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cycle log as written so far.
inline std::string CycleLog()
{
    NLog::GetInstance()->WriteAll();
    std::ifstream in(NLog::GetInstance()->GetLogFileName(NLog::LOG_CYCLE));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace CycleTest
