/*
 * Drives the spindle through parameter reads and writes on the shared serial link. Each operation
 * builds a request from an index, an offset and a word count, passes it through Send, and waits
 * for the reply before going on, so composite operations such as StartJog are strict sequences of
 * exchanges. Reply data goes through the conversions at the end, which turn low-byte-first bytes
 * into integers and drive units into physical values. SetupSerial must have succeeded first:
 * without a link, exchanges yield an empty packet, and only the speed reads and the velocity check
 * throw for it.
 */
#include "machine/spindle/drive/NControllerInterface.h"

#include "nutils/text/NWException.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <iostream>

void NControllerInterface_Language::DefineText()
{
    SetText("ERR_SPEED_UNKNOWN_LINK_DOWN",
            "The spindle speed is unknown: the link to the spindle controller is not set up.");
}

namespace {
// Rounds half away from zero and keeps the low 32 bits.
uint32_t RoundToUnsigned32(double aValue)
{
    // The step through a signed 64-bit integer gives negative values their two's complement form,
    // where a direct cast of a negative double would be undefined: -2.5 rounds to -3 and becomes
    // 0xFFFFFFFD.
    return static_cast<uint32_t>(static_cast<uint64_t>(std::llround(aValue)));
}
} // namespace

// A null aLink selects the process-wide link. Nothing is opened here.
NControllerInterface::NControllerInterface(const std::string& aDeviceName, AMC_Controller_Instance* aLink)
    : NWLanguage(NControllerInterface_Language().GetClassID()),
      mLink(aLink ? aLink : AMC_Controller_Instance::GetInstance()),
      mDeviceName(aDeviceName)
{
}

void NControllerInterface::Log(const char* aFormat, ...)
{
    char line[512];
    va_list args;
    va_start(args, aFormat);
    std::vsnprintf(line, sizeof line, aFormat, args);
    va_end(args);
    NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_SWD2, "%s", line);
}

// ---------------------------------------------------------------- link

void NControllerInterface::SetupSerial() { mLink->SetupSerial(mDeviceName, false); }

void NControllerInterface::CloseConnection() { mLink->SetupSerial(mDeviceName, true); }

bool NControllerInterface::IsConnectionOpened()
{
    const bool needsSetup = mLink->NeedsToSetupSerial();
    // Asking also publishes the state through mLinkNeedsSetup; IsLinkSetUp gives the same answer
    // without that side effect.
    mLinkNeedsSetup.SetValue(needsSetup, false, nullptr, true, true);
    return !needsSetup;
}

bool NControllerInterface::IsLinkSetUp() const { return !mLink->NeedsToSetupSerial(); }

bool NControllerInterface::ReconnectNeeeded() const { return mLink->NeedsToReconnect(); }

AMC_Packet NControllerInterface::SendMessageAndGetResponse(AMC_Packet& aPacket, unsigned aTimeoutMs,
                                                           unsigned aExtraRounds, const std::string& aName,
                                                           bool aKeepLink)
{
    if (IsConnectionOpened())
        return mLink->SendMessageAndGetResponse(aPacket, aTimeoutMs, aExtraRounds, aName, aKeepLink);
    // No exception here: the reply has no data, which the conversions turn into 0 and
    // ConvertDataToString into an empty text.
    return AMC_Packet(NLog::LOG_ROBOT);
}

AMC_Packet NControllerInterface::MakeRequest(COMMAND_FLAGS aCommand, uint8_t aIndex, uint8_t aOffset, uint8_t aWords)
{
    AMC_Packet packet(NLog::LOG_ROBOT);
    packet.GetHeader().SetAddress(AMC_Controller_Instance::kDriveAddress);
    packet.GetHeader().SetCommandFlag(aCommand);
    packet.GetHeader().SetStatus1(aIndex);
    packet.GetHeader().SetStatus2(aOffset);
    // For a read this is the number of words wanted. A write may pass 0, since the CRC update
    // raises the count to fit the data.
    packet.GetHeader().SetDataWords(aWords);
    return packet;
}

AMC_Packet NControllerInterface::Send(AMC_Packet& aPacket, const std::string& aName, bool aKeepLink)
{
    return SendMessageAndGetResponse(aPacket, kTimeoutMs, 0, aName, aKeepLink);
}

AMC_Packet NControllerInterface::Read(const char* aName, uint8_t aIndex, uint8_t aOffset, uint8_t aWords,
                                      bool aKeepLink)
{
    AMC_Packet packet = MakeRequest(COMMAND_READ, aIndex, aOffset, aWords);
    return Send(packet, aName, aKeepLink);
}

