#pragma once
// What the DCS sessions need from their neighbours, kept to the few calls they
// make: the DCS option values (NDcsLinkOptions), the job being filled
// (NDcsJobTarget: packet-to-job conversion with the interpreter's rules) and a
// lens database that completes a packet (NDcsLensLookup). The job model, the
// DCS interpreter and the lens databases implement these next to their own
// code; tests use small stand-ins.

#include <atomic>
#include <mutex>
#include <string>

#include "nutils/param/NObservable.h"

class NDcsPacket;

// The DCS option values the link reads. A change is announced through
// NotifyObservers, which wakes a host connection waiting on its packet
// semaphore. The settings page writes the values while the link thread reads
// them, so each value is read and written whole.
class NDcsLinkOptions : public NUtils::NObservable {
public:
    NDcsLinkOptions() = default;
    NDcsLinkOptions(const NDcsLinkOptions& other)
        : NUtils::NObservable(other),
          mConnectionPortType(other.mConnectionPortType.load()),
          mConnection(other.mConnection.load()),
          mPort(other.mPort.load()),
          mStripLeadingZeros(other.mStripLeadingZeros.load()),
          mSerialNumber(other.GetSerialNumber())
    {
    }
    NDcsLinkOptions& operator=(const NDcsLinkOptions&) = delete;

    std::atomic<int> mConnectionPortType = 0; // "ConnectionPortType": 0 none, 2 serial, 8 Ethernet
    std::atomic<int> mConnection = 0;         // "Connection": 0 none, 2 serial, 3 auto-connect, 4 local, 5 remote
    std::atomic<int> mPort = 33512;           // "Port"
    std::atomic<bool> mStripLeadingZeros = false;

    std::string GetSerialNumber() const
    {
        std::lock_guard lock(mSerialMutex);
        return mSerialNumber;
    }
    void SetSerialNumber(const std::string& serial)
    {
        std::lock_guard lock(mSerialMutex);
        mSerialNumber = serial;
    }

private:
    mutable std::mutex mSerialMutex;
    std::string mSerialNumber;
};

// The job tray a downloaded packet fills.
class NDcsJobTarget {
public:
    virtual ~NDcsJobTarget() = default;
    // Fills the job from the packet's records (the interpreter's suppress,
    // equate and override rules applied first when the job has one).
    virtual void Parse(const NDcsPacket& packet) = 0;
    virtual std::string GetNumber() const = 0;
    virtual void SetNumber(const std::string& number) = 0;
    // "Manufacturer Model EyeSize" of the job's frame (eye size "?" when not valid).
    virtual std::string GetFrameDescription() const = 0;
    virtual void SetMergedWithFrameFile(bool merged) = 0;
};

// A lens database (frame, drill or chemistry) that adds what it knows to a packet.
class NDcsLensLookup {
public:
    virtual ~NDcsLensLookup() = default;
    // True when the database held data for the packet's frame and added it.
    virtual bool LoadInfo(NDcsPacket& packet) = 0;
};
