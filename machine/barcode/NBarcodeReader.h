#pragma once
// The barcode reader: a scanner that the kernel presents as a keyboard. The
// reader's thread finds the scanner among the input devices by its name,
// takes it for itself, turns the key presses of one scan into text and
// publishes every complete barcode in its barcode value (the production page
// takes it as the job number).
//
// A scan is either framed by Ctrl+Shift+B and Ctrl+Shift+C or ended by Enter.
// Only digit and letter keys make the text (letters in upper case).
//
// Threads: only the reader's thread touches the device and writes the
// values, so their observers run on it. Stop and the force-init request take
// effect within one poll period, also while the scanner sends nothing; a
// failing device is read again after a growing pause and given up after a
// few failures in a row.

#include "machine/barcode/NInputDevice.h"
#include "machine/part/NPart.h"
#include "machine/part/NPartCommand.h"

#include "nutils/param/NUIBoolParam.h"
#include "nutils/param/NUIStringParam.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NBarcodeReader_Language : public NUtils::NWLanguageDefinition {
public:
    NBarcodeReader_Language() : NWLanguageDefinition("Qz3", "NBarcodeReader") { LoadText(); }
    void DefineText() override;
};

class NBarcodeReader : public NUtils::NWLanguage, public NPart, public NThreadNew {
public:
    // The waits of the reader's thread; tests shorten them.
    struct Timing {
        unsigned mScanPeriodMs = 1000;          // between passes of the search
        unsigned mRescanWaits = 30;             // waits after a search that found devices but no scanner
        unsigned mRescanWaitMs = 1000;
        uint64_t mDeviceCheckMs = 60000;        // while reading: the device count is looked at again after this
        unsigned mNoDataSleepMs = 100;          // after a read without data; first pause after a failing read
        unsigned mMaxFailedReadPauseMs = 1000;  // longest pause after failing reads
        unsigned mMaxFailedReads = 10;          // failing reads in a row before the device is given up
        unsigned mPollMs = 100;                 // longest time before stop and force-init are looked at
    };
    using TickSource = std::function<uint64_t()>;

    static constexpr const char* kUid = "BARCODE_READER";
    static constexpr const char* kScannerName = "Keyence Keyence Scanner";
    static constexpr size_t kMaxCodes = 2048;
    static constexpr size_t kMaxText = 1023;

    class NCommandForceInit : public NPartCommand {
    public:
        explicit NCommandForceInit(NBarcodeReader& reader);
        void ExecuteCommand() override;
        void InitIfNeeded() override {}
        void PostExecution() override {}
        void CheckIsDone() override {}
        void CheckPrecondition() override {}
        uint32_t GetTimeoutValueMS() override { return 2000; }
        void ExecuteStop() override {}
        std::string GetParentPartName() const override { return "NBarcodeReader"; }
        NUtils::NWStringID GetDoError() override;
        NUtils::NWStringID GetTimeoutError() override;

    private:
        NBarcodeReader& mReader;
    };

    // The thread is not started: the parts container resumes it.
    explicit NBarcodeReader(const std::string& revision);
    NBarcodeReader(const std::string& revision, std::shared_ptr<NInputDeviceOpener> opener, const Timing& timing,
                   TickSource ticks = {});
    // Stops the thread and waits for it, which releases the device.
    ~NBarcodeReader() override;

    void Execute() override;

    // The number of input devices (the event devices /dev/input/event0 up to
    // event(count - 1)), from the listing of /dev/input; 0 when it cannot be had.
    int GetNumEvents();
    // Whether the udev attributes of /dev/input/event<index> name the scanner.
    bool IsKeyenceScanner(int index);
    static bool IsValidKey(int code);
    // The key's digit or upper-case letter; '?' for any other key.
    static char GetAsciiForKey(int code);

    // What the force-init command asks: close the scanner and look for it again.
    void RequestForceInit();
    NCommandForceInit* GetForceInitCommand() const { return mForceInitCommand; }

    NUtils::NUIBoolParam& GetStartFlag() { return mStart; }
    NUtils::NUIBoolParam& GetEndFlag() { return mEnd; }
    NUtils::NUIBoolParam& GetHasReader() { return mHasReader; }
    NUtils::NUIStringParam& GetBarcode() { return mBarcode; }

private:
    // One pass of the search; false when the thread is asked to stop.
    bool Search();
    bool OpenDevice();
    void ReadDevice();
    // Lets the device go: released and closed.
    void Release();
    // Closes the scanner after a force-init request and clears the request.
    void CarryOutForceInit();
    void TakeCode(const NInputEvent& event, NInputDevice::ReadResult result);
    void FindSequences();
    void CompleteBarcode();
    void ClearScan();
    // Sleeps up to ms; ends early on a stop request (false) or, with
    // forceInitEnds, on a force-init request.
    bool Pause(unsigned ms, bool forceInitEnds);
    void Wake();
    void DrainWake();
    uint64_t Now() const { return mTicks(); }
    void Print(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    NUtils::NUIBoolParam mStart;
    NUtils::NUIBoolParam mEnd;
    NUtils::NUIBoolParam mHasReader;
    NUtils::NUIStringParam mBarcode;
    std::atomic<bool> mForceInit{false};
    NCommandForceInit* mForceInitCommand = nullptr;

    std::shared_ptr<NInputDeviceOpener> mOpener;
    Timing mTiming;
    TickSource mTicks;
    NLogSource mLog{"BarcodeReader"};

    // The reader's thread alone uses these.
    std::unique_ptr<NInputDevice> mDevice;
    int mDeviceIndex = 0;
    int mLastCount = 0;
    bool mOpened = false;
    std::vector<uint16_t> mCodes;
    std::string mText;
    uint64_t mNextCheck = 0;

    std::mutex mPauseLock;
    std::condition_variable mPauseWake;
    int mWakePipe[2] = {-1, -1};
};