void NControllerInterface::Write(const char* aName, uint8_t aIndex, uint8_t aOffset,
                                 const std::vector<uint8_t>& aBytes)
{
    AMC_Packet packet = MakeRequest(COMMAND_WRITE, aIndex, aOffset, 0);
    // The bytes go out as listed, low byte first, so {0x01, 0x00} is the word 0x0001.
    packet.GetPacketData().AppendData(aBytes);
    Send(packet, aName);
}

void NControllerInterface::RequireLinkForSpeed()
{
    // An empty reply would convert to 0 and pass for a standing spindle, so a missing link has to
    // throw before the read.
    if (!IsConnectionOpened())
        throw NUtils::NWException(this, "ERR_SPEED_UNKNOWN_LINK_DOWN");
}

// ---------------------------------------------------------------- composite operations

void NControllerInterface::StartJog(double aRpm)
{
    Log("Turn on Spindle at %f RPM", aRpm);
    {
        AMC_Packet enable = MakeRequest(COMMAND_WRITE, 0x01, 0, 1);
        enable.GetPacketData().AppendData({0x00, 0x00});
        Send(enable, "DriveEnable");
    }
    // The value is not examined; the sequence stops here only if the exchange throws.
    Read("IsDriveEnable", 0x02, 0, 1);
    ReleaseDynamicBrake();
    {
        AMC_Packet velocity = MakeRequest(COMMAND_WRITE, 0x45, 2, 1);
        // Small values fill one word, and the zeros added behind it are the high word because the
        // low byte goes first. 100 drive units give 43691 = 0xAAAB, sent as AB AA 00 00; the word
        // count then rises from 1 to 2.
        velocity.GetPacketData().SetDataAsInt(ConvertToDS1(aRpm / kRpmPerDriveUnit));
        // The velocity command is always one 32-bit value.
        while (velocity.GetPacketData().GetDataLenth() < 4)
            velocity.GetPacketData().AppendData(0);
        Send(velocity, "VelocityLoop");
    }
    Log("End Turning on Spindle");
}

void NControllerInterface::EndJog()
{
    ApplyDynamicBrake();
    Log("Turn off Spindle");
    // The word 0x1001, written to the same place that StartJog sets to 0, after the four brake
    // exchanges are through.
    Write("EndJog", 0x01, 0, {0x01, 0x10});
    Log("End Turning Off Spindle");
}

void NControllerInterface::ConfigureBrakeOutput()
{
    // Repeated before each brake change, so that the user bit written next does not depend on an
    // earlier set-up of the output.
    Write("ConfigDigitialOut", 0x5A, 0, {0x01, 0x00});
    Write("ConfigApplyBrake", 0x5A, 0x3A, {0x01, 0x00});
    Write("ConfigDigitalOutToUserBit0", 0x5A, 0x3F, {0x01, 0x00});
}

void NControllerInterface::SetUserBit(bool aApply)
{
    if (aApply)
        Write("SetUserBit", 0x01, 2, {0x01, 0x00});
    else
        Write("SetUserBit", 0x01, 2, {0x00, 0x00});
}

void NControllerInterface::ApplyDynamicBrake()
{
    Log("Apply Dynamic Brake");
    ConfigureBrakeOutput();
    SetUserBit(true);
    Log("End Apply Dynamic Brake");
}

void NControllerInterface::ReleaseDynamicBrake()
{
    Log("Release Dynamic Brake");
    ConfigureBrakeOutput();
    SetUserBit(false);
    Log("Release Apply Dynamic Brake");
}

void NControllerInterface::CheckVelocityWithinTolerance(double aSpeed, double aTolerance, bool aLenient)
{
    // Zero selects the default of 5 % of the speed, but at least 100: a speed of 1000 gets 100, a
    // speed of 3000 gets 150.
    if (aTolerance == 0)
        aTolerance = std::max(0.05 * aSpeed, 100.0);
    RequireLinkForSpeed();
    const AMC_Packet reply = Read("GetSpeedError", 0x11, 8, 2);
    const double error = ConvertFromDS1(ConvertInt32(reply.GetData()));
    Log("Velocity Speed Error %f", error);
    // The lenient check lets very large errors pass: at speed 1000 with the default tolerance, an
    // error of 1500 throws while 2500 is accepted.
    if (aLenient && std::fabs(error) > 2 * aSpeed)
        return;
    if (std::fabs(error) > std::fabs(aTolerance))
        throw NUtils::NWException("Spindle Not at Speed");
}

