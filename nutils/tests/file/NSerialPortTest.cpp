/*
 * Tests the serial port without hardware: the port opens the device side of a pseudo-terminal
 * while the test writes and reads at the master side. Covered are the terminal attributes, paths
 * that are refused, direct transfers, and the worker that moves bytes between the device and two
 * shared streams. Worker and test use those streams at the same time, so their use is enclosed in
 * Acquire and Release. Printed messages are captured, and log files go to a folder of the test's
 * own. A test that reads the transfer log first destroys the port, which stops the worker.
 */
#include "nutils/file/NSerialPort.h"
#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using NUtils::NSerialPort;
using NUtils::NSerialPortSetting;

namespace {

// A pseudo-terminal pair: the port opens the device side, the test plays
// the far end on the master side.
class PtyPair {
public:
    // When the pair cannot be made, the device name stays empty; a test can check Device() for
    // that.
    PtyPair() {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process,
        // which could then get signals from it.
        mMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
        // The device side can be opened only after access has been granted and the lock removed,
        // in this order.
        if (mMaster < 0 || ::grantpt(mMaster) != 0 || ::unlockpt(mMaster) != 0)
            return;
        // ptsname may return static storage that the next call overwrites, so the name is copied
        // into a string at once.
        mDevice = ::ptsname(mMaster);
        ::fcntl(mMaster, F_SETFL, ::fcntl(mMaster, F_GETFL) | O_NONBLOCK);
        // Keep the device side open so the master never sees a hang-up.
        mKeep = ::open(mDevice.c_str(), O_RDWR | O_NOCTTY);
    }
    // A descriptor that was not opened is still -1 and is skipped.
    ~PtyPair() {
        if (mKeep >= 0)
            ::close(mKeep);
        if (mMaster >= 0)
            ::close(mMaster);
    }
    const std::string& Device() const { return mDevice; }

    // Attributes belong to the terminal and not to one descriptor, so the test's own descriptor
    // shows what the port has set.
    termios Attributes() const {
        termios tio{};
        ::tcgetattr(mKeep, &tio);
        return tio;
    }

