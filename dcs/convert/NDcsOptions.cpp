/*
 * Builds and runs the settings group for the link to the host: the constructor sets up names,
 * labels and list entries, puts the parameters into the group and brings them in line with the
 * selected port type. Later changes arrive in UpdateObserver, which refreshes the fields and, for
 * connection changes, goes through UpdateConnectionStatus to the two buttons. ConnectionPortType
 * leads: it narrows Connection, and Connection then decides which address, port and baud rate
 * fields show. Saved values are loaded by AddToSetupSystem, which the constructor does not call.
 */
#include "dcs/convert/NDcsOptions.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <utility>

#include "nutils/system/NNetworkTools.h"
#include "nutils/setup/NSetupSystem.h"

NDcsOptions_Language::NDcsOptions_Language() : NUtils::NWLanguageDefinition("NDcs", "NDcsOptions")
{
    // Called from this constructor's body because virtual calls reach this class's DefineText only
    // from here on, not while the base class is being constructed.
    LoadText();
}

// The first string of each pair is the key that NDcsOptions::Text looks up, the second the wording
// shown: "EVEN" gives "E (Even)". A key used in InitCommSettings needs an entry here.
void NDcsOptions_Language::DefineText()
{
    const std::pair<const char*, const char*> texts[] = {
        {"None", "None"},
        {"Auto-Connect", "Auto-Connect"},
        {"Local", "Local"},
        {"HOST", "Host"},
        {"DEVICE", "Device"},
        {"Remote", "Remote"},
        {"Serial", "Serial"},
        {"Ethernet", "Ethernet"},
        {"Serial - (3B)", "Serial - (3B)"},
        {"Serial - (4T)", "Serial - (4T)"},
        {"Automatic", "Automatic"},
        {"Back", "Back"},
        {"Center", "Center"},
        {"Base", "Base"},
        {"Base %", "Base %"},
        {"Fixed", "Fixed"},
        {"Percent", "Percent"},
        {"Front", "Front"},
        {"EVEN", "E (Even)"},
        {"UNEVEN", "U (Uneven)"},
        {"CREATIVE", "C (Creative)"},
        {"ALL", "All"},
        {"400", "400"},
        {"800", "800"},
        {"BOTH", "Both"},
        {"PORT_TYPE", "Port Type"},
        {"CONNECTION_TYPE", "Connection Type"},
    };
    for (const auto& [key, text] : texts) {
        SetText(key, text);
    }
}

namespace {

// The user level of a technician (Base 0, Tech 1).
constexpr int kTechnicianLevel = 1;

// Adds one item per pair, handing its ownership to the list, then selects by id and not by
// position: for TrcAngle, 4 selects the entry with id 4, which stands at index 3. Existing items
// are not removed, so a second call on the same list would add to them.
void Fill(NUtils::NListParam& list, std::initializer_list<std::pair<int, std::string>> entries, int selected)
{
    for (const auto& [id, text] : entries) {
        list.AddItem(std::make_unique<NUtils::NListItem>(text, "", id, true));
    }
    list.GoToID(selected, NUtils::NListParam::CURRENT_MOVED);
}

} // namespace

// The order matters: names and list entries exist before the parameters join the group, and the
// visibility pass comes last because it reads the selections made before it.
NDcsOptions::NDcsOptions() : NParamGroup("ToHost"), NWLanguage(NDcsOptions_Language().GetClassID())
{
    SetDescription("DCS");
    InitSettings();
    InitCommSettings();
    AddToStorage();
    HideConnectionFieldsAsNeeded();
}

NDcsOptions::~NDcsOptions()
{
    // Observers are removed here because the parameters are members and still exist while the body
    // runs; afterwards they are destroyed one by one, and none of them may call back into a
    // half-destroyed group.
    ConnectedToHost.RemoveObserver(this);
    ConnectionPortType.RemoveObserver(this);
    Initialization.RemoveObserver(this);
    for (NUtils::NParam* param : GetAllParams()) {
        param->RemoveObserver(this);
    }
}

std::string NDcsOptions::Text(const char* key) const
{
    return GetTranslatedText(key).GetUTF8();
}

void NDcsOptions::InitSettings()
{
    StripLeadingZeros.Init(false, "StripLeadingZeros");
    StripLeadingZeros.SetUILabel("Strip Leading Zeroes");
    StripLeadingZeros.SetVisible(false);
}