// ---------------------------------------------------------------- writes

void NControllerInterface::SetMaxAcceleration(double aAcceleration)
{
    AMC_Packet packet = MakeRequest(COMMAND_WRITE, 0x3E, 0, 0);
    packet.GetPacketData().SetDataAsInt(ConvertToDA4(aAcceleration));
    // A converted value up to 0xFFFF fills one word, and these bytes are its high word: 10000
    // converts to 437 = 0x01B5 and goes out as B5 01 00 00.
    packet.GetPacketData().AppendData({0x00, 0x00});
    Send(packet, "SetMaxAcceleration");
}

void NControllerInterface::SetMaxDeceleration(double aDeceleration)
{
    AMC_Packet packet = MakeRequest(COMMAND_WRITE, 0x3E, 2, 0);
    packet.GetPacketData().SetDataAsInt(ConvertToDA4(aDeceleration));
    Send(packet, "SetMaxDeceleration");
}

void NControllerInterface::SetJogSpeed(double aVelocity)
{
    AMC_Packet packet = MakeRequest(COMMAND_WRITE, 0x3E, 4, 2);
    packet.GetPacketData().SetDataAsInt(ConvertToDS1(aVelocity));
    Send(packet, "SetJogSpeed");
}

void NControllerInterface::DriveStop() { Write("DriveStop", 0x01, 0, {0x01, 0x00}); }

void NControllerInterface::SelectJogMode() { Read("SelectJogMode", 0xD3, 2, 1); }

void NControllerInterface::GetMaxAcceleration() { Read("GetMaxAcceleration", 0x3E, 0, 2); }

// ---------------------------------------------------------------- speed reads

double NControllerInterface::GetCurrentSpeed(bool aKeepLink)
{
    RequireLinkForSpeed();
    const AMC_Packet reply = Read("GetCurrentSpeed", 0x11, 0, 2, aKeepLink);
    // The reply is read as signed, so the direction of rotation shows in the sign. The factor
    // undoes the division made in StartJog.
    const double rpm = ConvertFromDS1(ConvertInt32(reply.GetData())) * kRpmPerDriveUnit;
    std::cout << " Current Speed is " << rpm << std::endl;
    return rpm;
}

double NControllerInterface::GetRequestedSpeed()
{
    RequireLinkForSpeed();
    const AMC_Packet reply = Read("GetRequestedSpeed", 0x11, 4, 2);
    return ConvertFromDS1(ConvertUnsignedInt32(reply.GetData()));
}

double NControllerInterface::GetSpeedError()
{
    RequireLinkForSpeed();
    const AMC_Packet reply = Read("GetSpeedError", 0x11, 8, 2);
    const double error = ConvertFromDS1(ConvertInt32(reply.GetData()));
    std::cout << "Speed Error " << error << std::endl;
    return error;
}

// ---------------------------------------------------------------- diagnostics reads

double NControllerInterface::GetMaxVelocity()
{
    const double value = ConvertFromDS1(ConvertUnsignedInt32(Read("GetMaxVelocity", 0x37, 0, 1).GetData()));
    std::cout << "GetMaxVelocity is " << value << std::endl;
    return value;
}

std::string NControllerInterface::GetFirmware()
{
    const std::string text = Read("GetFirmware", 0x8D, 0, 16).ConvertDataToString();
    std::cout << "Firmware version is " << text << std::endl;
    return text;
}

double NControllerInterface::GetSwitchingFrequency()
{
    // A raw value of 65536 stands for 1000.
    const double value = ConvertUnsignedInt32(Read("GetSwitchingFrequency", 0xD8, 0x73, 2).GetData()) / 65.536;
    std::cout << "Switching Freq is " << value << std::endl;
    return value;
}

int NControllerInterface::GetFeebackInterpolation()
{
    const int value = ConvertInt16(Read("GetFeebackInterpolation", 0x32, 8, 1).GetData());
    std::cout << "Feedback Interpolation is " << value << std::endl;
    return value;
}

double NControllerInterface::GetPeakCurrent()
{
    // The 16-bit result promotes to int and so picks the signed overload of ConvertFromDC1; a raw
    // 4096 gives 7.5.
    const double value = ConvertFromDC1(ConvertInt16(Read("GetPeakCurrent", 0x34, 3, 1).GetData()));
    std::cout << "Peak Current Is  " << value << std::endl;
    return value;
}