    // The master does not block, so a write may take a part of the bytes, or none while the buffer
    // is full. The loop goes on from `done` and pauses 1 ms after a write that took nothing. It
    // returns when everything was accepted, so a large block needs a reader on the device side.
    void Send(const std::string& aBytes) {
        size_t done = 0;
        while (done < aBytes.size()) {
            ssize_t n = ::write(mMaster, aBytes.data() + done, aBytes.size() - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else
                std::this_thread::sleep_for(1ms);
        }
    }

    // Waits until what was sent can be read on the device side (polling the
    // side kept open reads nothing).
    bool DeviceCanRead(std::chrono::milliseconds aTimeout = 10s) {
        pollfd p{mKeep, POLLIN, 0};
        // poll gives 0 when the time is up and -1 on an error; both count as not readable.
        return ::poll(&p, 1, static_cast<int>(aTimeout.count())) > 0;
    }

    // Reads until aCount bytes came or aTimeout passed.
    std::string Receive(size_t aCount, std::chrono::milliseconds aTimeout = 10s) {
        // The result is shorter than aCount when the time runs out, and may be longer because a
        // read takes up to 4096 bytes. Callers therefore compare the content.
        std::string out;
        auto deadline = std::chrono::steady_clock::now() + aTimeout;
        char buffer[4096];
        while (out.size() < aCount && std::chrono::steady_clock::now() < deadline) {
            pollfd p{mMaster, POLLIN, 0};
            // Waiting 20 ms at a time lets the loop check its deadline even when nothing arrives.
            if (::poll(&p, 1, 20) > 0) {
                ssize_t n = ::read(mMaster, buffer, sizeof buffer);
                if (n > 0)
                    out.append(buffer, static_cast<size_t>(n));
            }
        }
        return out;
    }

private:
    // The far end played by the test; -1 until it is opened.
    int mMaster = -1;
    // A second descriptor of the device side, used for attributes and polling. It is not read
    // from, as that would take bytes meant for the port.
    int mKeep = -1;
    std::string mDevice;
};

// i * 7 alone would repeat after 256 bytes; i / 251 shifts it by one more every 251 bytes, so
// lost, doubled or swapped blocks show in a comparison. Index 1 gives 7, and index 251 gives (1757
// + 1) & 0xff = 222. Zero and control bytes occur too, which a port in text mode would change.
std::string Pattern(size_t aSize) {
    std::string s(aSize, '\0');
    for (size_t i = 0; i < aSize; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return s;
}

bool WaitUntil(const std::function<bool()>& aDone, std::chrono::milliseconds aTimeout = 10s) {
    return ArvexTest::WaitUntil(aDone, aTimeout);
}

// Points the log at a folder of the test's own and back again afterwards, so
// that later tests do not log into a folder this one removed.
struct LogPathScope {
    explicit LogPathScope(const std::string& path) : mPrevious(NLog::GetLogPath())
    {
        // Entries still waiting belong to the old path, so they are written before the switch.
        NLog::GetInstance()->WriteAll();
        NLog::SetLogPath(path);
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early. The entries
    // made meanwhile are written before the path changes back.
    ~LogPathScope()
    {
        NLog::GetInstance()->WriteAll();
        NLog::SetLogPath(mPrevious);
    }
    std::string mPrevious;
};

TEST(NSerialPort, SettingsReachTheTerminal) {
    PtyPair pty;
    ASSERT_FALSE(pty.Device().empty());
    NSerialPort port(pty.Device());
    testing::internal::CaptureStdout();
    port.Open();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(port.IsOpen());

    // The default setting is 9600 baud, 8 data bits, no parity, one stop bit and no flow control.
    termios tio = pty.Attributes();
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_EQ(cfgetispeed(&tio), B9600);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(tio.c_cflag & PARENB);
    EXPECT_FALSE(tio.c_cflag & CSTOPB);
    EXPECT_TRUE(tio.c_cflag & CREAD);
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    // With these flags off, XON, XOFF and '\r' are ordinary bytes and arrive unchanged in binary
    // data.
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | IGNBRK));
    // No local flags means no echo, no line editing and no signal characters. No output flags
    // means that '\n' is not expanded to "\r\n".
    EXPECT_EQ(tio.c_lflag, 0u);
    EXPECT_EQ(tio.c_oflag, 0u);
    // With VMIN 0 and VTIME 5, a read returns as soon as bytes are there, or with none after 5
    // tenths of a second, so it cannot wait for ever.
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 5);

    // A pseudo-terminal always keeps 8 bits without parity; speed and stop
    // bits are seen on it, the frame format in the attributes themselves.
    NSerialPortSetting fastTwoStop;
    // The baud rate is an index and not a speed: 4 selects 115200, and 5, used further down, is
    // outside the list.
    fastTwoStop.mBaudRate = 4;
    fastTwoStop.mStopBits = 2;
    // The port is already open, so the new setting has to reach the terminal with this call.
    port.SetPortSetting(fastTwoStop);
    tio = pty.Attributes();
    EXPECT_EQ(cfgetospeed(&tio), B115200);
    EXPECT_TRUE(tio.c_cflag & CSTOPB);

