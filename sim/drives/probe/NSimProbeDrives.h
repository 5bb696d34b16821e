#pragma once
// The probe's part of the simulated drives: the Z drive's second position
// ("APOS2") follows the probe arm over whatever sits in the chuck, and the
// drives' probing functions do what the machine's drive program does:
//
// - "fctStartProbing" (X, Z, C drives) arms a drive for recording
//   ("vProbingState" 2, "vProbeCounter" 0). The drive whose "vTriggerAxis"
//   is 1 takes its expected positions ("vExpectedCount" values at 0xFE00,
//   0xFF00 on the Z drive); each time its axis passes the next one, every
//   armed drive records: at 0xFD00 the X drive its position, the C drive its
//   position, the Z drive its position and the probe value.
// - "fctStopProbing" ends a drive's recording ("vProbingState" 0).
// - "fctFindEdge" (Z drive) watches the probe value until it differs from
//   its value at the call by more than "vEdgeRange".
// - "fctInitialProbe" (Z drive) records X, Z and the probe value every
//   kInitialStepMm of X travel until the value crosses "vEdgeRange" (the
//   tip's dead band and half a millimetre): where a tip coming from beyond
//   the blank meets its rim, or where a tip on the lens leaves it.
// An edge search ends with "vEdgeX", "vEdgeC" and "vEdgeP" holding the place
// and the value where it was met, then "vEdgeRange" 0.
//
// Between two looks at the drives the axes went through the profile points
// the drives ran meanwhile, and between two points along the straight line,
// sampled every kSampleMm, so a point is recorded and an edge is found where
// it lies however seldom the drives are looked at. All of it runs under the
// bus lock.

#include "sim/drives/NTmlSimulation.h"
#include "sim/drives/probe/NSimProbeHead.h"
#include "sim/drives/probe/NSimWorkpiece.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NSimProbeDrives {
public:
    static constexpr double kSampleMm = 0.005;
    static constexpr double kInitialStepMm = 1.0;
    static constexpr uint16_t kRecordAddress = 0xFD00;
    static constexpr uint16_t kExpectedAddress = 0xFE00;
    static constexpr uint16_t kExpectedAddressZ = 0xFF00;
    static constexpr int kMaxPoints = 128;
    static constexpr int kMaxInitialPoints = 85;

    using Axes = NSimProbeAxes;

    using Impl = NTmlSimulation::Impl;

    // Brings the probe up to the drives' present positions.
    void Follow(Impl& impl);
    // A function of the drive program called on that drive.
    void OnFunction(Impl& impl, uint8_t driveId, const std::string& label);

    void Reset();
    // Units that are not finite and positive leave the probe unconfigured:
    // the drives then keep no probe.
    void SetAxes(const Axes& axes);
    bool IsConfigured() const { return mConfigured; }
    void SetWorkpiece(std::shared_ptr<const NSimWorkpiece> piece);
    std::shared_ptr<const NSimWorkpiece> GetWorkpiece() const { return mPiece; }
    void SetHead(const NSimProbeHead& head) { mHead = head; }
    const NSimProbeHead& GetHead() const { return mHead; }
    // The reading (mm) at the last look at the drives.
    double GetReading() const { return mReading; }

private:
    struct Position {
        double mX = 0.0;
        double mZ = 0.0;
        double mC = 0.0;
    };
    enum class Search { None, Change, Cross };

    void Walk(Impl& impl, const Position& from, const Position& to);
    void Record(Impl& impl, const Position& at, double reading);
    void RecordInitial(Impl& impl, const Position& at, double reading);
    // Whether the search met its edge there (and then ends it).
    bool CheckSearch(Impl& impl, const Position& at, double reading);
    double ReadingAt(const Position& at) const;
    long ProbeIu(double mm) const;
    Position Lerp(const Position& a, const Position& b, double t) const;

    bool mConfigured = false;
    Axes mAxes;
    NSimProbeHead mHead;
    std::shared_ptr<const NSimWorkpiece> mPiece;
    bool mHaveLast = false;
    Position mLast; // internal units of the three drives
    // How many profile points each drive had run at the last look.
    size_t mRunX = 0;
    size_t mRunZ = 0;
    size_t mRunC = 0;
    double mReading = NSimProbeHead::kRest;

    Search mSearch = Search::None;
    double mSearchStart = 0.0;
    double mSearchLevel = 0.0;
    bool mInitialRecording = false;
    double mInitialLastX = 0.0;

    int mTrigger = -1; // drive id whose axis triggers the recording
    std::vector<long> mExpected;
    size_t mNextExpected = 0;
};