void NDcsOptions::InitCommSettings()
{
    ConnectionPortType.SetName("ConnectionPortType");
    ConnectionPortType.SetUILabel(Text("PORT_TYPE"));
    Fill(ConnectionPortType, {{PORT_NONE, Text("None")}, {PORT_SERIAL, Text("Serial")}, {PORT_ETHERNET, Text("Ethernet")}},
         PORT_NONE);

    Connection.SetName("Connection");
    Connection.SetUILabel(Text("CONNECTION_TYPE"));
    Fill(Connection,
         {{CONNECTION_NONE, Text("None")},
          {CONNECTION_AUTO, Text("Auto-Connect")},
          {CONNECTION_LOCAL, Text("Local")},
          {CONNECTION_REMOTE, Text("Remote")},
          {CONNECTION_SERIAL, Text("Serial")}},
         CONNECTION_NONE);

    IpAddress.Init(kDefaultHostAddress, "IpAddress");
    IpAddress.SetUILabel("IP Address");
    // The laboratory host the link connects to: the HMI may set only an
    // IPv4 address or a host name.
    IpAddress.SetNamesHost(true);
    // The bounds are those of a 16-bit port number; the default, 33512, lies within them.
    Port.Init(kDefaultPort, 0, 65535, "Port");
    Port.SetUILabel("Port");
    SimulationSerialPort.Init("/dev/ttyS3", "SimulationSerialPort");
    SimulationSerialPort.SetVisible(false);
    // The line the application opens and writes: a technician's setting, and
    // only ever a serial device.
    SimulationSerialPort.SetRequiredUserLevel(kTechnicianLevel);
    SimulationSerialPort.SetNamesSerialDevice(true);

    BaudRate.SetName("BaudRate");
    BaudRate.SetUILabel("BaudRate");
    // The ids are positions, not rates: 115200 has id 4, so code that needs the rate must map the
    // id or read the item's text.
    Fill(BaudRate, {{0, "9600"}, {1, "19200"}, {2, "38400"}, {3, "57600"}, {4, "115200"}}, 0);
    BaudRate.SetVisible(false);
    Initialization.SetName("Initialization");
    Initialization.SetUILabel("InitializationType");
    Fill(Initialization, {{INIT_AUTO, "Auto"}, {INIT_PRESET, "Preset"}, {INIT_NONE, "None"}}, INIT_AUTO);
    Trcfmt.SetName("Trcfmt");
    Trcfmt.SetUILabel("TraceFormat");
    Fill(Trcfmt, {{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}}, 1);
    TrcNumPts.SetName("TrcNumPts");
    TrcNumPts.SetUILabel("TraceNumPts");
    // Here the ids of the first two entries are the point counts themselves, while the entry for
    // both has the id 3, which must not be taken for a count.
    Fill(TrcNumPts, {{400, Text("400")}, {800, Text("800")}, {3, Text("BOTH")}}, 3);
    TrcAngle.SetName("TrcAngle");
    TrcAngle.SetUILabel("TraceAngle");
    // Three ids are the character codes of their letters, so 'E' is stored as 69; the entry for
    // all has the plain number 4.
    Fill(TrcAngle, {{'E', Text("EVEN")}, {'U', Text("UNEVEN")}, {'C', Text("CREATIVE")}, {4, Text("ALL")}}, 4);

    // The name serves as both the parameter name and the button label, while the action value is a
    // separate string.
    for (auto [button, name, action] : {std::tuple{&Connect, "Connect", "CONNECT_TO_HOST"},
                                        std::tuple{&Disconnect, "Disconnect", "DISCONNECT_FROM_HOST"}}) {
        button->SetName(name);
        button->SetUILabel(name);
        button->SetActionValue(action);
    }
    Disconnect.SetEnabled(false);
    ConnectedToHost.Init(false, "ConnectedToHost");
    ConnectedToHost.SetUILabel("Connected");
    ConnectedToHost.SetEnabled(false);

    // Observing starts only after the lists are filled, so the initial selections above do not run
    // UpdateObserver on unfinished settings.
    ConnectionPortType.AddObserver(this);
    Initialization.AddObserver(this);
}

void NDcsOptions::AddToStorage()
{
    for (NUtils::NParam* param : std::initializer_list<NUtils::NParam*>{
             &StripLeadingZeros, &ConnectionPortType, &Connection, &IpAddress, &Port, &SimulationSerialPort, &BaudRate,
             &Initialization, &Trcfmt, &TrcNumPts, &TrcAngle, &Connect, &Disconnect, &ConnectedToHost}) {
        Add(param);
    }
    ConnectedToHost.AddObserver(this);
}

// Registers the settings that are kept between runs. The buttons and ConnectedToHost are left out
// because they describe actions and the present state, not a choice to restore.
void NDcsOptions::AddToSetupSystem()
{
    for (NUtils::NParam* param :
         std::initializer_list<NUtils::NParam*>{&StripLeadingZeros, &ConnectionPortType, &Connection, &IpAddress, &Port,
                                                &SimulationSerialPort, &BaudRate, &Initialization, &Trcfmt, &TrcNumPts,
                                                &TrcAngle}) {
        NSetupSystem::Add(kSetupAddress, param);
    }
    // Loading comes after the loop so that the parameters are already registered under this
    // address when the stored values are read.
    NSetupSystem::Load(kSetupAddress);
}