    termios frame = pty.Attributes();
    NSerialPortSetting sevenEven;
    sevenEven.mDataBits = 7;
    // Parity 1 is odd and 2 is even. Even parity is PARENB without PARODD.
    sevenEven.mParity = 2;
    // The same `frame` goes through three settings, so each call must also clear what was set
    // before: PARODD from the odd setting, CSTOPB from the attributes it started with.
    port.FillAttributes(frame, sevenEven);
    EXPECT_TRUE(frame.c_cflag & PARENB);
    EXPECT_FALSE(frame.c_cflag & PARODD);
    EXPECT_EQ(frame.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    NSerialPortSetting eightOdd;
    eightOdd.mParity = 1;
    port.FillAttributes(frame, eightOdd);
    EXPECT_TRUE(frame.c_cflag & PARENB);
    EXPECT_TRUE(frame.c_cflag & PARODD);
    EXPECT_EQ(frame.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    NSerialPortSetting none;
    port.FillAttributes(frame, none);
    EXPECT_FALSE(frame.c_cflag & (PARENB | PARODD | CSTOPB));

    // Each value outside its list throws and leaves the terminal as it was.
    NSerialPortSetting bad[5];
    // Each entry changes one field of a default setting, so the exception can come from that field
    // alone.
    bad[0].mBaudRate = 5;
    bad[1].mStopBits = 3;
    bad[2].mParity = 3;
    bad[3].mDataBits = 6;
    bad[4].mFlowControl = 1;
    for (const auto& setting : bad) {
        try {
            port.SetPortSetting(setting);
            ADD_FAILURE() << "no exception";
        } catch (const NUtils::NWUtilsException& e) {
            EXPECT_NE(e.ToString().find("COM_OPEN_FAILED"), std::string::npos) << e.ToString();
        }
        termios after = pty.Attributes();
        // The other fields of a bad setting hold the defaults, so one applied in part would show
        // here as 9600 baud or a single stop bit.
        EXPECT_EQ(cfgetospeed(&after), B115200);
        EXPECT_TRUE(after.c_cflag & CSTOPB);
    }
}

TEST(NSerialPort, MissingDeviceIsReportedNotThrown) {
    // The process id in the name keeps test programs running at the same time apart.
    const auto logDir = std::filesystem::temp_directory_path() / ("serial-log-" + std::to_string(::getpid()));
    std::filesystem::create_directories(logDir);
    // The path needs the slash at its end, because the log's file name is appended to it directly.
    const LogPathScope logPath(logDir.string() + "/");

    NSerialPort port("/dev/arvex-no-such-port");
    testing::internal::CaptureStdout();
    port.Open();
    // Closing a port that did not open is allowed and must not print "Port closed".
    port.Close();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(output.rfind("unable to open serial port for : /dev/arvex-no-such-port", 0), 0u) << output;
    EXPECT_NE(output.find("\nCan't set port settings because the port is not opened.\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Port closed"), std::string::npos) << output;
    char buffer[8];
    // Reading without an open device gives 0 bytes and no exception.
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);

    NLog::GetInstance()->WriteAll();
    std::ifstream log(logDir / "comm.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("[ERR] /dev/arvex-no-such-port: Unable to open port: /dev/arvex-no-such-port"),
              std::string::npos)
        << text.str();
    std::filesystem::remove_all(logDir);
}

TEST(NSerialPort, OnlyATerminalDeviceIsOpened) {
    const auto folder = std::filesystem::temp_directory_path() / ("serial-kinds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "folder");
    const std::string file = (folder / "setup.xml").string();
    // The unnamed stream closes at the end of this statement, so "keep" is on disk before a port
    // tries the path.
    std::ofstream(file) << "keep";
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* problem; // what the path is said to be, none for a character device
    };
    const std::vector<Case> cases = {
        {file, "is no character device"},
        {(folder / "folder").string(), "is no character device"},
        {fifo, "is no character device"},
        {(folder / "none").string(), "does not exist"},
        {"", "names no device"},
        {"/dev/null", nullptr}, // a character device, but no terminal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // An empty answer means that there is no objection to the path. /dev/null gets one too,
        // yet Open leaves that port closed, so the answer alone does not promise an open port.
        EXPECT_EQ(NSerialPort::SerialDeviceProblem(c.path), c.problem ? c.problem : "");
        NSerialPort port(c.path);
        testing::internal::CaptureStdout();
        port.Open();
        // Taken before Close, after which the port would be closed in any case.
        const bool open = port.IsOpen();
        port.Close();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(open);
    }
    // Reading the plain file again shows that the refused port neither emptied it nor wrote to it.
    std::ifstream in(file);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), "keep");

    // The opposite case: a terminal passes the path check and opens.
    PtyPair pty;
    EXPECT_EQ(NSerialPort::SerialDeviceProblem(pty.Device()), "");
    NSerialPort port(pty.Device());
    testing::internal::CaptureStdout();
    port.Open();
    EXPECT_TRUE(port.IsOpen());
    port.Close();
    testing::internal::GetCapturedStdout();
    std::filesystem::remove_all(folder);
}