int NControllerInterface::GetMaximumPeakCurrent()
{
    // Integer division drops the last digit: 125 gives 12.
    const int value = ConvertInt16(Read("GetMaximumPeakCurrent", 0xD8, 0x58, 1).GetData()) / 10;
    std::cout << "GetMaximumPeakCurrent Is  " << value << std::endl;
    return value;
}

int NControllerInterface::GetKI()
{
    const int value = ConvertInt16(Read("GetKI", 0x32, 8, 1).GetData()) / 10;
    std::cout << "GetKI Is  " << value << std::endl;
    return value;
}

int NControllerInterface::GetOverVoltage()
{
    const int value = ConvertInt16(Read("GetOverVoltage", 0x33, 0, 1).GetData());
    std::cout << "Overvoltage is " << value << std::endl;
    return value;
}

int NControllerInterface::GetUnderVoltage()
{
    const int value = ConvertInt16(Read("GetUnderVoltage", 0x33, 1, 1).GetData());
    std::cout << "Undervoltage is " << value << std::endl;
    return value;
}

int NControllerInterface::GetDriveStatus()
{
    // The word is sign-extended: with its top bit set the result is negative, 0x8000 giving
    // -32768. Mask with 0xFFFF before comparing whole values.
    const int value = ConvertInt16(Read("GetDriveStatus", 0x02, 0, 1).GetData());
    std::cout << "GetDriveStatus is " << value << std::endl;
    return value;
}

int NControllerInterface::ReadEncoderFault()
{
    const int value = ConvertInt16(Read("ReadEncoderFault", 0x27, 3, 1).GetData());
    std::cout << "ReadEncoderFault is " << value << std::endl;
    return value;
}

// ---------------------------------------------------------------- conversions

uint32_t NControllerInterface::ConvertUnsignedInt32(const std::vector<uint8_t>& aData)
{
    uint32_t value = 0;
    const size_t count = std::min<size_t>(aData.size(), 4);
    // Works from the last byte, the most significant, downwards: 78 56 34 12 gives 0x12345678. Of
    // longer data the last four bytes count; shorter data fills the value from the top, so 34 12
    // gives 0x12340000. Empty data gives 0.
    for (size_t i = 0; i < count; ++i)
        value |= static_cast<uint32_t>(aData[aData.size() - 1 - i]) << (24 - 8 * i);
    return value;
}

int32_t NControllerInterface::ConvertInt32(const std::vector<uint8_t>& aData)
{
    return static_cast<int32_t>(ConvertUnsignedInt32(aData));
}

int16_t NControllerInterface::ConvertInt16(const std::vector<uint8_t>& aData)
{
    uint16_t value = 0;
    const size_t count = std::min<size_t>(aData.size(), 2);
    // Same order as the 32-bit form, limited to the last two bytes: 34 12 gives 0x1234, FF FF
    // gives -1.
    for (size_t i = 0; i < count; ++i)
        value = static_cast<uint16_t>(value | (aData[aData.size() - 1 - i] << (8 - 8 * i)));
    return static_cast<int16_t>(value);
}

uint32_t NControllerInterface::ConvertToDA4(double aValue)
{
    return RoundToUnsigned32(aValue * 1000 * 4 / 60 * 0.00065536);
}

double NControllerInterface::ConvertFromDA4(uint32_t aValue)
{
    // Inverse of ConvertToDA4 up to its rounding: 437 gives about 10002. The cast comes first
    // because the product would overflow 32 bits.
    return static_cast<double>(aValue) * 400000000 / 262144 / 4000 * 60;
}

uint32_t NControllerInterface::ConvertToDS1(double aValue)
{
    return RoundToUnsigned32(aValue * 66.66666666666667 * 6.5536);
}

double NControllerInterface::ConvertFromDS1(uint32_t aValue)
{
    // A raw 131072 gives 300. The argument type decides the sign: 0xFFFFFFFF is about 9830400
    // here, but about -0.0023 in the signed overload.
    return static_cast<double>(aValue) * 20000 / 131072 / 66.66666666666667;
}

double NControllerInterface::ConvertFromDS1(int32_t aValue)
{
    return static_cast<double>(aValue) * 20000 / 131072 / 66.66666666666667;
}

double NControllerInterface::ConvertFromDC1(uint32_t aValue) { return static_cast<double>(aValue) / 8192 * 15; }

double NControllerInterface::ConvertFromDC1(int32_t aValue) { return static_cast<double>(aValue) / 8192 * 15; }
