// The host session over a serial line: a pseudo-terminal pair, the edger on
// the terminal end, the scripted host on the master end.

#include "dcs/link/NDcsConnectionToHost.h"

#include "HostLinkFixtures.h"
#include "PseudoTerminal.h"
#include "ScriptedHost.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace dcstest;

namespace {

NDcsLinkOptions SerialOptions()
{
    NDcsLinkOptions o;
    o.mConnectionPortType = 2;
    o.mConnection = 2;
    o.SetSerialNumber("A123");
    return o;
}

} // namespace

// The host thread plays a fixed script while the edger runs on the test's own thread. Reads and
// sends have to follow the order in which the edger talks, or both sides wait for each other. The
// captured results are compared after the join, so they need no lock.
TEST(DcsSerialSession, InitialisesAndDownloadsOverASerialLine)
{
    PseudoTerminal pty;
    // Has to come before the thread starts: ASSERT leaves the function, and destroying a thread
    // that is not joined ends the program.
    ASSERT_FALSE(pty.Device().empty());
    TempFolder folder("dcs_serial");
    auto options = SerialOptions();
    auto environment = HostEnvironment(2, 0);
    environment.mAddress = pty.Device();
    environment.mSerialPortSetting.mBaudRate = 4;

    std::vector<std::string> iniRequest, iniAnswer, jobRequest;
    char jobAck = 0;
    std::string afterJob;
    std::thread hostThread([&] {
        ScriptedHost host(pty.Master());
        iniRequest = host.ReadRecords();
        host.SendByte(NDcsElement::mNACK); // the edger sends it once more
        // Overwrites the first reading, so the check below sees the packet that was sent again.
        iniRequest = host.ReadRecords();
        host.SendByte(NDcsElement::mACK);
        host.Exchange(ScriptedHost::Framed({"ANS=INI", "STATUS=0"}));
        iniAnswer = host.ReadRecords();
        host.SendByte(NDcsElement::mACK);
        // The FIRSTREQ definition is what later makes the edger ask for the job with REQ=5.
        host.Exchange(ScriptedHost::Framed({"ANS=INI", "STATUS=0", "DEF=FIRSTREQ;5"}));
        jobRequest = host.ReadRecords();
        host.SendByte(NDcsElement::mACK);
        jobAck = host.Exchange(ScriptedHost::Framed({"JOB=88", "STATUS=0", "LTYPE=SV"}));
    });
    // The script refuses one packet once, so a single retry is enough.
    environment.mRetryCount = 1;
    NDcsConnectionToHost edger(environment, options);
    edger.SetWorkingFolder(folder.Path().string());
    EXPECT_TRUE(edger.IsReady());
    FakeJob job;
    // Caught here so that control reaches the join even when the session fails.
    try {
        edger.ConnectToHost();
        edger.DownloadJob("88", job, nullptr, nullptr);
    } catch (const NUtils::NWException& e) {
        ADD_FAILURE() << e.ToString();
    }
    hostThread.join();

    EXPECT_EQ(iniRequest, std::vector<std::string>{"REQ=INI"});
    EXPECT_EQ(iniAnswer, ReadLines(std::filesystem::path(ARVEX_TEST_DATA) / "ini_answer.txt"));
    EXPECT_EQ(jobRequest, (std::vector<std::string>{"REQ=5", "JOB=88"}));
    EXPECT_EQ(jobAck, NDcsElement::mACK);
    EXPECT_EQ(edger.GetNegotiatedFormat(), -1); // the host chose no trace format
    EXPECT_TRUE(job.parsed);
    EXPECT_EQ(job.number, "88");
    EXPECT_FALSE(job.merged);
}

TEST(DcsSerialSession, WrongCrcOverSerialGetsOneNak)
{
    PseudoTerminal pty;
    ASSERT_FALSE(pty.Device().empty());
    auto options = SerialOptions();
    auto environment = HostEnvironment(2, 2);
    environment.mAddress = pty.Device();
    // The edger waits this long for a resend after its NAK; a host that a
    // busy machine runs late still answers in time.
    environment.mResponseTimeout = 3000;
    environment.mDataTimeout = 3000;
    std::string hostSaw;
    std::thread hostThread([&] {
        ScriptedHost host(pty.Master());
        host.ReadRecords();
        host.SendByte(NDcsElement::mACK);
        std::string framed = ScriptedHost::Framed({"JOB=88", "STATUS=0"});
        // "STATUS=0" turns into "XSTATUS=0" after framing, so the CRC in the packet still belongs
        // to the old text.
        framed.insert(framed.find("STATUS"), "X"); // changed on the line, CRC kept
        host.Send(framed);
        // Everything the edger answers, up to its hang-up.
        hostSaw = host.Drain(60000);
    });
    FakeJob job;
    {
        NDcsConnectionToHost edger(environment, options);
        try {
            edger.DownloadJob("88", job, nullptr, nullptr);
            ADD_FAILURE() << "a damaged packet was accepted";
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(KeyOf(e), "ERR_CRC_MISSMATCH");
        }
    }
    hostThread.join();
    // Compares the whole of what the host received, so a second NAK or any other byte fails as
    // well.
    EXPECT_EQ(hostSaw, std::string(1, NDcsElement::mNACK));
    EXPECT_FALSE(job.parsed);
}

TEST(DcsSerialSession, PortThatCannotOpenIsAnError)
{
    auto options = SerialOptions();
    auto environment = HostEnvironment(2, 0);
    environment.mAddress = "/dev/no-such-serial-port";
    EXPECT_THROW(NDcsConnectionToHost(environment, options), NUtils::NWException);
    // The options outlive the failed constructor, so it must not leave an observer registered in
    // them.
    EXPECT_EQ(options.GetNumberOfObserver(), 0u);
}
