#pragma once
// One channel to the drives: its parameters, and opening, selecting and
// closing it in the motion library for the calling thread.
//
// A channel object stands for at most one open library channel. Copies carry
// the parameters only: each copy opens (and closes) a channel of its own, so
// that no library channel is ever closed twice.

#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <cstdint>
#include <string>

class NTechnosoftCommunicationChannel_Language : public NUtils::NWLanguageDefinition {
public:
    NTechnosoftCommunicationChannel_Language()
        : NWLanguageDefinition("NTechnosoft", "NTechnosoftCommunicationChannel")
    {
        LoadText();
    }
    void DefineText() override;
};

class NTechnosoftCommunicationChannel : public NUtils::NWLanguage {
public:
    // device: "1" for a CAN adapter, the serial device or the drives' network
    // address; the spare byte is kept and copied but never passed on.
    NTechnosoftCommunicationChannel(const std::string& device, uint8_t channelType, uint8_t spare, uint8_t hostId,
                                    unsigned long baudRate);
    NTechnosoftCommunicationChannel(const NTechnosoftCommunicationChannel& other);
    NTechnosoftCommunicationChannel& operator=(const NTechnosoftCommunicationChannel&) = delete;
    ~NTechnosoftCommunicationChannel() override;

    // Opens the channel in the calling thread (closing one this object held
    // open before); throws UNABLE_TO_OPEN_COM_CHANNEL when the library refuses.
    void Open();
    // Closes the channel when this object holds it open, index 0 included.
    void Close();
    // The same without the log line, for a thread that is ending: its
    // thread-local log state may be gone already.
    void CloseAtThreadEnd();
    // Makes the open channel the calling thread's current one; throws
    // UNABLE_TO_SELECT_COM_CHANNEL when it is not open or the library refuses.
    void Select();
    bool IsOpen() const { return mOpen; }

    const std::string& GetDeviceName() const { return mDeviceName; }
    uint8_t GetChannelType() const { return mChannelType; }
    uint8_t GetSpare() const { return mSpare; }
    uint8_t GetHostId() const { return mHostId; }
    unsigned long GetBaudRate() const { return mBaudRate; }
    // 0 until opened, then the library's answer (negative when the open failed).
    int GetChannelIndex() const { return mIndex; }

private:
    std::string mDeviceName;
    uint8_t mChannelType;
    uint8_t mSpare;
    uint8_t mHostId;
    unsigned long mBaudRate;
    int mIndex = 0;
    bool mOpen = false;
    NLogSource mLogSource{"Communication Channel"};
};
