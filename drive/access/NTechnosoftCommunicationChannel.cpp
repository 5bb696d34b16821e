/*
 * Opens, selects and closes one channel of the motion library and reports failures as logged
 * exceptions. mIndex is the library's handle and counts only while mOpen is true. Open must
 * succeed before Select, and the destructor closes whatever is still open.
 */
#include "drive/access/NTechnosoftCommunicationChannel.h"

#include "drive/lib/TmlLib.h"
#include "nutils/text/NWException.h"

void NTechnosoftCommunicationChannel_Language::DefineText()
{
    SetText("UNABLE_TO_OPEN_COM_CHANNEL", "Unable to open communication channel.");
    SetText("UNABLE_TO_SELECT_COM_CHANNEL", "Unable to select communication channel.");
}

NTechnosoftCommunicationChannel::NTechnosoftCommunicationChannel(const std::string& device, uint8_t channelType,
                                                                 uint8_t spare, uint8_t hostId,
                                                                 unsigned long baudRate)
    : NWLanguage(NTechnosoftCommunicationChannel_Language().GetClassID()),
      mDeviceName(device),
      mChannelType(channelType),
      mSpare(spare),
      mHostId(hostId),
      mBaudRate(baudRate)
{
}

// Copies the parameters but neither mIndex nor mOpen: the copy does not share the open channel,
// which both destructors would otherwise close, and needs its own Open.
NTechnosoftCommunicationChannel::NTechnosoftCommunicationChannel(const NTechnosoftCommunicationChannel& other)
    : NWLanguage(other),
      mDeviceName(other.mDeviceName),
      mChannelType(other.mChannelType),
      mSpare(other.mSpare),
      mHostId(other.mHostId),
      mBaudRate(other.mBaudRate)
{
}

NTechnosoftCommunicationChannel::~NTechnosoftCommunicationChannel()
{
    Close();
}

void NTechnosoftCommunicationChannel::Open()
{
    // Reopening must release the old channel first, because mIndex is about to be overwritten.
    Close();
    mIndex = TS_OpenChannel(mDeviceName.c_str(), mChannelType, mHostId, static_cast<uint32_t>(mBaudRate));
    // A negative index means failure. mOpen then stays false, so a later Close or the destructor
    // does nothing.
    if (mIndex >= 0) {
        mOpen = true;
        NLog::Log(&mLogSource, NLog::LOG_AUTOMATION, NLog::LEVEL_SWD2, "#%d: Channel opened.", mIndex);
        return;
    }
    NLog::Log(&mLogSource, NLog::LOG_AUTOMATION, NLog::LEVEL_ERR, "Unable to open channel with params %s %d %d %d",
              mDeviceName.c_str(), mChannelType, mHostId, static_cast<int>(mBaudRate));
    NLog::Log(&mLogSource, NLog::LOG_AUTOMATION, NLog::LEVEL_ERR, "#%d: Unable to open: %s.", mIndex,
              TS_GetLastErrorText());
    throw NUtils::NWException(this, "UNABLE_TO_OPEN_COM_CHANNEL");
}

void NTechnosoftCommunicationChannel::Close()
{
    // Makes repeated calls harmless and keeps an index that is no longer valid from the library.
    if (!mOpen)
        return;
    TS_CloseChannel(mIndex);
    mOpen = false;
    NLog::Log(&mLogSource, NLog::LOG_AUTOMATION, NLog::LEVEL_SWD2, "#%d: Channed closed.", mIndex);
}

// Does the same as Close but writes no log line; a later Close finds mOpen false and returns.
void NTechnosoftCommunicationChannel::CloseAtThreadEnd()
{
    if (!mOpen)
        return;
    TS_CloseChannel(mIndex);
    mOpen = false;
}

void NTechnosoftCommunicationChannel::Select()
{
    // mOpen is tested first, so the library is not asked to select a closed channel; that case
    // ends in the same exception as a refused selection.
    if (mOpen && TS_SelectChannel(mIndex)) {
        NLog::Log(&mLogSource, NLog::LOG_AUTOMATION, NLog::LEVEL_SWD2, "#%d: Channed selected.", mIndex);
        return;
    }
    NLog::Log(&mLogSource, NLog::LOG_AUTOMATION, NLog::LEVEL_ERR, "#%d: Unable to select.", mIndex);
    throw NUtils::NWException(this, "UNABLE_TO_SELECT_COM_CHANNEL");
}
