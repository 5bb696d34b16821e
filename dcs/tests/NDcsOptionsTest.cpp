// Visibility and enabled rules of the host-link settings.

#include "dcs/convert/NDcsOptions.h"

#include <gtest/gtest.h>

#include "nutils/system/NCommandRunner.h"

namespace {

// Drives an options group through port types, connection types and initialization choices, and
// checks which fields become visible or enabled. The checks read the group straight after each
// GoToID call, so its rules must have run by the time that call returns. ExpectShown compares the
// fields with the flags in a Shown, while EntryShown looks inside the Connection list at a single
// entry. State carries over from step to step within a test, so the order of the selections is
// part of what is checked.
struct Shown {
    bool connection, address, port, baud;
};

// The simulation port has no flag in Shown because it must stay hidden in every state checked
// here.
void ExpectShown(const NDcsOptions& o, const Shown& s)
{
    EXPECT_EQ(o.Connection.IsVisible(), s.connection);
    EXPECT_EQ(o.IpAddress.IsVisible(), s.address);
    EXPECT_EQ(o.Port.IsVisible(), s.port);
    EXPECT_EQ(o.BaudRate.IsVisible(), s.baud);
    EXPECT_FALSE(o.SimulationSerialPort.IsVisible());
}

// Looks the entry up by id, not by position; an id that is not in the list reads as not shown,
// just like a hidden entry.
bool EntryShown(const NDcsOptions& o, int id)
{
    for (unsigned i = 0; i < o.Connection.GetItemCount(); ++i) {
        if (o.Connection.GetListItem(static_cast<int>(i))->GetId() == id) {
            return o.Connection.GetListItem(static_cast<int>(i))->IsDisplayed();
        }
    }
    return false;
}

} // namespace

TEST(NDcsOptionsTest, NewGroupAndPortTypes)
{
    NDcsOptions o;
    EXPECT_EQ(o.GetName(), "ToHost");
    EXPECT_EQ(o.GetNumberOfParam(), 14u);
    EXPECT_EQ(o.ConnectionPortType.GetId(), NDcsOptions::PORT_NONE);
    EXPECT_EQ(o.Connection.GetId(), NDcsOptions::CONNECTION_NONE);
    ExpectShown(o, {false, false, false, false});
    EXPECT_FALSE(o.Connect.IsEnabled());
    EXPECT_FALSE(o.Disconnect.IsEnabled());
    EXPECT_EQ(o.Port.GetValue(), 33512);
    EXPECT_EQ(o.IpAddress.GetValue(), "");
    EXPECT_EQ(o.TrcNumPts.GetId(), 3);
    EXPECT_EQ(o.TrcAngle.GetId(), 4);
    EXPECT_EQ(o.TrcAngle.GetDefaultValue(), 'E');
    EXPECT_EQ(o.Connect.GetActionValue(), "CONNECT_TO_HOST");

    // Choosing the serial port also moves Connection to its serial entry, without a separate
    // selection.
    o.ConnectionPortType.GoToID(NDcsOptions::PORT_SERIAL);
    EXPECT_EQ(o.Connection.GetId(), NDcsOptions::CONNECTION_SERIAL);
    ExpectShown(o, {false, false, false, true});
    EXPECT_FALSE(EntryShown(o, NDcsOptions::CONNECTION_REMOTE));

    // The serial entry is no longer offered here, so the selection falls back to CONNECTION_NONE.
    o.ConnectionPortType.GoToID(NDcsOptions::PORT_ETHERNET);
    EXPECT_EQ(o.Connection.GetId(), NDcsOptions::CONNECTION_NONE);
    EXPECT_FALSE(EntryShown(o, NDcsOptions::CONNECTION_SERIAL));
    EXPECT_TRUE(EntryShown(o, NDcsOptions::CONNECTION_REMOTE));
    ExpectShown(o, {true, false, false, false});

    struct Case {
        int connection;
        Shown shown;
    };
    // The flags follow the order in Shown: the automatic connection shows the port but not the
    // address.
    const Case cases[] = {
        {NDcsOptions::CONNECTION_REMOTE, {true, true, true, false}},
        {NDcsOptions::CONNECTION_AUTO, {true, false, true, false}},
        {NDcsOptions::CONNECTION_NONE, {true, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connection);
        o.Connection.GoToID(c.connection);
        ExpectShown(o, c.shown);
    }
}

TEST(NDcsOptionsTest, LocalFillsTheMachineAddressAndConnectionStatusSetsButtons)
{
    auto runner = std::make_shared<NUtils::NFakeCommandRunner>([](const std::vector<std::string>&) {
        NUtils::NCommandResult result;
        result.mExitCode = 0;
        result.mOutput = "10.1.2.3 172.17.0.1\n";
        return result;
    });
    NUtils::NScopedCommandRunner scoped(runner);
    NDcsOptions o;
    o.ConnectionPortType.GoToID(NDcsOptions::PORT_ETHERNET);
    o.Connection.GoToID(NDcsOptions::CONNECTION_REMOTE);
    o.IpAddress.SetValue("192.168.5.5");
    o.Connection.GoToID(NDcsOptions::CONNECTION_LOCAL);
    EXPECT_EQ(o.IpAddress.GetValue(), "10.1.2.3");
    EXPECT_FALSE(o.IpAddress.IsEnabled());
    o.Connection.GoToID(NDcsOptions::CONNECTION_REMOTE);
    EXPECT_EQ(o.IpAddress.GetValue(), "10.1.2.3");
    EXPECT_TRUE(o.IpAddress.IsEnabled());

    o.UpdateConnectionStatus(true);
    EXPECT_FALSE(o.Connect.IsEnabled());
    EXPECT_TRUE(o.Disconnect.IsEnabled());
    // Changing the connection type reports the link as not connected.
    o.Connection.GoToID(NDcsOptions::CONNECTION_AUTO);
    EXPECT_FALSE(o.ConnectedToHost.GetValue());
    EXPECT_TRUE(o.Connect.IsEnabled());

    // Without initialization both buttons go off at first, and a connected status then enables
    // both, not just Disconnect.
    o.Initialization.GoToID(NDcsOptions::INIT_NONE);
    EXPECT_FALSE(o.Connect.IsEnabled());
    EXPECT_FALSE(o.Disconnect.IsEnabled());
    o.UpdateConnectionStatus(true);
    EXPECT_TRUE(o.Connect.IsEnabled());
    EXPECT_TRUE(o.Disconnect.IsEnabled());

    // With no port type, even a connected status leaves both buttons disabled.
    o.ConnectionPortType.GoToID(NDcsOptions::PORT_NONE);
    o.UpdateConnectionStatus(true);
    EXPECT_FALSE(o.Connect.IsEnabled());
    EXPECT_FALSE(o.Disconnect.IsEnabled());
}
