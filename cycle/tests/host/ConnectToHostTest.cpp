// The host connection: the trace formats and identity the edger offers, a
// host link that is not configured, a scripted host that initialises the
// link on loopback, and one that never answers.

#include "cycle/tests/HostStatesFixture.h"
#include "dcs/link/NDcsConnectionToHost.h"
#include "dcs/link/NDcsConnectionToLocalFile.h"
#include "dcs/link/NDcsEnvironment.h"
#include "dcs/protocol/NDcsParser.h"
#include "dcs/tests/PseudoTerminal.h"
#include "dcs/tests/ScriptedHost.h"
#include "dcs/tests/SocketPeer.h"
#include "nutils/testing/TestSupport.h"

#include <atomic>
#include <thread>

using namespace HostTest;
using namespace dcstest;

class HostConnection : public HostStates {};

namespace {

std::string Offers(const NDcsEnvironment& environment)
{
    // Each offer becomes format;points;spacing;side, joined by blanks in the order of the list, so
    // comparing the text also checks the order of the offers.
    std::string text;
    for (const NDcsTrcfmtStruct& f : environment.mTrcfmts) {
        if (!text.empty())
            text += " ";
        text += std::to_string(f.mFormat) + ";" + std::to_string(f.mNumberOfPoints) + ";" + f.mSpacing + ";" +
                f.mSide;
    }
    return text;
}

// The host's side of an Auto initialisation; returns the edger's INI answer.
std::vector<std::string> AnswerInitialisation(ScriptedHost& host)
{
    // Both sides take turns: the edger's request is read and acknowledged, the first answer goes
    // out, and the edger then sends its own records. Skipping a step would leave each side waiting
    // for the other.
    host.ReadRecords();
    host.SendByte(NDcsElement::mACK);
    host.Exchange(ScriptedHost::Framed({"ANS=INI", "STATUS=0"}));
    std::vector<std::string> answer = host.ReadRecords();
    host.SendByte(NDcsElement::mACK);
    // The 17 in the closing record is the definition number that the connection must report
    // afterwards.
    host.Exchange(ScriptedHost::Framed({"ANS=INI", "STATUS=0", "DEF=FIRSTREQ;17"}));
    return answer;
}

} // namespace

