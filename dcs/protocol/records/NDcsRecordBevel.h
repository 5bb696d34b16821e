#pragma once
// Records of edge angles, bevel and shelf positions and shelf heights:
//   _ZRV_BEVA, _ZRV_GRVA  one edge-angle setting (type letter; modifier in degrees)
//   BEVP, SHLFP, _SHLFP   the position code of each lens's bevel or shelf
//   _LBEVEL               one edge-angle segment per record
//   _SHLFH                the shelf height of each lens
// Each object converts one label, for one conversion, on the caller's thread.

#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/records/NDcsRecordChiral.h"

#include <string>

namespace NUtils {
class NBoolParam;
class NListParam;
class NParam;
} // namespace NUtils

namespace NJob {
class NEdgeAngle;
class NEdgeAngleSegment;
class NStepBevel;
} // namespace NJob

class NDcsRecordBEVA : public NDcsRecordNonChiral {
public:
    explicit NDcsRecordBEVA(const std::string& text);

    // Parameter forms: targets are edge angles (reading) or list parameters (writing).
    void Parse(NUtils::NParam* right, NUtils::NParam* left);
    void Parse(const NUtils::NParam* right, const NUtils::NParam* left);
    // Packet forms: the first record with this label into both edge angles,
    // or both edge angles into a new record of the packet.
    void Parse(NDcsPacket* packet, NJob::NEdgeAngle* right, NJob::NEdgeAngle* left);
    void Parse(NDcsPacket* packet, const NJob::NEdgeAngle* right, const NJob::NEdgeAngle* left);

    // The edge angle's type from the record's value 0: F fixed, anything else dynamic.
    static void ConvertType(const NDcsRecord& record, NJob::NEdgeAngle& edgeAngle);
};

class NDcsRecordBEVP : public NDcsRecordChiral {
public:
    struct Row {
        int dcsCode;
        int jobId;
    };

    explicit NDcsRecordBEVP(const std::string& text);

    void Parse(NUtils::NParam* right, NUtils::NParam* left);
    void Parse(const NUtils::NParam* right, const NUtils::NParam* left);

    // Moves the list to the job id of the row with the DCS code; false (list
    // unchanged) when no row has the code.
    static bool DcsToZrv(NUtils::NListParam& list, int code, bool shelf);
    // The DCS code of the list's selected id as text; "?" when no row has it.
    static std::string ZrvToDcs(const NUtils::NListParam& list, bool shelf);
    // The label's table: "SHLFP" and "_SHLFP" the shelf table, others the bevel table.
    bool IsShelf() const;
};

class NDcsRecordLBEVEL : public NDcsRecordNonChiral {
public:
    explicit NDcsRecordLBEVEL(const std::string& text);
    // A record with the label, the eye code and the segment's six values.
    NDcsRecordLBEVEL(const std::string& label, const std::string& eye, const NJob::NEdgeAngleSegment& segment);

    // Every record with this label: 'R' into the right edge angle, any other
    // eye into the left one.
    void Parse(NDcsPacket* packet, NJob::NEdgeAngle* right, NJob::NEdgeAngle* left);
    // One "R" record per right segment, then one "L" record per left segment.
    void Parse(NDcsPacket* packet, const NJob::NEdgeAngle* right, const NJob::NEdgeAngle* left);
    // This record's segment appended to the edge angle (all seven values needed).
    void Parse(char eye, NJob::NEdgeAngle& edgeAngle) const;
};

class NDcsRecordSHLFH : public NDcsRecordChiral {
public:
    explicit NDcsRecordSHLFH(const std::string& text);

    // The first record with this label into the step bevels' common height
    // and the lenses' step-bevel flags.
    void Parse(NDcsPacket* packet, NJob::NStepBevel* right, NJob::NStepBevel* left, NUtils::NBoolParam* rightFlag,
               NUtils::NBoolParam* leftFlag);
    void Parse(NDcsPacket* packet, const NJob::NStepBevel* right, const NJob::NStepBevel* left);

    // The record found by the last packet reading (owned by the packet).
    const NDcsRecord* GetFoundRecord() const { return mFound; }

private:
    const NDcsRecord* mFound = nullptr;
};
