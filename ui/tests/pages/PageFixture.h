#pragma once
// The pages' tests: the binding world of the binding tests, a stand-in for
// the bridge between the HMI and the cycle, and the cycle's side of a
// dialog (post, tell the page, wait for the answer as the cycle does).

#include "ui/tests/binding/BindingFixture.h"

#include "cycle/engine/NCycleMessage.h"
#include "ui/pages/common/NHmiCycleLink.h"

#include "Cycle_types.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The bridge between the HMI and the cycle, as far as the pages use it.
class FakeHmiCycleLink : public NHmiCycleLink {
public:
    FakeHmiCycleLink() { mCurrentPage.Init("home", "CurrentPage"); }

    NUtils::NStringParam* GetCurrentPageParam() override { return &mCurrentPage; }
    std::string GetCurrentPage() const override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCurrentPage.GetValue();
    }
    void SetCurrentPage(const std::string& pageId) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCurrentPage.SetValue(pageId);
        mSwitches.push_back(pageId);
    }
    std::map<std::string, int> GetScreenTable() const override
    {
        return {{"job", 1},        {"production", 1}, {"tool", 3}, {"calibration", 4}, {"diagnostic", 5},
                {"cleaning", 6},   {"home", 7},       {"cyclemessage", 8}};
    }
    bool MakeCycleControl(CycleControlParams* params, const std::string& prefix, const std::string& commandAddress,
                          bool noPauseSwitch, UxCycleControl* widget) override
    {
        if (!buildsCycleControl)
            return false;
        controlParams = params;
        controlPrefix = prefix;
        controlAddress = commandAddress;
        controlNoPauseSwitch = noPauseSwitch;
        UxString name;
        name.__set_value("cycle");
        name.__set_value_URI(prefix + "_ProcessName_Value");
        widget->__set_processName(name);
        return true;
    }
    void ReportPageError(const std::string& pageId, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mErrors.push_back(pageId + ": " + text);
    }

    std::vector<std::string> Switches() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSwitches;
    }
    std::vector<std::string> Errors() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mErrors;
    }

    bool buildsCycleControl = false;
    CycleControlParams* controlParams = nullptr;
    std::string controlPrefix;
    std::string controlAddress;
    bool controlNoPauseSwitch = false;

private:
    mutable std::mutex mMutex;
    NUtils::NStringParam mCurrentPage;
    std::vector<std::string> mSwitches;
    std::vector<std::string> mErrors;
};

// The cycle's side of one dialog on a thread of its own: posts it, tells the
// observers and waits in 100 ms steps while it has buttons (or shows a
// screen) and is not answered; then takes the answer.
class CycleSide {
public:
    CycleSide(NCycleMessage& shared, NCycleMessage& dialog) : mShared(shared), mDialog(dialog)
    {
        mThread = std::thread([this] {
            mId = mShared.Post(mDialog);
            mShared.NotifyPosted();
            mPosted = true;
            while (mShared.GetNumberOfObserver() > 0 && mShared.GetState() != NCycleMessage::STATE_ANSWERED &&
                   mShared.GetState() != NCycleMessage::STATE_CANCELLED &&
                   (mShared.HasButtons() || mShared.GetType() == NCycleMessage::MSG_TYPE_SHOW_SCREEN) && !mStop)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (mShared.GetState() == NCycleMessage::STATE_ANSWERED)
                mDialog.CopyResponseFrom(&mShared);
            mDone = true;
        });
    }
    ~CycleSide()
    {
        mStop = true;
        mThread.join();
    }
    bool WaitPosted() { return ArvexTest::WaitUntil([this] { return mPosted.load(); }, 5000); }
    bool WaitDone(int ms = 5000) { return ArvexTest::WaitUntil([this] { return mDone.load(); }, ms); }
    bool Done() const { return mDone.load(); }
    uint64_t Id() const { return mId; }

private:
    NCycleMessage& mShared;
    NCycleMessage& mDialog;
    std::atomic<bool> mPosted{false};
    std::atomic<bool> mDone{false};
    std::atomic<bool> mStop{false};
    std::atomic<uint64_t> mId{0};
    std::thread mThread;
};

// Compares a text with the golden file ARVEX_TEST_DATA/<name>; with
// ARVEX_UPDATE_GOLDEN=1 in the environment the file is written instead.
inline ::testing::AssertionResult MatchesGoldenText(const std::string& name, const std::string& text)
{
    const std::filesystem::path path = std::filesystem::path(ARVEX_TEST_DATA) / name;
    const char* update = std::getenv("ARVEX_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return ::testing::AssertionSuccess();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ::testing::AssertionFailure() << "no golden file " << path;
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (golden == text)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < golden.size() && at < text.size() && golden[at] == text[at])
        ++at;
    return ::testing::AssertionFailure() << "differs from " << path << " at byte " << at << ":\n  golden: "
                                         << golden.substr(at, 80) << "\n  actual: " << text.substr(at, 80);
}

// What the outbound broker sent for one address, last value first found from the end.
inline std::optional<std::string> LastSent(const Sent& sent, const std::string& address)
{
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
        if (it->first == address)
            return it->second;
    return std::nullopt;
}

namespace PageTest {

// What the HMI server reads of a published structure.
template <class T>
T RoundTrip(const T& value)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    value.write(&protocol);
    T read;
    read.read(&protocol);
    return read;
}

// The command lines a page has the runner run to restart the machine.
inline const std::vector<std::string> kSync = {"/usr/bin/sync"};
inline const std::vector<std::string> kReboot = {"systemctl", "reboot"};

} // namespace PageTest