TEST(NSerialPort, DirectReadAndWrite) {
    PtyPair pty;
    NSerialPort port(pty.Device());
    testing::internal::CaptureStdout();
    port.Open();
    EXPECT_EQ(port.Write("abc\r\n", 5), 5u);
    EXPECT_EQ(pty.Receive(5), "abc\r\n");

    pty.Send(std::string("x\0\ry", 4));
    char buffer[16];
    std::string got;
    // The bytes may come in several reads, and a read may give 0 when its time is up, so the
    // pieces are gathered until all 4 are there.
    ASSERT_TRUE(WaitUntil([&] {
        unsigned n = port.Read(buffer, sizeof buffer);
        got.append(buffer, n);
        return got.size() >= 4;
    }));
    EXPECT_EQ(got, std::string("x\0\ry", 4));
    // A byte that cannot be printed becomes two hex digits in angle brackets, '\r' (13) being
    // <0d>; the others stay as they are.
    EXPECT_EQ(port.BinaryToString(got.data(), 4), "x<00><0d>y");
    port.Close();
    // The whole text is compared, so opening, reading and writing must print nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Port closed\n");
    EXPECT_FALSE(port.IsOpen());
}

TEST(NSerialPort, WorkerMovesBytesBothWays) {
    PtyPair pty;
    auto input = std::make_shared<NUtils::NInputStream>();
    auto output = std::make_shared<NUtils::NOutputStream>();
    auto port = std::make_unique<NSerialPort>(pty.Device(), input, output);
    testing::internal::CaptureStdout();
    // The worker starts before the device is opened, while other tests open first; both orders
    // have to work.
    port->Resume();
    port->Open();

    const std::string outgoing = Pattern(3000);
    // The lock is held for the write alone. The worker needs it to take the bytes, so holding it
    // during Receive would stall the transfer.
    output->Acquire();
    output->Write(outgoing.data(), outgoing.size());
    output->Release();
    EXPECT_EQ(pty.Receive(outgoing.size()), outgoing);

    // Starting at index 17 makes this block differ from the outgoing one, so bytes sent back by
    // mistake would not pass for it.
    const std::string incoming = Pattern(5000).substr(17);
    pty.Send(incoming);
    ASSERT_TRUE(WaitUntil([&] {
        input->Acquire();
        bool all = input->GetSize() >= incoming.size();
        input->Release();
        return all;
    }));
    // Size and content are taken under one lock, so the worker cannot add bytes between the two.
    input->Acquire();
    std::string received(input->GetSize(), '\0');
    input->Read(received.data(), static_cast<unsigned>(received.size()));
    input->Release();
    EXPECT_EQ(received, incoming);

    // Stops the worker before closing the device.
    port.reset();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Port closed"), std::string::npos);
}

TEST(NSerialPort, ACallersOwnPassMovesBytesBothWaysWithoutTheWorker) {
    // An owner that cannot wait for the worker's next pass (a reply due now)
    // makes one itself; the worker here never runs.
    PtyPair pty;
    auto input = std::make_shared<NUtils::NInputStream>();
    auto output = std::make_shared<NUtils::NOutputStream>();
    NSerialPort port(pty.Device(), input, output);
    EXPECT_FALSE(port.Pump()); // not open yet
    port.Open();
    ASSERT_TRUE(port.IsOpen());
    EXPECT_FALSE(port.Pump()); // nothing to move

    output->Acquire();
    output->Write("request", 7);
    output->Release();
    // Pump returns true when the pass moved something; one pass is enough for these 7 bytes.
    EXPECT_TRUE(port.Pump());
    EXPECT_EQ(pty.Receive(7), "request");
    // Bytes that were sent must leave the stream, or the next pass would send them again.
    output->Acquire();
    EXPECT_TRUE(output->IsEmpty());
    output->Release();

    pty.Send("reply");
    // A pass made before the reply has reached the device side could find nothing, so the test
    // waits for it first.
    ASSERT_TRUE(pty.DeviceCanRead());
    EXPECT_TRUE(port.Pump());
    input->Acquire();
    std::string received(input->GetSize(), '\0');
    input->Read(received.data(), static_cast<unsigned>(received.size()));
    input->Release();
    EXPECT_EQ(received, "reply");
    testing::internal::CaptureStdout();
    port.Close();
    testing::internal::GetCapturedStdout();
}

