// The binding against a real message broker, with the Python stand-in of the
// HMI server on the other side: a value written on the HMI reaches its
// parameter and comes back once; a login leaves no password on the wire.
// The queues of the service "ux" have fixed names, so these tests run alone
// (see ui/CMakeLists.txt).

#include "BindingFixture.h"

#include "hmi/connector/UxConnector.h"
#include "nutils/param/NUIParam.h"
#include "nutils/system/NCommandRunner.h"
#include "ui/binding/widgets/NUxDouble.h"
#include "ui/binding/widgets/NUxUserManagement.h"

#include <sstream>

namespace {

const std::string kQueues = "quintrel.services.ux.";

// The stand-in, run to its end; its JSON lines.
std::vector<std::string> Peer(int port, std::vector<std::string> args, bool mustSucceed = true)
{
    args.insert(args.begin(), {"/usr/bin/python3", ARVEX_SOURCE_DIR "/hmi/connector/tests/hmi_peer.py"});
    args.insert(args.end(), {"--port", std::to_string(port), "--gen-py", ARVEX_HMI_GEN_PY});
    const NUtils::NCommandResult r = NUtils::NSystemCommandRunner().Run(args);
    if (mustSucceed) {
        EXPECT_TRUE(r.Succeeded()) << r.mOutput;
    }
    std::vector<std::string> lines;
    std::istringstream in(r.mOutput);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::string Field(const std::string& line, const std::string& key)
{
    const std::string k = "\"" + key + "\": \"";
    const size_t at = line.find(k);
    if (at == std::string::npos)
        return "(none)";
    const size_t start = at + k.size();
    return line.substr(start, line.find('"', start) - start);
}

class UxEndToEndTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        ARVEX_REQUIRE_BROKER(amqpPort, "ARVEX_TEST_AMQP_PORT");
        port = amqpPort;
        Peer(port, {"purge", "--queue", kQueues + "setValue", "--queue", kQueues + "dataChanged"});
        Quintrel::Services::Connector::QuintrelServiceSettings settings;
        settings.brokerUrl = "amqp://guest:guest@127.0.0.1:" + std::to_string(port) + "/";
        connector = std::make_unique<Quintrel::Services::UXaaS::UxConnector>(settings);
        // The brokers as the application shell runs them: real time, both threads.
        HmiToParamBroker::ReplaceInstance(std::make_unique<HmiToParamBroker>());
        In()->Resume();
        Out()->SetConnector(connector.get());
        Out()->Resume();
        connector->service.RegisterMessageConsumer(In());
    }
    void TearDown() override
    {
        // Nothing is sent any more, then no delivery reaches the inbound broker.
        Out()->SetConnector(nullptr);
        connector.reset();
        BindingFixture::TearDown();
    }
    void HmiWrites(const std::string& address, const std::string& value)
    {
        Peer(port, {"publish", "--queue", kQueues + "dataChanged", "--value", address, value});
    }
    // The values sent to the HMI: at most the count, within the time. (The
    // stand-in's consumer is the queue's last: once it has gone, the queue
    // goes too, so one call must see them all.)
    std::vector<std::string> SetValues(int count, double timeout)
    {
        std::vector<std::string> values;
        for (const auto& line : Peer(port, {"consume", "--queue", kQueues + "setValue", "--count", std::to_string(count),
                                            "--decode", "UxGetSetValue", "--timeout", std::to_string(timeout)},
                                     false))
            if (line.find("\"d_uri\"") != std::string::npos)
                values.push_back(line);
        return values;
    }

    int port = 0;
    std::unique_ptr<Quintrel::Services::UXaaS::UxConnector> connector;
};

TEST_F(UxEndToEndTest, AValueWrittenOnTheHmiReachesItsParameterAndComesBackOnce)
{
    NUtils::NUIDoubleParam feed;
    feed.Init(1.0, 0.0, 10.0, "Feed");
    NUxDouble widget(&feed, "amqp://page_e2e");

    HmiWrites("amqp://page_e2e_Feed_Value", "2.5");
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return feed.GetValue() == 2.5; }, 10000));
    const auto echoed = SetValues(2, 1.5);
    ASSERT_EQ(echoed.size(), 1u) << "sent once";
    EXPECT_EQ(Field(echoed[0], "d_uri"), "amqp://page_e2e_Feed_Value");
    EXPECT_EQ(Field(echoed[0], "d_valueString"), "2.500000");
}

TEST_F(UxEndToEndTest, ALoginLeavesNoPasswordOnTheWire)
{
    NUxUserManagement dialog(Users(), "amqp://pagehome_usr");
    const std::string base = "amqp://pagehome_usr_Management_";
    HmiWrites(base + "_UserSelection_Value", "1");
    HmiWrites(base + "_Password_Value", "516204");
    HmiWrites(base + "_Command_Value", "VERIFY");
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return Users()->GetUserLevel()->GetValue() == 1; }, 10000));
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return Out()->GetEventQueue().empty(); }, 5000));

    // Selection, command text, level, message flag, message, emptied password.
    const auto sent = SetValues(7, 2.0);
    ASSERT_EQ(sent.size(), 6u);
    std::map<std::string, std::string> last;
    for (const auto& line : sent) {
        EXPECT_EQ(line.find("516204"), std::string::npos) << line;
        last[Field(line, "d_uri")] = Field(line, "d_valueString");
    }
    EXPECT_EQ(last[base + "_UserLevel_Value"], "1");
    EXPECT_EQ(last[base + "_ErrorMsg_Value"], "Credentials Accepted");
    EXPECT_EQ(last[base + "_Password_Value"], "");
}

} // namespace
