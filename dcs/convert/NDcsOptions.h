#pragma once
// The settings of the link to the laboratory host: port and connection type,
// host address and port, baud rate, initialization, trace format settings,
// the connected status and the Connect and Disconnect buttons. Kept in
// "commPreferences.xml" under "/comm/". The group keeps the page consistent:
// fields and list entries are shown, hidden, enabled and disabled as the port
// type and connection type change.

#include <string>

#include "nutils/param/NParamGroup.h"
#include "nutils/param/NUIParam.h"
#include "nutils/param/NUIStringParam.h"
#include "nutils/text/NWLanguage.h"

class NDcsOptions_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsOptions_Language();
    void DefineText() override;
};

class NDcsOptions : public NUtils::NParamGroup, public NUtils::NWLanguage {
public:
    enum PortType { PORT_NONE = 0, PORT_SERIAL = 2, PORT_ETHERNET = 8 };
    enum ConnectionType {
        CONNECTION_NONE = 0,
        CONNECTION_SERIAL = 2,
        CONNECTION_AUTO = 3,
        CONNECTION_LOCAL = 4,
        CONNECTION_REMOTE = 5,
    };
    enum InitializationType { INIT_AUTO = 0, INIT_PRESET = 1, INIT_NONE = 2 };
    static constexpr int kDefaultPort = 33512;
    static constexpr const char* kDefaultHostAddress = "192.168.0.10";
    static constexpr const char* kSetupAddress = "commPreferences.xml:/comm/";

    NDcsOptions();
    ~NDcsOptions() override;
    NDcsOptions(const NDcsOptions&) = delete;
    NDcsOptions& operator=(const NDcsOptions&) = delete;

    void InitSettings();
    void InitCommSettings();
    void AddToStorage();
    void AddToSetupSystem();
    void HideConnectionFieldsAsNeeded();
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    void UpdateConnectionStatus(bool connected);
    void SetAllConnectionVisible();

    NUtils::NUIBoolParam StripLeadingZeros;
    NUtils::NUIListParam ConnectionPortType;
    NUtils::NUIListParam Connection;
    NUtils::NUIStringParam IpAddress;
    NUtils::NUIIntParam Port;
    NUtils::NUIStringParam SimulationSerialPort;
    NUtils::NUIListParam BaudRate;
    NUtils::NUIListParam Initialization;
    NUtils::NUIListParam Trcfmt;
    NUtils::NUIListParam TrcNumPts;
    NUtils::NUIListParam TrcAngle;
    NUtils::NUIButtonParam Connect;
    NUtils::NUIButtonParam Disconnect;
    NUtils::NUIBoolParam ConnectedToHost;
    NUtils::NUIStringParam SerialNumber;

private:
    void SetButtons(bool connectEnabled, bool disconnectEnabled);
    void ShowConnectionEntry(int id, bool shown);
    std::string Text(const char* key) const;
};
