#include "dcs/protocol/records/NDcsRecordEdgeStyle.h"

NDcsRecordBEVEL::NDcsRecordBEVEL(const std::string& text) : NDcsListRecord(text) {}

NDcsRecordBEVEL::NDcsRecordBEVEL(const std::string& label, const std::string& eye,
                                 const NJob::NEdgeStyleSegment& segment)
    : NDcsListRecord(label)
{
    Add(eye);
    Add(std::to_string(segment.Type.GetId()));
    Add(std::to_string(NDcsCustom::DegreesToHundredths(segment.StartAngle.GetDegrees())));
    Add(std::to_string(NDcsCustom::DegreesToHundredths(segment.EndAngle.GetDegrees())));
    mLine = ToString();
}

bool NDcsRecordBEVEL::IsMirror(const NJob::NEdgeStyle& right, int i, const NJob::NEdgeStyle& left, int j)
{
    return right[i].IsMirrorImage(left[j]);
}

void NDcsRecordBEVEL::Apply(char eye, NJob::NEdgeStyle* right, NJob::NEdgeStyle* left) const
{
    switch (eye) {
    case 'R':
        Parse(right, nullptr);
        break;
    case 'L':
        Parse(left, nullptr);
        break;
    default:
        Parse(right, left);
        break;
    }
}

void NDcsRecordBEVEL::Parse(NJob::NEdgeStyle* first, NJob::NEdgeStyle* second) const
{
    int type = 0;
    double start = 0.0;
    double end = 0.0;
    if (!HasValue(0) || !NDcsCustom::ReadCode(*this, 1, type) || !NDcsCustom::ReadDecimal(*this, 2, start) ||
        !NDcsCustom::ReadDecimal(*this, 3, end)) {
        return;
    }
    NJob::NEdgeStyleSegment segment("", nullptr);
    segment.Type.GoToID(type, NUtils::NListParam::CURRENT_MOVED);
    segment.StartAngle.SetDegrees(start / 100.0);
    segment.EndAngle.SetDegrees(end / 100.0);
    if (first) {
        first->AddSegment(segment);
    }
    if (second) {
        second->AddFlippedSegment(segment);
    }
}