TEST(NSerialPort, FullOutputBufferIsWaitedFor) {
    PtyPair pty;
    auto input = std::make_shared<NUtils::NInputStream>();
    auto output = std::make_shared<NUtils::NOutputStream>();
    // Declared after the terminal and the streams, so it is destroyed before them and the worker
    // ends while they still exist.
    NSerialPort port(pty.Device(), input, output);
    testing::internal::CaptureStdout();
    port.Open();
    port.Resume();

    // Far more than the terminal buffers while nobody reads the far end.
    const std::string big = Pattern(256 * 1024);
    output->Acquire();
    output->Write(big.data(), big.size());
    output->Release();
    // Long enough for the worker to fill the terminal's buffer and meet a write that cannot go on.
    // That must count as a delay and not as an error.
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(port.HasError());

    // Reading the far end makes room again; the rest must follow with no gap and no repeated part.
    EXPECT_EQ(pty.Receive(big.size(), 30s), big);
    EXPECT_FALSE(port.HasError());
    testing::internal::GetCapturedStdout();
}

TEST(NSerialPort, LoggedBytesArePrintableAndCutInPieces) {
    const auto logDir = std::filesystem::temp_directory_path() / ("serial-pieces-" + std::to_string(::getpid()));
    std::filesystem::create_directories(logDir);
    const LogPathScope logPath(logDir.string() + "/");

    PtyPair pty;
    auto input = std::make_shared<NUtils::NInputStream>();
    auto output = std::make_shared<NUtils::NOutputStream>();
    auto port = std::make_unique<NSerialPort>(pty.Device(), input, output);
    testing::internal::CaptureStdout();
    port->Open();
    // Switched on before the worker starts, so that the first transfer is logged as well.
    port->SetLoggingEnabled(true);
    port->Resume();

    // Each of these bytes is logged as "<01>", so 1024 bytes become 4096 characters, more than the
    // 2000 allowed in one piece.
    const std::string bytes(1024, '\x01');
    pty.Send(bytes);
    // 3000 bytes waiting go out as 1024, 1024 and 952 on three passes.
    std::string letters(3000, 'a');
    for (size_t i = 0; i < letters.size(); ++i)
        letters[i] = static_cast<char>('a' + i % 26);
    output->Acquire();
    output->Write(letters.data(), letters.size());
    output->Release();
    EXPECT_EQ(pty.Receive(letters.size()), letters);
    // Sent after the letters have arrived, so it gets a pass and a log line of its own.
    output->Acquire();
    output->Write("ok\x02", 3);
    output->Release();
    EXPECT_EQ(pty.Receive(3), "ok\x02");
    ASSERT_TRUE(WaitUntil([&] {
        input->Acquire();
        bool all = input->GetSize() >= bytes.size();
        input->Release();
        return all;
    }));
    // The worker logs after each transfer: stop it before reading the log.
    const std::string expected = port->BinaryToString(bytes.data(), static_cast<unsigned>(bytes.size()));
    // The expected text was made above because it needs the port, which is gone after this line.
    port.reset();
    testing::internal::GetCapturedStdout();

    NLog::GetInstance()->WriteAll();
    std::ifstream log(logDir / "comm.log");
    std::string line, received;
    std::vector<size_t> sentSizes;
    bool sent = false;
    while (std::getline(log, line)) {
        // The 6 is the length of "Sent: ". Letters are logged one character each, so the rest of
        // the line is as long as the number of bytes sent.
        if (auto at = line.find("Sent: "); at != std::string::npos && line.find("Sent: ok") == std::string::npos)
            sentSizes.push_back(line.size() - at - 6);
        auto at = line.find("Received: ");
        if (at != std::string::npos) {
            std::string piece = line.substr(at + 10);
            EXPECT_LE(piece.size(), 2000u);
            // The pieces are joined without a separator, so it does not matter how many reads
            // brought the bytes or whether a cut falls inside "<01>".
            received += piece;
        }
        sent = sent || line.find("Sent: ok<02>") != std::string::npos;
    }
    EXPECT_TRUE(sent);
    EXPECT_EQ(sentSizes, (std::vector<size_t>{1024, 1024, 952}));
    EXPECT_EQ(received, expected);
    EXPECT_EQ(received.size(), 4096u);
    std::filesystem::remove_all(logDir);
}

} // namespace
