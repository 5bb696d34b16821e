// Traces given as integer arrays, appended to a packet as trace records.

#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/records/NDcsRecordTRCFMT.h"

#include <algorithm>
#include <climits>
#include <cstdint>

// Judges the spacing by the smallest and largest step between neighbouring angles. One falling
// step is enough for "C". Otherwise steps may differ by 1 and still count as "E": 0, 9, 18, 28 has
// steps 9, 9, 10 and gives "E", while 0, 9, 20 has steps 9 and 11 and gives "U".
std::string NDcsPacket::GetAngleMode(unsigned count, const int* angles)
{
    if (!angles || count < 2) {
        return "E";
    }
    std::int64_t smallest = INT_MAX;
    std::int64_t largest = 0;
    for (unsigned i = 1; i < count; ++i) {
        // Widened before subtracting, because the difference of two ints can overflow an int.
        const std::int64_t step = static_cast<std::int64_t>(angles[i]) - angles[i - 1];
        smallest = std::min(smallest, step);
        largest = std::max(largest, step);
    }
    if (smallest < 0) {
        return "C";
    }
    return largest - smallest > 1 ? "U" : "E";
}

void NDcsPacket::AddShapeOrShelf(const AddShapeOrShelfArgs& labels, const std::string& side, unsigned count,
                                 const int* radii, const int* angles)
{
    constexpr unsigned perRecord = 10;
    addRecord(std::make_unique<NDcsRecordTRCFMT>(labels.formatLabel, NDcsRecordTRCFMT::TRACE_FORMAT_TEXT, side, "F",
                                                 count, GetAngleMode(count, angles)));
    // A count of 25 makes records of 10, 10 and 5 values. A null array writes no records, though
    // the header still carries the full count.
    for (unsigned i = 0; radii && i < count; i += perRecord) {
        addRecord(std::make_unique<NDcsRecordRA>(labels.radiusLabel, std::min(perRecord, count - i), radii + i));
    }
    for (unsigned i = 0; angles && i < count; i += perRecord) {
        addRecord(std::make_unique<NDcsRecordRA>(labels.angleLabel, std::min(perRecord, count - i), angles + i));
    }
}

void NDcsPacket::addShape(const std::string& side, unsigned count, const int* radii, const int* angles)
{
    AddShapeOrShelf({"TRCFMT", "R", "A"}, side, count, radii, angles);
}

void NDcsPacket::addShelf(const std::string& side, unsigned count, const int* radii, const int* angles)
{
    AddShapeOrShelf({"SHLFFMT", "S", "SA"}, side, count, radii, angles);
}
