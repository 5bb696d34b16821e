/*
 * Finds the scanner among the event devices, grabs it and turns its key presses into published
 * barcodes. Execute is the thread's loop: Search looks for the scanner, OpenDevice opens and grabs
 * it, and ReadDevice keeps reading until a stop, a force-init, repeated failures or a changed
 * device count sends control back. While reading, TakeCode collects key codes, FindSequences sets
 * the start and end flags, and CompleteBarcode publishes the text once both are set. Requests from
 * other threads arrive as flags, and Wake ends a running pause or poll so that they are noticed
 * early.
 */
#include "machine/barcode/NBarcodeReader.h"

#include "nutils/system/NCommandRunner.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace NUtils;

namespace {

constexpr uint16_t kKeyEvent = 1;
// Releases carry 0 and the kernel's auto-repeats 2, so comparing with this value takes a key once
// per press, however long it is held.
constexpr int32_t kPressed = 1;
constexpr uint16_t kLeftCtrl = 29;
constexpr uint16_t kLeftShift = 42;
constexpr uint16_t kKeyB = 48;
constexpr uint16_t kKeyC = 46;
constexpr uint16_t kEnter = 28;

struct KeyChar {
    int code;
    char character;
};

// The kernel's key codes of the digit and letter keys.
constexpr KeyChar kKeyMap[] = {
    {11, '0'}, {2, '1'},  {3, '2'},  {4, '3'},  {5, '4'},  {6, '5'},  {7, '6'},  {8, '7'},  {9, '8'},
    {10, '9'}, {30, 'A'}, {48, 'B'}, {46, 'C'}, {32, 'D'}, {18, 'E'}, {33, 'F'}, {34, 'G'}, {35, 'H'},
    {23, 'I'}, {36, 'J'}, {37, 'K'}, {38, 'L'}, {50, 'M'}, {49, 'N'}, {24, 'O'}, {25, 'P'}, {16, 'Q'},
    {19, 'R'}, {31, 'S'}, {20, 'T'}, {22, 'U'}, {47, 'V'}, {17, 'W'}, {45, 'X'}, {21, 'Y'}, {44, 'Z'},
};

const char* const kCleanup = "\n\nCleanup Previous Barcode ScannerDone\n\n";

// Whether a line of "ls -l" names an event device ("event" and digits as its last field).
bool IsEventDeviceLine(const std::string& line)
{
    size_t end = line.find_last_not_of(" \t\r");
    if (end == std::string::npos)
        return false;
    const size_t start = line.find_last_of(" \t", end);
    // With no blank in the line start is npos, and end - start wraps round to end + 1, which is
    // exactly the length of the name.
    const std::string name = line.substr(start == std::string::npos ? 0 : start + 1, end - start);
    if (name.compare(0, 5, "event") != 0 || name.size() == 5)
        return false;
    return std::all_of(name.begin() + 5, name.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

void NBarcodeReader_Language::DefineText()
{
    SetText("TITLE", "Barcode reader");
    SetText("REVISION", "Rev.");
    SetText("STX", "Start Of Barcode received");
    SetText("ETX", "End Of Barcode received");
    SetText("KEYBOARD_STR", "Keyboard string:");
    SetText("BARCODE_STR", "Barcode string:");
    SetText("BARCODE_FILTER", "Barcode filter:");
    SetText("HAS_READER", "Connected To Reader");
    SetText("COMMAND_FORCEINIT", "Force Init");
    SetText("ERR_UNABLE_TO_STOP", "Unable to look for the barcode scanner again.");
    SetText("ERR_TIMEOUT_STOPPING", "Timeout while asking the barcode reader to look for its scanner again.");
}

// ---------------------------------------------------------------- force init

NBarcodeReader::NCommandForceInit::NCommandForceInit(NBarcodeReader& reader)
    : NPartCommand(reader.GetStringID("COMMAND_FORCEINIT"), kUid), mReader(reader)
{
    AllowRedo(true);
    Update();
}

// Only leaves a request; closing the device and searching again happen on the reader's thread,
// which alone may touch mDevice.
void NBarcodeReader::NCommandForceInit::ExecuteCommand()
{
    mReader.RequestForceInit();
}

NWStringID NBarcodeReader::NCommandForceInit::GetDoError()
{
    return mReader.GetStringID("ERR_UNABLE_TO_STOP");
}

NWStringID NBarcodeReader::NCommandForceInit::GetTimeoutError()
{
    return mReader.GetStringID("ERR_TIMEOUT_STOPPING");
}

// ---------------------------------------------------------------- the reader

NBarcodeReader::NBarcodeReader(const std::string& revision)
    : NBarcodeReader(revision, std::make_shared<NInputDeviceOpener>(), Timing())
{
}

// NWLanguage has to stay the first base class: the title handed to NPart comes from GetStringID,
// which needs that base to be constructed already. A null opener or an empty tick source is
// replaced by the real one.
NBarcodeReader::NBarcodeReader(const std::string& revision, std::shared_ptr<NInputDeviceOpener> opener,
                               const Timing& timing, TickSource ticks)
    : NWLanguage(NBarcodeReader_Language().GetClassID()),
      NPart(kUid, GetStringID("TITLE"), revision, true),
      NThreadNew("BarcodeReaderThread"),
      mOpener(opener ? std::move(opener) : std::make_shared<NInputDeviceOpener>()),
      mTiming(timing),
      mTicks(ticks ? std::move(ticks) : TickSource([] { return NThread::GetTickMs(); }))
{
    mStart.Init(false, "StartOfBarcode");
    mEnd.Init(false, "EndOfBarcode");
    mHasReader.Init(false, "HasReader");
    mHasReader.SetEnabled(false);
    mBarcode.Init("", "Barcode");
    AddStatus(new NPartStatus(GetStringID("REVISION"), &GetRevisionParam()));
    AddStatus(new NPartStatus(GetStringID("STX"), &mStart));
    AddStatus(new NPartStatus(GetStringID("ETX"), &mEnd));
    AddStatus(new NPartStatus(GetStringID("BARCODE_STR"), &mBarcode));
    AddStatus(new NPartStatus(GetStringID("HAS_READER"), &mHasReader));
    mForceInitCommand = new NCommandForceInit(*this);
    AddCommand(mForceInitCommand, true);
    // Non-blocking at both ends: DrainWake reads until the pipe is empty, and Wake must not hang
    // on a full one. Without a pipe both ends stay -1, and a read then notices requests only when
    // its poll time runs out.
    if (::pipe2(mWakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        mWakePipe[0] = mWakePipe[1] = -1;
    mCodes.reserve(kMaxCodes);
}

NBarcodeReader::~NBarcodeReader()
{
    // The order matters: the stop request comes before the wake-up so that the thread sees it, and
    // the pipe is closed only after Join because the thread may still be polling it.
    NThreadNew::Stop();
    Wake();
    Join();
    for (int fd : mWakePipe)
        if (fd >= 0)
            ::close(fd);
}

void NBarcodeReader::Print(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

bool NBarcodeReader::IsValidKey(int code)
{
    return std::any_of(std::begin(kKeyMap), std::end(kKeyMap), [code](const KeyChar& k) { return k.code == code; });
}

char NBarcodeReader::GetAsciiForKey(int code)
{
    for (const KeyChar& key : kKeyMap)
        if (key.code == code)
            return key.character;
    return '?';
}

void NBarcodeReader::RequestForceInit()
{
    mForceInit = true;
    Wake();
}

void NBarcodeReader::Wake()
{
    {
        // Taking and dropping the lock closes a gap: Pause holds it from testing its flags until
        // it waits, so a notification can't fall between the two and be lost.
        std::lock_guard<std::mutex> lock(mPauseLock);
    }
    mPauseWake.notify_all();
    if (mWakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(mWakePipe[1], &byte, 1);
    }
}

void NBarcodeReader::DrainWake()
{
    char bytes[64];
    while (mWakePipe[0] >= 0 && ::read(mWakePipe[0], bytes, sizeof(bytes)) > 0) {
    }
}

bool NBarcodeReader::Pause(unsigned ms, bool forceInitEnds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(mPauseLock);
    // In steps of the poll period, so that a Stop() from outside is seen as well.
    while (!mStop && !(forceInitEnds && mForceInit)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        const auto step = std::min<std::chrono::steady_clock::duration>(
            deadline - now, std::chrono::milliseconds(std::max(1u, mTiming.mPollMs)));
        mPauseWake.wait_for(lock, step);
    }
    // A pause cut short by a force-init also returns true; the caller has to look at mForceInit
    // itself.
    return !mStop;
}

int NBarcodeReader::GetNumEvents()
{
    int count = 0;
    try {
        const NCommandResult result = NCommandRunner::Instance().Run({"ls", "-l", "/dev/input"});
        size_t start = 0;
        while (start < result.mOutput.size()) {
            size_t end = result.mOutput.find_first_of("\r\n", start);
            if (end == std::string::npos)
                end = result.mOutput.size();
            if (IsEventDeviceLine(result.mOutput.substr(start, end - start)))
                ++count;
            start = end + 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return count;
}

bool NBarcodeReader::IsKeyenceScanner(int index)
{
    try {
        const NCommandResult result =
            NCommandRunner::Instance().Run({"udevadm", "info", "-a", "/dev/input/event" + std::to_string(index)});
        // With -a udevadm also lists the parent devices, whose attributes appear as ATTRS; the
        // name belongs to the input device above the event node. The quotes on both sides demand
        // the whole name, not just a part of it.
        return result.mOutput.find(std::string("ATTRS{name}==\"") + kScannerName + "\"") != std::string::npos;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return false;
}

bool NBarcodeReader::Search()
{
    NLog::Log(&mLog, NLog::LOG_BLOCKLESS, NLog::LEVEL_SWD2, "Checking for barcode Reader");
    const int count = GetNumEvents();
    if (count == 0)
        return !mStop;
    const bool changed = count != mLastCount;
    if (changed)
        Print("Num input devices changed %d\n", count);
    for (int index = 0; index < count && !mHasReader.GetValue() && !mStop; ++index) {
        if (changed)
            Print("Checking device # for validity %d\n", index);
        if (IsKeyenceScanner(index)) {
            Print("Found keyence scanner \n");
            NLog::Log(&mLog, NLog::LOG_BLOCKLESS, NLog::LEVEL_SWD2, "Keyence Scanner is device %d", index);
            mHasReader.SetValue(true);
            mDeviceIndex = index;
        }
    }
    mLastCount = count;
    if (mHasReader.GetValue())
        return !mStop;
    // Devices but no scanner: with the default timing this waits 30 times 1 s before the next
    // pass. A force-init cuts it short, and its flag stays set here for CarryOutForceInit to
    // clear.
    for (unsigned wait = 0; wait < mTiming.mRescanWaits; ++wait) {
        if (mForceInit) {
            mLastCount = -1; // the next search prints its device lines again
            break;
        }
        if (!Pause(mTiming.mRescanWaitMs, true))
            return false;
    }
    return !mStop;
}

void NBarcodeReader::Release()
{
    if (!mDevice)
        return;
    mDevice->Grab(false);
    mDevice.reset();
}

// Runs between Search and OpenDevice, so a scanner found while a request was pending is dropped
// and searched for anew in the next pass.
void NBarcodeReader::CarryOutForceInit()
{
    if (mHasReader.GetValue()) {
        mHasReader.SetValue(false);
        mOpened = false;
        Release();
    }
    Print("%s", kCleanup);
    mForceInit = false;
}

bool NBarcodeReader::OpenDevice()
{
    mOpened = true;
    const std::string path = "/dev/input/event" + std::to_string(mDeviceIndex);
    Print("Opening device %s\n", path.c_str());
    mDevice = mOpener->Open(path);
    if (!mDevice) {
        Print("Error Opening device\n");
        NLog::Log(&mLog, NLog::LOG_BLOCKLESS, NLog::LEVEL_SWD2, "Error opening BarcodeReader device");
        return false;
    }
    // Without the exclusive grab the scanner's key presses would also reach other readers of the
    // keyboard, as if somebody had typed them.
    if (!mDevice->Grab(true)) {
        Print("Grabbing device\n");
        NLog::Log(&mLog, NLog::LOG_BLOCKLESS, NLog::LEVEL_SWD2, "Error grabbiing device");
        mDevice.reset();
        return false;
    }
    return true;
}

void NBarcodeReader::ClearScan()
{
    mCodes.clear();
    mText.clear();
    mStart.SetValue(false);
    mEnd.SetValue(false);
}

// Needs the device that OpenDevice has just opened and grabbed. Each return inside the loop
// releases it and clears mHasReader, so that Execute searches again.
void NBarcodeReader::ReadDevice()
{
    mNextCheck = Now() + mTiming.mDeviceCheckMs;
    ClearScan();
    NLog::Log(&mLog, NLog::LOG_BLOCKLESS, NLog::LEVEL_SWD2, "Configured barcode reader, awaiting input");
    unsigned failedReads = 0;
    while (!mStop && mHasReader.GetValue()) {
        if (mForceInit) {
            mOpened = false;
            mHasReader.SetValue(false);
            Release();
            Print("%s", kCleanup);
            mForceInit = false;
            return;
        }
        NInputEvent event;
        const NInputDevice::ReadResult result = mDevice->Read(event, static_cast<int>(mTiming.mPollMs), mWakePipe[0]);
        // Drained after every read, since a byte left in the pipe would make each later Read
        // return WAITING at once. No request is lost: its flag was set before the byte was written
        // and is tested at the top of the loop.
        DrainWake();
        if (result == NInputDevice::ReadResult::WAITING)
            continue;
        if (result == NInputDevice::ReadResult::NO_DATA) {
            Pause(mTiming.mNoDataSleepMs, true);
            // An ended stream closes a framed scan whose end sequence never came; the codes
            // collected so far are published as the barcode below.
            if (mStart.GetValue() && !mEnd.GetValue()) {
                Print("No end of message received, assuming barcode ended\n");
                mEnd.SetValue(true);
            }
        } else if (result == NInputDevice::ReadResult::FAILED) {
            // A device that fails is read again after a growing pause and
            // given up after a few failures in a row.
            ++failedReads;
            if (failedReads >= mTiming.mMaxFailedReads) {
                NLog::Log(&mLog, NLog::LOG_BLOCKLESS, NLog::LEVEL_SWD2,
                          "Barcode reader device fails to read, looking for it again");
                mOpened = false;
                mHasReader.SetValue(false);
                Release();
                return;
            }
            // With the default timing the pauses are 100, 200, 400 and 800 ms, then 1000 ms each;
            // the tenth failure gives up after about 6.5 s of pauses. The shift is capped at 16 so
            // that a large failure limit can't shift out of range.
            const unsigned shift = std::min(failedReads - 1, 16u);
            const uint64_t pause = std::min<uint64_t>(static_cast<uint64_t>(mTiming.mNoDataSleepMs) << shift,
                                                      mTiming.mMaxFailedReadPauseMs);
            Pause(static_cast<unsigned>(pause), true);
        } else {
            failedReads = 0;
        }
        TakeCode(event, result);
        const bool keyEvent = result == NInputDevice::ReadResult::EVENT && event.mType == kKeyEvent;
        const bool anEvent =
            result == NInputDevice::ReadResult::EVENT || result == NInputDevice::ReadResult::FAILED;
        // Counting the devices runs an external command, so it waits for a record that is no key
        // event (or a failed read) and for the check time, 60 s by default.
        if (anEvent && !keyEvent && Now() >= mNextCheck) {
            mNextCheck = Now() + mTiming.mDeviceCheckMs;
            if (GetNumEvents() != mLastCount) {
                // A different count may mean that the event devices were renumbered, so the
                // remembered index can't be relied on any longer.
                mDeviceIndex = 0;
                mOpened = false;
                mHasReader.SetValue(false);
                Release();
                return;
            }
        }
        FindSequences();
        if (mStart.GetValue() && mEnd.GetValue())
            CompleteBarcode();
    }
}

void NBarcodeReader::TakeCode(const NInputEvent& event, NInputDevice::ReadResult result)
{
    // A scan that never ends fills the buffer; the next event starts afresh.
    if (mCodes.size() > kMaxCodes - 1) {
        // The buffer is full at 2048 codes, which is also the reserved capacity, so the vector
        // doesn't have to grow. Dropping the start flag too means that the rest of an overlong
        // framed scan no longer counts as framed.
        mCodes.clear();
        mText.clear();
        mStart.SetValue(false);
        mEnd.SetValue(false);
    }
    if (result == NInputDevice::ReadResult::EVENT && event.mType == kKeyEvent && event.mValue == kPressed &&
        mCodes.size() <= kMaxCodes - 1)
        mCodes.push_back(event.mCode);
}

// Has to run after every code taken, because the end sequence and Enter are looked for only at the
// end of the buffer. Example: 29 42 48 sets the start and empties the buffer; 30 2 29 42 46 then
// sets the end and is cut to 30 2, which reads "A1".
void NBarcodeReader::FindSequences()
{
    if (!mStart.GetValue() && mCodes.size() >= 2) {
        for (size_t i = 0; i + 2 < mCodes.size(); ++i)
            if (mCodes[i] == kLeftCtrl && mCodes[i + 1] == kLeftShift && mCodes[i + 2] == kKeyB) {
                mStart.SetValue(true);
                mCodes.clear();
                Print("Found Start Sequence\n");
                NLog::Log(&mLog, NLog::LOG_BLOCKLESS, NLog::LEVEL_SWD2, "Detected start sequence");
                break;
            }
    }
    const size_t n = mCodes.size();
    if (!mEnd.GetValue() && mStart.GetValue() && n > 2 && mCodes[n - 3] == kLeftCtrl && mCodes[n - 2] == kLeftShift &&
        mCodes[n - 1] == kKeyC) {
        mEnd.SetValue(true);
        mCodes.resize(n - 3);
        Print("Found End Sequence\n");
        NLog::Log(&mLog, NLog::LOG_BLOCKLESS, NLog::LEVEL_SWD2, "Detected End sequence");
    }
    // Enter ends a scan only when no start was seen and at least one code precedes it; within a
    // framed scan it stays in the buffer and gives no character.
    if (!mStart.GetValue() && !mEnd.GetValue() && mCodes.size() > 1 && mCodes.back() == kEnter) {
        mCodes.pop_back();
        mStart.SetValue(true);
        mEnd.SetValue(true);
        NLog::Log(&mLog, NLog::LOG_BLOCKLESS, NLog::LEVEL_SWD2, "Detected Enter key use input buffer");
    }
}

void NBarcodeReader::CompleteBarcode()
{
    mText.clear();
    // Control keys have no entry in the key map and drop out here. Text beyond 1023 characters is
    // cut, although the buffer may hold more codes.
    for (uint16_t code : mCodes)
        if (IsValidKey(code) && mText.size() < kMaxText)
            mText += GetAsciiForKey(code);
    if (mBarcode.GetValue() != mText) {
        mBarcode.SetValue(mText);
    } else {
        // The same barcode again: handed on again, without a change of value.
        mBarcode.SetChanged(true, this);
        mBarcode.NotifyObservers(&mBarcode, static_cast<NPart*>(this));
    }
    NLog::Log(&mLog, NLog::LOG_BLOCKLESS, NLog::LEVEL_SWD2, "Received barcode %s", mText.c_str());
    Print("Received Barcode = %s\n", mText.c_str());
    // Comes last, because it empties mText and lowers both flags for the next scan.
    ClearScan();
}

void NBarcodeReader::Execute()
{
    while (!mStop) {
        if (!Pause(mTiming.mScanPeriodMs, true))
            break;
        if (!mHasReader.GetValue() && !Search())
            break;
        if (mForceInit)
            CarryOutForceInit();
        if (mHasReader.GetValue() && OpenDevice())
            ReadDevice();
    }
    // A stop ends ReadDevice with the device still open and grabbed, so it is let go here.
    Release();
}
