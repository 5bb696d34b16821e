// The barcode reader: finding the scanner through the captured output of
// "ls" and "udevadm", turning recorded key-event streams (fed through a pipe
// that stands in for the device) into barcodes, and its reactions to stop,
// force-init, failing reads and a changed set of input devices.

#include "machine/barcode/NBarcodeReader.h"

#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

using ArvexTest::WaitUntil;
using namespace std::chrono_literals;

namespace {

// Reads a recorded command output byte for byte. A file that cannot be opened gives an empty
// string, not an error.
std::string CapturedScan(const std::string& name)
{
    std::ifstream in(std::string(ARVEX_TEST_DATA) + "/barcode/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the test knows of the devices the reader opened.
struct DeviceLog {
    // Guards all the fields below. The reader's thread fills them while the test reads them, so
    // the test takes the lock too.
    std::mutex lock;
    // Attempts to open, including those that were made to fail.
    std::vector<std::string> opened;
    // The arguments of the Grab calls in order: true takes the device, false lets it go.
    std::vector<bool> grabs;
    int closed = 0;
    int taken = 0; // grabs that worked
    int reads = 0;
    // The running number of reads at the moment a device was destroyed, one value per device.
    std::vector<int> readsAtClose;
    std::vector<std::chrono::steady_clock::time_point> readTimes;
    int writer = -1; // the test's end of the current pipe
};

// A pipe standing in for an input device; the test writes recorded events into it.
class PipeDevice : public NInputDevice {
public:
    PipeDevice(int fd, std::shared_ptr<DeviceLog> log, bool grabWorks)
        : NInputDevice(fd), mLog(std::move(log)), mGrabWorks(grabWorks)
    {
    }
    // Destroying the device is what the tests count as closing it.
    ~PipeDevice() override
    {
        std::lock_guard<std::mutex> guard(mLog->lock);
        ++mLog->closed;
        mLog->readsAtClose.push_back(mLog->reads);
    }
    bool Grab(bool exclusive) override
    {
        std::lock_guard<std::mutex> guard(mLog->lock);
        // Noted before the outcome, so a refused grab appears here too and only taken tells the
        // two apart.
        mLog->grabs.push_back(exclusive);
        if (exclusive && mGrabWorks)
            ++mLog->taken;
        return mGrabWorks;
    }

private:
    std::shared_ptr<DeviceLog> mLog;
    bool mGrabWorks;
};

// A device whose every read fails, as a scanner pulled out does.
class FailingDevice : public PipeDevice {
public:
    using PipeDevice::PipeDevice;
    // Never touches the pipe. The time of the call is kept so that a test can measure the pauses
    // between reads.
    ReadResult Read(NInputEvent&, int, int) override
    {
        std::lock_guard<std::mutex> guard(mLog2->lock);
        ++mLog2->reads;
        mLog2->readTimes.push_back(std::chrono::steady_clock::now());
        return ReadResult::FAILED;
    }
    // The base class keeps its own pointer private, so the opener sets this one before it hands
    // the device out.
    std::shared_ptr<DeviceLog> mLog2;
};

class FakeOpener : public NInputDeviceOpener {
public:
    // Notes the attempt, then fails as often as failOpens says, and otherwise gives out the read
    // end of a new pipe. A refused open creates no pipe and leaves the current writer alone.
    std::unique_ptr<NInputDevice> Open(const std::string& path) override
    {
        std::lock_guard<std::mutex> guard(log->lock);
        log->opened.push_back(path);
        if (failOpens > 0) {
            --failOpens;
            return nullptr;
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return nullptr;
        // The test keeps one write end at a time; that of the former device is closed once a new
        // pipe exists.
        if (log->writer >= 0)
            ::close(log->writer);
        log->writer = fds[1];
        if (failingReads) {
            auto device = std::make_unique<FailingDevice>(fds[0], log, true);
            device->mLog2 = log;
            return device;
        }
        return std::make_unique<PipeDevice>(fds[0], log, grabWorks);
    }

    std::shared_ptr<DeviceLog> log = std::make_shared<DeviceLog>();
    // Set by the test while the reader's thread may be running, hence the atomics.
    std::atomic<int> failOpens{0};
    std::atomic<bool> grabWorks{true};
    std::atomic<bool> failingReads{false};
};

// The keys a test types, by character (the kernel's codes, written out here
// apart from the reader's own table).
const std::map<char, uint16_t> kKeys = {
    {'1', 2},  {'2', 3},  {'3', 4},  {'4', 5},  {'5', 6},  {'6', 7},  {'7', 8},  {'8', 9},  {'9', 10}, {'0', 11},
    {'q', 16}, {'w', 17}, {'e', 18}, {'r', 19}, {'t', 20}, {'y', 21}, {'u', 22}, {'i', 23}, {'o', 24}, {'p', 25},
    {'a', 30}, {'s', 31}, {'d', 32}, {'f', 33}, {'g', 34}, {'h', 35}, {'j', 36}, {'k', 37}, {'l', 38}, {'z', 44},
    {'x', 45}, {'c', 46}, {'v', 47}, {'b', 48}, {'n', 49}, {'m', 50}, {'-', 12}, {'=', 13}, {'.', 52}, {'/', 53},
};
// Ctrl, Shift and Enter in the same kernel numbering; they are apart because they stand for no
// character.
constexpr uint16_t kCtrl = 29, kShift = 42, kEnter = 28;

// The records a keyboard-like scanner sends: a scan code, the key and a
// report end for every press and every release.
class Stream {
public:
    // The arguments of Record are type, code and value: type 4 carries the scan code, type 1 a key
    // with value 1 for down, and three zeros end the report.
    Stream& Press(uint16_t code)
    {
        mBytes += NInputDevice::Record(4, 4, 0x70000 + code) + NInputDevice::Record(1, code, 1) +
                  NInputDevice::Record(0, 0, 0);
        return *this;
    }
    // A release carries no scan code here, just the key with value 0 and the report end.
    Stream& Release(uint16_t code)
    {
        mBytes += NInputDevice::Record(1, code, 0) + NInputDevice::Record(0, 0, 0);
        return *this;
    }
    Stream& Key(uint16_t code) { return Press(code).Release(code); }
    // Upper-case letters as Shift and the letter.
    Stream& Type(const std::string& text)
    {
        for (char c : text) {
            const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
            // at() throws for a character that is not in the table, such as a space, so a test
            // cannot send a wrong key unnoticed.
            const uint16_t code = kKeys.at(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            if (upper)
                Press(kShift);
            Key(code);
            if (upper)
                Release(kShift);
        }
        return *this;
    }
    // Ctrl+Shift+B, as 48 is the B key in the table above. It marks the start of a framed scan.
    Stream& Start() { return Press(kCtrl).Press(kShift).Key(48).Release(kShift).Release(kCtrl); }
    // Ctrl+Shift+C, with 46 as the C key, marks the end.
    Stream& End() { return Press(kCtrl).Press(kShift).Key(46).Release(kShift).Release(kCtrl); }
    Stream& Enter() { return Key(kEnter); }
    // Value 2 is the kernel's auto-repeat of a key held down. No report end follows here.
    Stream& Repeat(uint16_t code) { mBytes += NInputDevice::Record(1, code, 2); return *this; }
    const std::string& Bytes() const { return mBytes; }

private:
    std::string mBytes;
};

// Every barcode the reader hands on, with whether the value changed.
class BarcodeWatch : public NUtils::NObserver {
public:
    // Runs on the thread that changes the parameter, which is the reader's own, so the lists are
    // guarded.
    void UpdateObserver(NUtils::NObservable* source, void* argument) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // The casts are unchecked: this watch may be added to string parameters only.
        auto* param = static_cast<NUtils::NStringParam*>(static_cast<NUtils::NParam*>(source));
        barcodes.push_back(param->GetValue());
        // A non-null argument marks a barcode equal to the one before.
        repeats.push_back(argument != nullptr);
    }
    // Returns a copy made under the lock, so the test can look at it while more barcodes arrive.
    std::vector<std::string> Barcodes()
    {
        std::lock_guard<std::mutex> guard(lock);
        return barcodes;
    }
    std::vector<bool> Repeats()
    {
        std::lock_guard<std::mutex> guard(lock);
        return repeats;
    }

private:
    std::mutex lock;
    std::vector<std::string> barcodes;
    std::vector<bool> repeats;
};

class FlagWatch : public NUtils::NObserver {
public:
    void UpdateObserver(NUtils::NObservable* source, void*) override
    {
        // The value is stored before the count goes up, so a test that sees the new count also
        // sees the new value.
        value = static_cast<NUtils::NBoolParam*>(static_cast<NUtils::NParam*>(source))->GetValue();
        ++changes;
    }
    std::atomic<bool> value{false};
    std::atomic<int> changes{0};
};

class BarcodeReaderTest : public testing::Test {
protected:
    BarcodeReaderTest()
    {
        // A few milliseconds each, so that searches, retries and pauses pass quickly. Tests that
        // measure a pause set their own before Start().
        mTiming.mScanPeriodMs = 5;
        mTiming.mRescanWaitMs = 5;
        mTiming.mNoDataSleepMs = 5;
        mTiming.mPollMs = 10;
        // Must be in place before a reader is created, since the reader finds its devices through
        // these commands.
        mRunner->SetHandler([this](const std::vector<std::string>& argv) { return Answer(argv); });
    }
    ~BarcodeReaderTest() override
    {
        // The reader goes first: its thread uses the opener, the clock and the observers. After
        // that nobody replaces the writer any more and it can be closed.
        mReader.reset();
        if (mOpener->log->writer >= 0)
            ::close(mOpener->log->writer);
    }

    // Plays both programs. The listing comes from mListing, and the device numbered mScannerAt
    // describes itself as the scanner while the others look like a keyboard. Any other command
    // fails with -1.
    NUtils::NCommandResult Answer(const std::vector<std::string>& argv)
    {
        NUtils::NCommandResult result;
        result.mExitCode = 0;
        if (argv == std::vector<std::string>{"ls", "-l", "/dev/input"}) {
            result.mOutput = mListing;
        } else if (argv.size() == 4 && argv[0] == "udevadm" && argv[1] == "info" && argv[2] == "-a") {
            result.mOutput = argv[3] == "/dev/input/event" + std::to_string(mScannerAt.load())
                                 ? CapturedScan("udevadm_scanner.txt")
                                 : CapturedScan("udevadm_keyboard.txt");
        } else {
            result.mExitCode = -1;
        }
        return result;
    }

    // The observers are added before Resume() starts the work, so that they miss no change. The
    // last argument is the reader's clock, which a test moves on through mTicks.
    void Start()
    {
        mReader = std::make_unique<NBarcodeReader>("A", mOpener, mTiming, [this] { return mTicks.load(); });
        mReader->GetBarcode().AddObserver(&mBarcodes);
        mReader->GetHasReader().AddObserver(&mHasReader);
        mReader->Resume();
    }

    // Waits until opens and Grab calls have both reached the given number and the has-reader flag
    // is up. Failed opens count as opens, and letting a device go counts as a Grab call.
    bool WaitOpened(size_t times = 1)
    {
        return WaitUntil([&] {
            std::lock_guard<std::mutex> guard(mOpener->log->lock);
            return mOpener->log->opened.size() >= times && mOpener->log->grabs.size() >= times && mHasReader.value;
        });
    }

    void Send(const std::string& bytes)
    {
        // The descriptor is copied under the lock but written to without it. A long stream can
        // fill the pipe and block the write until the reader drains it, and the reader may need
        // the same lock to grab or close a device.
        int fd = -1;
        {
            std::lock_guard<std::mutex> guard(mOpener->log->lock);
            fd = mOpener->log->writer;
        }
        ASSERT_GE(fd, 0);
        size_t done = 0;
        // A write may take only part of the bytes, so the rest is sent in further rounds.
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<size_t>(n);
        }
    }

    // Counts the commands run so far by program name; the tests use it to see whether a search
    // took place.
    size_t Calls(const std::string& program) const
    {
        size_t n = 0;
        for (const auto& call : mRunner->Calls())
            if (!call.empty() && call[0] == program)
                ++n;
        return n;
    }

    std::shared_ptr<NUtils::NFakeCommandRunner> mRunner = std::make_shared<NUtils::NFakeCommandRunner>();
    NUtils::NScopedCommandRunner mScoped{mRunner};
    std::shared_ptr<FakeOpener> mOpener = std::make_shared<FakeOpener>();
    NBarcodeReader::Timing mTiming;
    // Stands still unless a test adds to it, so checks that depend on time happen when the test
    // wants them.
    std::atomic<uint64_t> mTicks{1000};
    std::string mListing = CapturedScan("ls_dev_input.txt");
    // Matches the recorded listing, in which five event devices are counted. Atomic, as the
    // reader's thread asks for it.
    std::atomic<int> mScannerAt{3};
    BarcodeWatch mBarcodes;
    FlagWatch mHasReader;
    // Declared last so that it is destroyed before the members its thread uses.
    std::unique_ptr<NBarcodeReader> mReader;
};

TEST(NBarcodeReaderKeys, DigitsAndLettersMapToTheirCharactersAndNothingElseDoes)
{
    std::string mapped;
    for (int code = 0; code < 256; ++code) {
        // '?' is the answer for a key without a character, and the two functions must agree on it
        // for every code.
        EXPECT_EQ(NBarcodeReader::IsValidKey(code), NBarcodeReader::GetAsciiForKey(code) != '?') << code;
        if (NBarcodeReader::IsValidKey(code))
            mapped += NBarcodeReader::GetAsciiForKey(code);
    }
    std::sort(mapped.begin(), mapped.end());
    // An exact match also shows that no two keys share a character, as one would then appear
    // twice.
    EXPECT_EQ(mapped, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (const auto& [character, code] : kKeys)
        if (std::isalnum(static_cast<unsigned char>(character))) {
            // The reader gives upper case whether or not Shift was held.
            EXPECT_EQ(NBarcodeReader::GetAsciiForKey(code), std::toupper(static_cast<unsigned char>(character)))
                << character;
        }
    // Modifiers, Enter and the punctuation keys of the table are among the codes without a
    // character.
    for (int code : std::initializer_list<int>{0, 1, 12, 13, kCtrl, kShift, kEnter, 52, 53, 57, 255})
        EXPECT_EQ(NBarcodeReader::GetAsciiForKey(code), '?') << code;
}

TEST_F(BarcodeReaderTest, IsAPartWithItsStatusesAndTheForceInitCommand)
{
    Start();
    EXPECT_EQ(mReader->GetUID(), "BARCODE_READER");
    EXPECT_EQ(mReader->GetRevision(), "A");
    // The qualified call picks the name of the thread base class.
    EXPECT_EQ(mReader->NThreadNew::GetName(), "BarcodeReaderThread");
    EXPECT_EQ(mReader->GetEnglishName(), "Barcode reader");
    std::vector<std::string> statuses;
    for (const NPartStatus* status : mReader->GetListOfStatus())
        statuses.push_back(status->GetName().GetKey());
    EXPECT_EQ(statuses, (std::vector<std::string>{"REVISION", "STX", "ETX", "BARCODE_STR", "HAS_READER"}));
    // The status points at the reader's own parameter, not at a copy.
    EXPECT_EQ(mReader->GetListOfStatus()[0]->Get(), &mReader->GetRevisionParam());
    EXPECT_FALSE(mReader->GetHasReader().IsEnabled());
    // An ASSERT, because the next lines use the first element.
    ASSERT_EQ(mReader->GetListOfCommands().size(), 1u);
    EXPECT_EQ(mReader->GetListOfCommands()[0], mReader->GetForceInitCommand());
    EXPECT_EQ(mReader->GetForceInitCommand()->GetName().GetKey(), "COMMAND_FORCEINIT");
    EXPECT_EQ(mReader->GetForceInitCommand()->GetParentPartName(), "NBarcodeReader");
}

TEST_F(BarcodeReaderTest, FindsTheScannerByItsExactNameAmongTheEventDevices)
{
    Start();
    ASSERT_TRUE(WaitOpened());
    {
        std::lock_guard<std::mutex> guard(mOpener->log->lock);
        // One open, and of the scanner alone: the keyboards before it are asked about but never
        // opened or grabbed.
        EXPECT_EQ(mOpener->log->opened, (std::vector<std::string>{"/dev/input/event3"}));
        EXPECT_EQ(mOpener->log->grabs, (std::vector<bool>{true}));
    }
    // Devices 0 to 3 asked, then no more; mice and folders are no event devices.
    std::vector<std::string> asked;
    for (const auto& call : mRunner->Calls())
        if (call[0] == "udevadm")
            asked.push_back(call[3]);
    EXPECT_EQ(asked, (std::vector<std::string>{"/dev/input/event0", "/dev/input/event1", "/dev/input/event2",
                                               "/dev/input/event3"}));
    // Five devices are listed, though the search stopped at the fourth.
    EXPECT_EQ(mReader->GetNumEvents(), 5);
}

TEST_F(BarcodeReaderTest, WithoutAScannerItLooksAgainLaterOrAtOnceOnForceInit)
{
    // The listing has no device 9, so none of the five matches.
    mScannerAt = 9;
    mTiming.mRescanWaitMs = 60000; // 30 min between searches
    Start();
    ASSERT_TRUE(WaitUntil([&] { return Calls("udevadm") >= 5; }));
    // With the short pause of the fixture further searches would fall into this time; with the
    // long one the counts must stay where they are.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Calls("ls"), 1u);
    EXPECT_EQ(Calls("udevadm"), 5u);

    // The scanner is plugged in; Force Init ends the waiting at once.
    mScannerAt = 4;
    const auto asked = std::chrono::steady_clock::now();
    // The command has to wake the reader from its pause, not just leave a note for the next
    // search.
    mReader->GetForceInitCommand()->Do(true);
    ASSERT_TRUE(WaitOpened());
    // Not after the minute's pause it was in (only that takes half of it).
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 30s);
    // One more listing: the forced search found the scanner at the first try.
    EXPECT_EQ(Calls("ls"), 2u);
    std::lock_guard<std::mutex> guard(mOpener->log->lock);
    EXPECT_EQ(mOpener->log->opened, (std::vector<std::string>{"/dev/input/event4"}));
}

TEST_F(BarcodeReaderTest, NoDevicesOrNoListingMeanNoScanner)
{
    struct Case {
        const char* what;
        std::string listing;
        int count;
    };
    // In the last row "event" and "eventX" have no number and do not count. "event12" with a
    // carriage return and "event7" with trailing blanks do, which makes 2.
    const Case cases[] = {
        {"empty", "", 0},
        {"no event devices", "total 0\ncrw-rw---- 1 root input 13, 63 Mar  7 09:05 mice\n", 0},
        {"odd names", "c 1 2 event\nc 1 2 eventX\nc 1 2 event12\r\nc 1 2 event7  \n", 2},
    };
    for (const Case& c : cases) {
        mListing = c.listing;
        // Never resumed; the search functions are called directly on the test's thread.
        NBarcodeReader reader("A", mOpener, mTiming);
        EXPECT_EQ(reader.GetNumEvents(), c.count) << c.what;
    }
    // A result left at its defaults must read as no devices and no scanner.
    mRunner->SetHandler([](const std::vector<std::string>&) { return NUtils::NCommandResult{}; });
    NBarcodeReader reader("A", mOpener, mTiming);
    EXPECT_EQ(reader.GetNumEvents(), 0);
    EXPECT_FALSE(reader.IsKeyenceScanner(0));
    // The runner itself throws. Both calls have to catch that and give the same answers as for an
    // empty result.
    mRunner->SetHandler([](const std::vector<std::string>&) -> NUtils::NCommandResult {
        throw std::runtime_error("cannot start");
    });
    EXPECT_EQ(reader.GetNumEvents(), 0);
    EXPECT_FALSE(reader.IsKeyenceScanner(0));

    // With no device at all the reader keeps looking, every scan period.
    mRunner->SetHandler([](const std::vector<std::string>&) { return NUtils::NCommandResult{0, ""}; });
    // The runner keeps all the calls made above, so the reader's own are counted from here.
    const size_t listings = Calls("ls");
    const size_t asked = Calls("udevadm");
    Start();
    EXPECT_TRUE(WaitUntil([&] { return Calls("ls") >= listings + 5; }));
    // With no device in the listing there is nothing to ask udevadm about.
    EXPECT_EQ(Calls("udevadm"), asked);
}

TEST_F(BarcodeReaderTest, RecordedScansBecomeBarcodes)
{
    Start();
    ASSERT_TRUE(WaitOpened());
    struct Case {
        const char* what;
        Stream stream;
        std::vector<std::string> barcodes;
    };
    std::vector<Case> cases;
    // Framed by start and end, the text is taken without Enter.
    cases.push_back({"framed", Stream().Start().Type("AB12").End(), {"AB12"}});
    cases.push_back({"ended by Enter", Stream().Type("X9Z").Enter(), {"X9Z"}});
    cases.push_back({"a lone Enter does nothing", Stream().Enter().Type("Q1").Enter(), {"Q1"}});
    // Small letters come out in upper case and the four punctuation keys vanish: "ab-c.d/e=f"
    // gives ABCDEF.
    cases.push_back({"lower case and punctuation", Stream().Type("ab-c.d/e=f").Enter(), {"ABCDEF"}});
    cases.push_back({"keys held down repeat nothing", Stream().Type("W").Repeat(17).Repeat(17).Enter(), {"W"}});
    // A start mark drops what was typed before it, here 77.
    cases.push_back({"noise before the start", Stream().Type("77").Start().Type("Y5").End(), {"Y5"}});
    // One write carries both scans; the first ends with its mark and the second with Enter.
    cases.push_back({"two scans in one burst", Stream().Start().Type("M1").End().Type("N2").Enter(), {"M1", "N2"}});
    // Barcodes of the earlier cases. All cases go through one reader, so each one also shows that
    // the case before left nothing behind.
    size_t seen = 0;
    for (const Case& c : cases) {
        Send(c.stream.Bytes());
        const size_t expected = seen + c.barcodes.size();
        ASSERT_TRUE(WaitUntil([&] { return mBarcodes.Barcodes().size() >= expected; })) << c.what;
        // Nothing more arrives for this case.
        std::this_thread::sleep_for(20ms);
        const std::vector<std::string> all = mBarcodes.Barcodes();
        // Catches a surplus barcode, which waiting for "at least" would let pass.
        ASSERT_EQ(all.size(), expected) << c.what;
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(seen), all.end()), c.barcodes) << c.what;
        seen = expected;
    }
    // Both flags are down again once a scan is finished.
    EXPECT_FALSE(mReader->GetStartFlag().GetValue());
    EXPECT_FALSE(mReader->GetEndFlag().GetValue());
}

TEST_F(BarcodeReaderTest, TheSameBarcodeTwiceIsHandedOnTwice)
{
    Start();
    ASSERT_TRUE(WaitOpened());
    Send(Stream().Start().Type("JOB42").End().Start().Type("JOB42").End().Bytes());
    ASSERT_TRUE(WaitUntil([&] { return mBarcodes.Barcodes().size() >= 2; }));
    EXPECT_EQ(mBarcodes.Barcodes(), (std::vector<std::string>{"JOB42", "JOB42"}));
    // Observers are told both times. The second call carries an argument because the value stayed
    // the same.
    EXPECT_EQ(mBarcodes.Repeats(), (std::vector<bool>{false, true}));
}

TEST_F(BarcodeReaderTest, LongScansAreCutAndEndlessOnesThrownAway)
{
    Start();
    ASSERT_TRUE(WaitOpened());
    // More than 1023 characters: the first 1023 stay.
    std::string text;
    for (int i = 0; i < 1100; ++i)
        text += static_cast<char>('0' + i % 10);
    Send(Stream().Start().Type(text).End().Bytes());
    ASSERT_TRUE(WaitUntil([&] { return mBarcodes.Barcodes().size() >= 1; }));
    // Of the 1100 digits the last 77 are dropped, and the barcode is still handed on.
    EXPECT_EQ(mBarcodes.Barcodes()[0], text.substr(0, NBarcodeReader::kMaxText));

    // A start without end that fills the code buffer: the next event throws
    // everything away, and a key press that is that event starts afresh.
    std::string presses = Stream().Start().Bytes();
    // Presses of the A key without releases, as many as the buffer holds.
    for (size_t i = 0; i < NBarcodeReader::kMaxCodes; ++i)
        presses += NInputDevice::Record(1, 30, 1);
    // The B press finds the buffer full: the start mark and the A presses go, and B becomes the
    // first key of a new scan. Enter then ends it, so the barcode is "B" alone.
    presses += NInputDevice::Record(1, 48, 1) + NInputDevice::Record(1, kEnter, 1);
    Send(presses);
    ASSERT_TRUE(WaitUntil([&] { return mBarcodes.Barcodes().size() >= 2; }));
    EXPECT_EQ(mBarcodes.Barcodes()[1], "B");
}

TEST_F(BarcodeReaderTest, AScanWithoutItsEndIsTakenWhenTheStreamRunsDry)
{
    Start();
    ASSERT_TRUE(WaitOpened());
    Send(Stream().Start().Type("K7").Bytes());
    // Long enough for the reader to take in all the keys, so the missing end is what holds the
    // barcode back.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(mBarcodes.Barcodes().empty()); // still waiting for the end
    {
        // This is the only write end, so closing it makes the reader see the end of the stream
        // after the last key.
        std::lock_guard<std::mutex> guard(mOpener->log->lock);
        ::close(mOpener->log->writer);
        // Keeps the opener and the fixture from closing the same number again, which might belong
        // to another file by then.
        mOpener->log->writer = -1;
    }
    ASSERT_TRUE(WaitUntil([&] { return !mBarcodes.Barcodes().empty(); }));
    EXPECT_EQ(mBarcodes.Barcodes(), (std::vector<std::string>{"K7"}));
}

TEST_F(BarcodeReaderTest, ForceInitClosesAnIdleScannerAtOnceAndFindsItAgain)
{
    Start();
    ASSERT_TRUE(WaitOpened());
    // Taken after the scanner was found, so the difference below covers just the loss and the new
    // find.
    const int changes = mHasReader.changes;
    const auto asked = std::chrono::steady_clock::now();
    mReader->GetForceInitCommand()->Do(true); // returns without waiting for the reader
    // A hang guard: a reader that waited for a key would never let go.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
    // No key is pressed: the scanner is let go and closed all the same.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(mOpener->log->lock);
        return mOpener->log->closed >= 1;
    }, 10000));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
    ASSERT_TRUE(WaitOpened(2));
    // Down when the scanner is let go and up when it is found again.
    EXPECT_GE(mHasReader.changes - changes, 2);
    std::lock_guard<std::mutex> guard(mOpener->log->lock);
    // Taken, let go, taken again: the exclusive hold is given back before the device closes.
    EXPECT_EQ(mOpener->log->grabs, (std::vector<bool>{true, false, true}));
}