TEST_F(HostConnection, TraceFormatOffersFollowTheOptions)
{
    // Format, points and spacing are ids of option entries, not always the plain value: points 3
    // stands for both sizes and spacing 4 for all three kinds.
    struct Case {
        int connection;
        int format;
        int points;
        int spacing;
        const char* expected;
    };
    // The number of offers is sizes times spacings. The first row gives 2 x 3 = 6, the third 1 x 3
    // = 3 and the fourth 2 x 1 = 2.
    const Case cases[] = {
        // "BOTH" and "ALL": 400 before 800, E, U, C within each.
        {5, 3, 3, 4, "3;400;E;B 3;400;U;B 3;400;C;B 3;800;E;B 3;800;U;B 3;800;C;B"},
        {4, 3, 800, 'U', "3;800;U;B"},
        {2, 1, 400, 4, "1;400;E;B 1;400;U;B 1;400;C;B"},
        {0, 2, 3, 'C', "2;400;C;B 2;800;C;B"},
        // The serial variants 6 and 7 offer one format whatever the options say.
        {6, 4, 800, 'U', "4;400;E;B"},
        {7, 2, 3, 4, "2;400;E;B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Options().Trcfmt.GoToID(c.format);
        Options().TrcNumPts.GoToID(c.points);
        Options().TrcAngle.GoToID(c.spacing);
        NDcsEnvironment environment;
        environment.mConnectionType = c.connection;
        // A static call that fills the environment from the options and the machine, so the offers
        // can be checked without opening a link.
        CONNECT_TO_HOST::ConfigureEnvironment(&environment, machine.get());
        EXPECT_EQ(Offers(environment), c.expected);
        EXPECT_EQ(environment.mRollType, 0);
        EXPECT_EQ(environment.mDeviceType, "EDG");
        EXPECT_EQ(environment.mVendor, "ZRV");
        EXPECT_EQ(environment.mDefs, NDcsParser::EdgerDefRecords());
    }
}

TEST_F(HostConnection, NoHostConfiguredIsQuietUnlessADownloadFollows)
{
    Options().Connection.GoToID(NDcsOptions::CONNECTION_NONE);
    // Set to true beforehand: the quiet pass must leave the flag as it is, while the failure
    // before a download further down must turn it to false.
    Options().ConnectedToHost.SetValue(true);
    {
        CONNECT_TO_HOST connect(status.get(), machine.get(), nullptr);
        Attach(connect);
        connect.ExecuteState();
    }
    // The local file connection is set up even though no host is configured.
    EXPECT_NE(status->GetLocalFileConnection(), nullptr);
    EXPECT_EQ(status->GetHostConnection(), nullptr);
    EXPECT_EQ(responder.Count(), 0u);
    EXPECT_TRUE(Options().ConnectedToHost.GetValue());

    // Before a download the operator learns that no host is set up.
    SetSource(NJob::NTray::SOURCE_HOST);
    // The third argument is the state to go to after connecting. Its presence turns a missing host
    // from a silent outcome into an error.
    CONNECT_TO_HOST connect(status.get(), machine.get(),
                            new DOWNLOAD_JOB(status.get(), machine.get(), std::string("4711"), false));
    Attach(connect);
    EXPECT_EQ(ArvexTest::KeyOf(ArvexTest::ErrorOf([&] { connect.ConnectToHost(); })), "NO_HOST_CONFIGURED");
    EXPECT_FALSE(Options().ConnectedToHost.GetValue());
    // After the failure the waiting download is dropped and the operator is led to the home
    // screen.
    std::unique_ptr<NCycleState> next(connect.GetNextState(nullptr));
    EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:home");
}

TEST_F(HostConnection, ScriptedHostInitialisesTheLinkAndAReconnectReplacesOnlyTheHostLink)
{
    unsigned short port = 0;
    // Listen reports the port through its reference argument, so the host options can be filled in
    // only after this call.
    Socket listener = Listen(port);
    RemoteHost(port, NDcsOptions::INIT_AUTO);
    Options().Trcfmt.GoToID(2);
    Options().TrcNumPts.GoToID(800);
    Options().TrcAngle.GoToID(4);

    // Written by the host thread without a lock, so it may be read only after the join below.
    std::vector<std::vector<std::string>> answers;
    std::thread hostThread([&] {
        // One session for each of the two connections. With fewer connections the thread would
        // stay in Accept and the join would not return.
        for (int session = 0; session < 2; ++session) {
            Socket s = Accept(listener);
            ScriptedHost host(s.Fd());
            answers.push_back(AnswerInitialisation(host));
        }
    });

    CONNECT_TO_HOST first(status.get(), machine.get(), nullptr);
    Attach(first);
    first.ExecuteState();
    const auto local = status->GetLocalFileConnection();
    const auto host = status->GetHostConnection();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(Options().ConnectedToHost.GetValue());
    EXPECT_EQ(host->GetDefinitionNumber(), 17u);
    EXPECT_EQ(host->GetEnvironment().mAddress, "127.0.0.1");
    EXPECT_EQ(host->GetEnvironment().mPort, std::to_string(port));

    CONNECT_TO_HOST second(status.get(), machine.get(), nullptr);
    Attach(second);
    second.ExecuteState();
    hostThread.join();
    // A reconnect keeps the local file connection as the same object and puts a new one in place
    // of the host link.
    EXPECT_EQ(status->GetLocalFileConnection(), local);
    ASSERT_NE(status->GetHostConnection(), nullptr);
    EXPECT_NE(status->GetHostConnection(), host);

    // The edger's INI answer carries the offered formats.
    ASSERT_EQ(answers.size(), 2u);
    // Format 2 with 800 points and all spacings makes 1 x 3 = 3 offers, in the order E, U, C.
    const std::vector<std::string> expectedOffers{"TRCFMT=2;800;E;B", "TRCFMT=2;800;U;B", "TRCFMT=2;800;C;B"};
    std::vector<std::string> offers;
    for (const std::string& line : answers[0])
        if (line.rfind("TRCFMT=", 0) == 0)
            offers.push_back(line);
    EXPECT_EQ(offers, expectedOffers);

    // Each connection showed the connecting text, then cleared it.
    std::vector<std::string> texts;
    for (const auto& dialog : responder.Seen())
        texts.push_back(dialog.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Connecting to host...", "", "Connecting to host...", ""}));
    EXPECT_EQ(status->GetStateInfo(), "");
}

TEST_F(HostConnection, HostThatNeverAnswersLeavesNoConnection)
{
    // Set through a static call before the first connection, so both attempts below run with these
    // timings.
    CONNECT_TO_HOST::SetLinkTimings(CONNECT_TO_HOST::LinkTimings{0, 300, 300});
    unsigned short port = 0;
    Socket listener = Listen(port);
    RemoteHost(port, NDcsOptions::INIT_AUTO);
    Options().ConnectedToHost.SetValue(true);
    std::thread hostThread([&] {
        for (int session = 0; session < 2; ++session) {
            Socket s = Accept(listener);
            ScriptedHost host(s.Fd());
            // The host accepts the link and reads from it without replying, so the attempt fails
            // in the initialisation and not for want of a listener.
            host.Drain(800);
        }
    });

    {
        CONNECT_TO_HOST connect(status.get(), machine.get(), nullptr);
        Attach(connect);
        // No state follows, so the failure must not throw: it shows only in the missing connection
        // and the cleared flag.
        connect.ExecuteState();
    }
    EXPECT_EQ(status->GetHostConnection(), nullptr);
    EXPECT_FALSE(Options().ConnectedToHost.GetValue());
    // The clearing dialog was not sent: the connecting text stays.
    EXPECT_EQ(status->GetStateInfo(), "Connecting to host...");

    // Before a host download the failure is the operator's error.
    SetSource(NJob::NTray::SOURCE_HOST);
    CONNECT_TO_HOST connect(status.get(), machine.get(),
                            new DOWNLOAD_JOB(status.get(), machine.get(), std::string("4711"), false));
    Attach(connect);
    const NUtils::NWException error = ArvexTest::ErrorOf([&] { connect.ConnectToHost(); });
    EXPECT_EQ(ArvexTest::KeyOf(error), "UNABLE_TO_CONNECT_TO_HOST");
    EXPECT_EQ(error.GetStringTranslatedForUI(false), "Unable to connect to the host computer.  Please verify that "
                                                     "the connections and settings are correct.");
    hostThread.join();
    std::unique_ptr<NCycleState> next(connect.HandleError("failed"));
    EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:production");
}

TEST_F(HostConnection, SerialHostInSimulationUsesTheSimulatedPort)
{
    Options().ConnectionPortType.GoToID(NDcsOptions::PORT_SERIAL);
    Options().Connection.GoToID(NDcsOptions::CONNECTION_SERIAL);
    // Without an initialisation exchange nothing has to answer at the other end of the terminal,
    // so no host thread is needed.
    Options().Initialization.GoToID(NDcsOptions::INIT_NONE);
    PseudoTerminal terminal;
    ASSERT_FALSE(terminal.Device().empty());
    Options().SimulationSerialPort.SetValue(terminal.Device());
    Options().BaudRate.GoToID(3);
    CONNECT_TO_HOST connect(status.get(), machine.get(), nullptr);
    Attach(connect);
    connect.ConnectToHost();
    const auto host = status->GetHostConnection();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetEnvironment().mAddress, terminal.Device());
    // The option's id is passed on as it is, not converted to a rate.
    EXPECT_EQ(host->GetEnvironment().mSerialPortSetting.mBaudRate, 3);
}

TEST_F(HostConnection, SettingsPageReplacesTheLinkWhileTheCycleUsesIt)
{
    unsigned short port = 0;
    Socket listener = Listen(port);
    RemoteHost(port, NDcsOptions::INIT_NONE);
    std::atomic<bool> done{false};
    std::thread hostThread([&] {
        std::vector<Socket> peers;
        // The limit on Accept brings the loop back to look at the done flag. Accepted sockets are
        // kept until the thread ends, so the host side does not close a link the cycle may still
        // be reading.
        while (!done)
            if (Socket s = Accept(listener, 50); s.Fd() >= 0)
                peers.push_back(std::move(s));
    });

    // The page connects again and again on its thread; the cycle thread keeps
    // taking the current link and reading it. Before each new connection the
    // page waits until the reader has taken a link again, so the two always
    // overlap, however the threads are scheduled.
    std::atomic<bool> pageDone{false};
    std::atomic<int> seen{0};
    std::atomic<int> overlaps{0};
    std::thread page([&] {
        for (int i = 0; i < 15; ++i) {
            // Taken before the connection starts, so the wait below needs at least one further
            // read by the cycle thread. If none comes within the limit the round is not counted,
            // and the final check for 15 fails instead of the test hanging.
            const int before = seen.load();
            CONNECT_TO_HOST connect(status.get(), machine.get(), nullptr);
            Attach(connect);
            connect.ExecuteState();
            if (ArvexTest::WaitUntil([&] { return seen.load() > before; }, 20000))
                ++overlaps;
        }
        pageDone = true;
    });
    while (!pageDone) {
        // The link is fetched once per round and that handle is used throughout, while the page
        // may replace the one in the status. Rounds before the first connection find none and are
        // skipped.
        if (const auto link = status->GetHostConnection()) {
            EXPECT_EQ(link->GetEnvironment().mAddress, "127.0.0.1");
            ++seen;
        }
        std::this_thread::yield();
    }
    page.join();
    // Set only after the page thread has ended, so the host goes on accepting until the last
    // connection has been made.
    done = true;
    hostThread.join();
    EXPECT_EQ(overlaps.load(), 15);
    EXPECT_NE(status->GetHostConnection(), nullptr);
}