// Changes only whether the entry is displayed. The item stays in the list, so its id can still be
// the selected one, and callers must move the selection themselves where that matters.
void NDcsOptions::ShowConnectionEntry(int id, bool shown)
{
    for (unsigned i = 0; i < Connection.GetItemCount(); ++i) {
        NUtils::NListItem* item = Connection.GetListItem(static_cast<int>(i));
        if (item->GetId() == id) {
            item->SetDisplayed(shown);
        }
    }
}

void NDcsOptions::SetAllConnectionVisible()
{
    for (unsigned i = 0; i < Connection.GetItemCount(); ++i) {
        Connection.GetListItem(static_cast<int>(i))->SetDisplayed(true);
    }
}

void NDcsOptions::SetButtons(bool connectEnabled, bool disconnectEnabled)
{
    Connect.SetEnabled(connectEnabled);
    Disconnect.SetEnabled(disconnectEnabled);
}

// Works in two stages: the switch adjusts the Connection list to the port type and may change its
// selection, then the lines after it derive the other fields' visibility from the resulting
// selection.
void NDcsOptions::HideConnectionFieldsAsNeeded()
{
    switch (ConnectionPortType.GetId()) {
    // Without a port there is nothing to connect, so the choice returns to none, both buttons go
    // off, the port number returns to its default and the address is emptied.
    case PORT_NONE:
        Connection.GoToID(CONNECTION_NONE, NUtils::NListParam::CURRENT_MOVED);
        Connection.SetVisible(false);
        SetButtons(false, false);
        Port.SetValue(kDefaultPort);
        IpAddress.SetValue(std::string());
        break;
    case PORT_SERIAL:
        Connection.SetEnabled(true);
        SetAllConnectionVisible();
        // Only None and Serial stay displayed. As Serial is then selected outright and the list
        // hidden, the operator has no choice to make here.
        for (int id : {CONNECTION_AUTO, CONNECTION_LOCAL, CONNECTION_REMOTE}) {
            ShowConnectionEntry(id, false);
        }
        IpAddress.SetValue(std::string());
        Connection.GoToID(CONNECTION_SERIAL, NUtils::NListParam::CURRENT_MOVED);
        Connection.SetVisible(false);
        break;
    case PORT_ETHERNET:
        Connection.SetEnabled(true);
        SetAllConnectionVisible();
        ShowConnectionEntry(CONNECTION_SERIAL, false);
        // Serial may still be selected from an earlier serial port type. Its entry has just been
        // hidden, so the selection moves to none; other selections are kept.
        if (Connection.GetId() == CONNECTION_SERIAL) {
            Connection.GoToID(CONNECTION_NONE, NUtils::NListParam::CURRENT_MOVED);
        }
        Connection.SetVisible(true);
        break;
    default:
        break;
    }
    SimulationSerialPort.SetVisible(false);

    // Read after the switch, which may have moved the selection. Local and Remote show address and
    // port, Auto-Connect only the port, Serial only the baud rate, and None shows none of the
    // three.
    const int connection = Connection.GetId();
    const bool address = connection == CONNECTION_LOCAL || connection == CONNECTION_REMOTE;
    const bool port = address || connection == CONNECTION_AUTO;
    IpAddress.SetVisible(address);
    Port.SetVisible(port);
    BaudRate.SetVisible(connection == CONNECTION_SERIAL);
}

void NDcsOptions::UpdateObserver(NUtils::NObservable* source, void* argument)
{
    if (source == &ConnectionPortType) {
        std::printf("ConnectionPortType changed\n");
        HideConnectionFieldsAsNeeded();
    } else if (source == &ConnectedToHost || source == &Connection) {
        // A change of connection type counts as not connected, so false is passed; only a change
        // of ConnectedToHost itself passes on its own value.
        UpdateConnectionStatus(source == &ConnectedToHost ? ConnectedToHost.GetValue() : false);
        HideConnectionFieldsAsNeeded();
        // Done after the fields were refreshed, because that step may empty the address. For Local
        // the machine's own IPv4 address is filled in and locked against editing.
        if (Connection.GetId() == CONNECTION_LOCAL) {
            IpAddress.SetValue(NNetworkTools::GetLocalIPV4Address());
            IpAddress.SetEnabled(false);
        } else {
            IpAddress.SetEnabled(true);
        }
    } else if (source == &Initialization && Initialization.GetId() == INIT_NONE) {
        SetButtons(false, false);
    }
    // The base class gets every notification, including those handled above.
    NParamGroup::UpdateObserver(source, argument);
}

void NDcsOptions::UpdateConnectionStatus(bool connected)
{
    std::printf("NDcsOptions::UpdateConnectStatus(%d)\n", connected ? 1 : 0);
    ConnectedToHost.SetValue(connected);
    // No port type overrides everything else. Otherwise, with automatic or preset initialization,
    // exactly one button is enabled: connected gives Connect off and Disconnect on.
    if (ConnectionPortType.GetId() == PORT_NONE) {
        SetButtons(false, false);
    } else if (Initialization.GetId() == INIT_NONE) {
        SetButtons(true, true);
    } else {
        SetButtons(!connected, connected);
    }
}
