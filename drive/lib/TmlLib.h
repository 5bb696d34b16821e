#pragma once
// The motion library the drive layer calls (functions named TS_).
//
// Declared here, defined by the library the program links: the drive maker's
// on a real machine, or a library that stands in for it with the same calls
// and results (and says so, drive/lib/NMotionLibrary.h). Conventions every
// caller relies on:
// - A call returns a truth value, true meaning success, except
//   TS_OpenChannel (channel index) and TS_LoadSetup (setup index), both
//   negative on failure. After a failure TS_GetLastErrorText, called on the
//   same thread, tells why.
// - The open channel, the loaded setups and the selected axis or group belong
//   to the calling operating-system thread: every thread opens its own
//   channel, loads the setups, sets up its axes, and selects an axis (or a
//   group) before each per-axis (group) call.
// - Positions, speeds and accelerations are in drive internal units; PVT and
//   PT point times are in drive samples.

#include <cstdint>

// Channel kinds of TS_OpenChannel.
enum TS_CHANNEL_TYPE : uint8_t {
    TS_CHANNEL_RS232 = 0,
    TS_CHANNEL_CAN_DEFAULT = 2,
    TS_CHANNEL_CAN_PEAK = 7,
    TS_CHANNEL_ETHERNET = 17,
};

// Receives one unrequested drive message: the drive's axis id, the address of
// the variable that changed and its new value.
using TS_DriveMessageHandler = void (*)(short axisId, short address, long value);

// Channel
int TS_OpenChannel(const char* device, uint8_t channelType, uint8_t hostId, uint32_t baudRate);
bool TS_SelectChannel(int channel);
void TS_CloseChannel(int channel);

// Setup
int TS_LoadSetup(const char* setupFile);
bool TS_SetupAxis(uint8_t axisId, int setupIndex);
bool TS_SetupGroup(uint8_t groupId, int setupIndex);
bool TS_SelectAxis(uint8_t axisId);
bool TS_SelectGroup(uint8_t groupId);

// Drive
bool TS_Reset();
bool TS_ResetFault();
bool TS_Power(int on);
bool TS_GetInput(uint8_t input, uint8_t& value);

// Motion
bool TS_MoveAbsolute(int32_t position, double speed, double acceleration, int moveMoment, int referenceBase);
bool TS_MoveVelocity(double speed, double acceleration, int moveMoment, int referenceBase);
bool TS_Stop();
bool TS_SetPosition(int32_t position);
bool TS_SetTargetPositionToActual();

// TML program
bool TS_Execute(const char* tmlText);
bool TS_CALL_Label(const char* label);
bool TS_CancelableCALL_Label(const char* label);
void TS_ABORT();

// Drive memory
bool TS_GetIntVariable(const char* name, int16_t& value);
bool TS_SetIntVariable(const char* name, int16_t value);
bool TS_GetLongVariable(const char* name, int32_t& value);
bool TS_SetLongVariable(const char* name, int32_t value);
bool TS_GetFixedVariable(const char* name, double& value);
bool TS_SetFixedVariable(const char* name, double value);
bool TS_GetBuffer(uint16_t address, uint16_t* words, uint16_t count);
bool TS_SetBuffer(uint16_t address, const uint16_t* words, uint16_t count);
bool TS_OnlineChecksum(uint16_t firstAddress, uint16_t lastAddress, uint16_t& checksum);
bool TS_DownloadSwFile(const char* path);

// Profiles. TS_PVTSetup prepares the selected drive's point buffer: with
// clearBuffer it empties it, and the drive then expects the integrity counter
// given. The first point of a profile names how its position is meant
// (absolute when positionType is 0) and from which position it starts.
bool TS_PVTSetup(int clearBuffer, int integrityChecks, int changeIntegrityCounter, int absolutePositionSource,
                 int32_t initialPosition, uint16_t integrityCounter, uint16_t lowLevel);
bool TS_SendPVTFirstPoint(int32_t position, double velocity, uint16_t time, uint16_t integrityCounter,
                          int positionType, int32_t initialPosition, int pvtMode, int moveMoment);
bool TS_SendPVTPoint(int32_t position, double velocity, uint16_t time, uint16_t integrityCounter);
bool TS_SendPTFirstPoint(int32_t position, uint16_t time, uint16_t integrityCounter, int positionType,
                         int32_t initialPosition, int ptMode, int moveMoment);
bool TS_SendPTPoint(int32_t position, uint16_t time, uint16_t integrityCounter);

// Errors and drive messages
const char* TS_GetLastErrorText();
void TS_RegisterHandlerForUnrequestedDriveMessages(TS_DriveMessageHandler handler);
// Hands every pending drive message to the registered handler, on the
// calling thread.
void TS_CheckForUnrequestedDriveMessages();
