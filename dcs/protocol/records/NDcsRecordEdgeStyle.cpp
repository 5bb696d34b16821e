#include "dcs/protocol/records/NDcsRecordEdgeStyle.h"

#include "nutils/text/NWException.h"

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
    // A segment the style cannot hold (a whole turn or more, an end before
    // its start) refuses the job, naming this record; the mirror image of a
    // segment the first style took is always valid, so no style is left with
    // half of it.
    try {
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
    } catch (const NUtils::NWException& reason) {
        NUtils::NWStringVar vars;
        vars.Set("STRING_A", ToString());
        throw NUtils::NWException(reason, NUtils::NWStringIdVar(GetStringID("ERR_RECORD_REFUSED"), vars));
    }
}
