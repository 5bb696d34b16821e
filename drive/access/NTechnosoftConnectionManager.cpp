#include "drive/access/NTechnosoftConnectionManager.h"

#include "drive/board/NTechnosoftBoard.h"
#include "nutils/thread/NThread.h"

#include <cstdio>
#include <exception>
#include <vector>

struct NTechnosoftConnectionManager::Records {
    NUtils::NSemaphore mLock{"NTechnosoftConnectionManager init lock", 1, 1};
    std::map<uint64_t, std::unique_ptr<NTechnosoftTmlLibThread>> mThreads;
};

namespace {

// Removes the calling thread's records from every manager still alive when
// the thread ends; the channels close in that thread, where they were opened.
class ThreadEndHook {
public:
    void Watch(const std::shared_ptr<NTechnosoftConnectionManager::Records>& records)
    {
        for (const auto& watched : mWatched)
            if (!watched.owner_before(records) && !records.owner_before(watched))
                return;
        mWatched.push_back(records);
    }
    ~ThreadEndHook()
    {
        const uint64_t self = NThread::GetCurrentThreadId();
        for (const auto& watched : mWatched) {
            auto records = watched.lock();
            if (!records)
                continue;
            std::unique_ptr<NTechnosoftTmlLibThread> record;
            NUtils::NSemaphoreGuard guard(records->mLock);
            auto it = records->mThreads.find(self);
            if (it != records->mThreads.end()) {
                record = std::move(it->second);
                records->mThreads.erase(it);
            }
            if (record)
                record->GetCommunicationChannel().CloseAtThreadEnd();
            record.reset();
        }
    }

private:
    std::vector<std::weak_ptr<NTechnosoftConnectionManager::Records>> mWatched;
};

ThreadEndHook& Hook()
{
    thread_local ThreadEndHook hook;
    return hook;
}

} // namespace

NTechnosoftTmlLibThread::NTechnosoftTmlLibThread(const NTechnosoftCommunicationChannel& channel)
    : mChannel(channel), mThreadId(NThread::GetCurrentThreadId())
{
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Thread id#%lu created.",
              static_cast<unsigned long>(mThreadId));
}

NTechnosoftConnectionManager::NTechnosoftConnectionManager(const NTechnosoftCommunicationChannel& channel,
                                                           NTechnosoftListOfBoards* boards)
    : mRecords(std::make_shared<Records>()), mChannel(channel), mBoards(boards)
{
}

NTechnosoftConnectionManager::~NTechnosoftConnectionManager()
{
    ClearAllTmlLibThread();
}

NTechnosoftTmlLibThread* NTechnosoftConnectionManager::RecordOfCallingThread()
{
    const uint64_t self = NThread::GetCurrentThreadId();
    auto& slot = mRecords->mThreads[self];
    if (!slot) {
        Hook().Watch(mRecords);
        slot = std::make_unique<NTechnosoftTmlLibThread>(mChannel);
    }
    return slot.get();
}

NTechnosoftTmlLibThread* NTechnosoftConnectionManager::GetTmlLibThread()
{
    NUtils::NSemaphoreGuard guard(mRecords->mLock);
    return RecordOfCallingThread();
}

NTechnosoftCommunicationChannel* NTechnosoftConnectionManager::GetCommunicationChannel()
{
    return &GetTmlLibThread()->GetCommunicationChannel();
}

size_t NTechnosoftConnectionManager::GetNumberOfTmlLibThread() const
{
    NUtils::NSemaphoreGuard guard(mRecords->mLock);
    return mRecords->mThreads.size();
}

void NTechnosoftConnectionManager::InitCommunication()
{
    mRecords->mLock.P();
    auto dropRecord = [this] {
        auto it = mRecords->mThreads.find(NThread::GetCurrentThreadId());
        if (it != mRecords->mThreads.end())
            mRecords->mThreads.erase(it);
        mRecords->mLock.V();
    };
    try {
        NTechnosoftTmlLibThread* record = RecordOfCallingThread();
        // One channel per thread for the record's whole life.
        if (!record->GetCommunicationChannel().IsOpen())
            record->GetCommunicationChannel().Open();
        if (record->NeedLoadSetup()) {
            if (mBoards)
                mBoards->LoadAllSetup();
            record->SetSetupLoaded(true);
        }
        std::printf("Done Opening Motion Channel\n");
        mRecords->mLock.V();
    } catch (const NUtils::NWException& error) {
        std::printf("Error initializing technosoft communication %s\n", error.ToString().c_str());
        dropRecord();
        throw NUtils::NWException(error);
    } catch (const std::exception& error) {
        std::printf("Error initializing technosoft communication %s\n", error.what());
        dropRecord();
        throw std::exception();
    } catch (...) {
        std::printf("Unknown Error initializing technosoft communication \n");
        dropRecord();
        throw NUtils::NWException("Unknown Error during NTechnosoftConnectionManager::InitCommunication");
    }
}

void NTechnosoftConnectionManager::ClearAllTmlLibThread()
{
    std::map<uint64_t, std::unique_ptr<NTechnosoftTmlLibThread>> records;
    {
        NUtils::NSemaphoreGuard guard(mRecords->mLock);
        records.swap(mRecords->mThreads);
    }
    records.clear();
}
