#pragma once
// "_BEVEL": one edge-style segment per record: eye code, segment type, start
// and end angle in hundredths of a degree.

#include "dcs/protocol/records/NDcsListRecord.h"
#include "job/lens/NEdgeStyle.h"

class NDcsRecordBEVEL : public NDcsListRecord<NDcsRecordBEVEL, NJob::NEdgeStyle> {
public:
    using NDcsListRecord::Parse;

    explicit NDcsRecordBEVEL(const std::string& text);
    NDcsRecordBEVEL(const std::string& label, const std::string& eye, const NJob::NEdgeStyleSegment& segment);

    // This record's segment appended to the first style, its mirror image to the second.
    void Parse(NJob::NEdgeStyle* first, NJob::NEdgeStyle* second) const;

    static int Count(const NJob::NEdgeStyle& style) { return style.GetNumSegments(); }
    static NJob::NEdgeStyleSegment At(const NJob::NEdgeStyle& style, int index) { return style[index]; }
    static bool IsMirror(const NJob::NEdgeStyle& right, int i, const NJob::NEdgeStyle& left, int j);
    void Apply(char eye, NJob::NEdgeStyle* right, NJob::NEdgeStyle* left) const;
};