TEST_F(BarcodeReaderTest, StoppingDoesNotWaitForTheNextKey)
{
    Start();
    ASSERT_TRUE(WaitOpened());
    const auto asked = std::chrono::steady_clock::now();
    // Destroying the reader stops its thread, which is waiting on an idle pipe at this moment.
    mReader.reset();
    // A hang guard: no key ever comes.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
    std::lock_guard<std::mutex> guard(mOpener->log->lock);
    EXPECT_EQ(mOpener->log->closed, 1);
    // Stopping gives the exclusive hold back as well.
    EXPECT_EQ(mOpener->log->grabs, (std::vector<bool>{true, false}));
}

TEST_F(BarcodeReaderTest, FailingReadsBackOffAndTheDeviceIsGivenUp)
{
    mOpener->failingReads = true;
    // The pause starts at 10 ms and doubles up to 40 ms; six failures in a row end the attempts.
    mTiming.mNoDataSleepMs = 10;
    mTiming.mMaxFailedReadPauseMs = 40;
    mTiming.mMaxFailedReads = 6;
    mTiming.mRescanWaitMs = 1000;
    Start();
    // Six failing reads, then the device is closed and looked for again.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(mOpener->log->lock);
        return mOpener->log->closed >= 1;
    }));
    std::vector<std::chrono::steady_clock::time_point> times;
    {
        std::lock_guard<std::mutex> guard(mOpener->log->lock);
        times = mOpener->log->readTimes;
        // The read count runs on over all devices, so the first entry is the one that belongs to
        // the first device.
        EXPECT_EQ(mOpener->log->readsAtClose.front(), 6);
        // Just the first two calls are compared, since the next device may have been grabbed
        // already.
        EXPECT_EQ(std::vector<bool>(mOpener->log->grabs.begin(), mOpener->log->grabs.begin() + 2),
                  (std::vector<bool>{true, false}));
    }
    // Drops reads of a later device, whose distance to the sixth read is a different pause.
    times.resize(std::min<size_t>(times.size(), 6));
    ASSERT_EQ(times.size(), 6u);
    // Pauses of 10, 20, 40, 40 and 40 ms between the reads.
    const long expected[] = {10, 20, 40, 40, 40};
    // Five gaps between six reads. The bound is a lower one, as a loaded machine may stretch a
    // pause, and 1 ms is allowed for rounding down.
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count(),
                  expected[i - 1] - 1)
            << i;
    ASSERT_TRUE(WaitOpened(2));
    // Giving up leads to a full search with a new listing, not just to another open of the same
    // path.
    EXPECT_GE(Calls("ls"), 2u);
}

