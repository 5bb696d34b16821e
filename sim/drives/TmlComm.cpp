// The communication library's calls on the simulated drives.

#include "sim/drives/NTmlSimulationImpl.h"

#include <cstring>

// Delivers queued log texts to the registered handler and reads the selected drive's firmware
// text. Library calls queue their texts under the bus lock; the flush takes texts and handler out
// under that lock and calls the handler after releasing it, so a handler may call the library
// again. Texts flushed while no handler is registered are dropped.
void NTmlSimFlushLog()
{
    std::vector<std::string> texts;
    MSK_LogHandler handler = nullptr;
    {
        auto& impl = NTmlSimulation::Instance().GetImpl();
        std::lock_guard<std::mutex> lock(impl.mMutex);
        texts.swap(impl.mLogTexts);
        handler = impl.mLogHandler;
    }
    if (handler)
        for (const auto& text : texts)
            handler(text.c_str());
}

void MSK_RegisterDebugLogHandler(int level, MSK_LogHandler handler)
{
    auto& impl = NTmlSimulation::Instance().GetImpl();
    std::lock_guard<std::mutex> lock(impl.mMutex);
    // A level of 0 or below unregisters the handler.
    impl.mLogHandler = level > 0 ? handler : nullptr;
}

uint8_t MSK_GetDriveVersion(char* buffer)
{
    std::string error;
    std::string firmware;
    {
        auto& impl = NTmlSimulation::Instance().GetImpl();
        std::lock_guard<std::mutex> lock(impl.mMutex);
        auto& context = impl.ContextOf();
        impl.Journal("MSK_GetDriveVersion", context.mAxis, {});
        auto channel = impl.mChannels.find(context.mChannel);
        auto* drive = context.mAxis >= 0 ? impl.FindDrive(context.mAxis) : nullptr;
        if (!buffer)
            error = "Invalid buffer.";
        else if (channel == impl.mChannels.end() || !channel->second)
            error = "No communication channel is open.";
        else if (!drive)
            error = "No axis is selected.";
        else if (auto failure = impl.InjectedFailure("MSK_GetDriveVersion", context.mAxis))
            error = *failure;
        else
            firmware = drive->mFirmware.substr(0, 5);
    }
    NTmlSimFlushLog();
    if (!error.empty()) {
        NTmlSimSetLastError(error);
        return 0;
    }
    // The caller's buffer needs six bytes: up to five characters and the ending zero. A shorter
    // text such as "AB" is followed by four zeros.
    std::memset(buffer, 0, 6);
    std::memcpy(buffer, firmware.data(), firmware.size());
    return 1;
}
