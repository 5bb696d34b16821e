#pragma once
// Per-thread drive access. The motion library keeps its channel, setups and
// axis selection per operating-system thread, so every thread that talks to
// the drives calls InitCommunication first: under one lock it opens the
// thread's own channel (once) and loads every board's setup (once).
//
// A thread's record lives until the thread ends (its channel is then closed
// in that thread), until its InitCommunication fails, or until the manager
// goes. A new thread never inherits the record of an ended one, even when the
// system gives it the same identifier.

#include "drive/access/NTechnosoftCommunicationChannel.h"
#include "nutils/thread/NSemaphore.h"

#include <cstdint>
#include <map>
#include <memory>

class NTechnosoftListOfBoards;

class NTechnosoftTmlLibThread {
public:
    explicit NTechnosoftTmlLibThread(const NTechnosoftCommunicationChannel& channel);
    virtual ~NTechnosoftTmlLibThread() = default;
    NTechnosoftTmlLibThread(const NTechnosoftTmlLibThread&) = delete;
    NTechnosoftTmlLibThread& operator=(const NTechnosoftTmlLibThread&) = delete;

    uint64_t GetRunningThreadId() const { return mThreadId; }
    bool NeedLoadSetup() const { return mNeedSetup; }
    void SetSetupLoaded(bool loaded) { mNeedSetup = !loaded; }
    NTechnosoftCommunicationChannel& GetCommunicationChannel() { return mChannel; }

private:
    NTechnosoftCommunicationChannel mChannel;
    uint64_t mThreadId;
    bool mNeedSetup = true;
    NLogSource mLogSource{"Technosoft thread"};
};

class NTechnosoftConnectionManager {
public:
    NTechnosoftConnectionManager(const NTechnosoftCommunicationChannel& channel, NTechnosoftListOfBoards* boards);
    ~NTechnosoftConnectionManager();
    NTechnosoftConnectionManager(const NTechnosoftConnectionManager&) = delete;
    NTechnosoftConnectionManager& operator=(const NTechnosoftConnectionManager&) = delete;

    // The calling thread's record, created on first use.
    NTechnosoftTmlLibThread* GetTmlLibThread();
    NTechnosoftCommunicationChannel* GetCommunicationChannel();
    void InitCommunication();
    // Deletes every record (each closes its channel).
    void ClearAllTmlLibThread();
    size_t GetNumberOfTmlLibThread() const;

    // What the manager and the thread-end hooks share.
    struct Records;

private:
    NTechnosoftTmlLibThread* RecordOfCallingThread();

    std::shared_ptr<Records> mRecords;
    NTechnosoftCommunicationChannel mChannel;
    NTechnosoftListOfBoards* mBoards;
};