TEST_F(BarcodeReaderTest, AChangedSetOfDevicesIsNoticedAtTheNextNonKeyEventAfterTheCheckTime)
{
    Start();
    ASSERT_TRUE(WaitOpened());
    // The baseline includes the listing that found the scanner.
    const size_t listings = Calls("ls");
    // Before the check time nothing is looked at.
    Send(Stream().Type("A").Bytes());
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(Calls("ls"), listings);

    // Moves the reader's clock past the check time without any waiting.
    mTicks += 60001;
    mListing = "c 1 2 event0\nc 1 2 event1\n"; // a device less
    mScannerAt = 1;
    // Key events alone do not look; the report end after the key does.
    Send(NInputDevice::Record(1, 30, 1));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(Calls("ls"), listings);
    // Now the reader lists the devices, finds two where there were five, and searches again from
    // the start.
    Send(NInputDevice::Record(0, 0, 0));
    ASSERT_TRUE(WaitOpened(2));
    std::lock_guard<std::mutex> guard(mOpener->log->lock);
    EXPECT_EQ(mOpener->log->opened.back(), "/dev/input/event1");
    // The old device was closed once, and the new one is still open.
    EXPECT_EQ(mOpener->log->closed, 1);
}

TEST_F(BarcodeReaderTest, ADeviceThatCannotBeOpenedOrTakenIsTriedAgain)
{
    // The first two opens fail, and after them the grabs are refused, so both kinds of retry are
    // passed through in turn.
    mOpener->failOpens = 2;
    mOpener->grabWorks = false;
    Start();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(mOpener->log->lock);
        return mOpener->log->grabs.size() >= 2;
    }));
    // The flag tells that a scanner was found, even while it cannot be grabbed.
    EXPECT_TRUE(mHasReader.value.load());
    // A device copies this setting when it is opened, so success below means that the reader
    // opened a new one for its next try.
    mOpener->grabWorks = true;
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(mOpener->log->lock);
        return mOpener->log->taken == 1;
    }));
    // Retries go to the path already known.
    EXPECT_EQ(Calls("ls"), 1u); // the scanner was not looked for again
    // Goes into the pipe of the latest device, the one whose grab worked.
    Send(Stream().Type("OK").Enter().Bytes());
    ASSERT_TRUE(WaitUntil([&] { return !mBarcodes.Barcodes().empty(); }));
    EXPECT_EQ(mBarcodes.Barcodes()[0], "OK");
}

} // namespace
