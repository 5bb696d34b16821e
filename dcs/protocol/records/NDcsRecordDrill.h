#pragma once
// Drill features in DCS, one feature per record:
//   DRILLE  holes, slots and rectangles through the lens (seventeen values)
//   DRILLS  side-drill features in the lens edge (ten values)

#include "dcs/protocol/records/NDcsListRecord.h"
#include "job/drill/NDrill.h"
#include "job/drill/NDrillFeature.h"
#include "job/drill/NSideDrill.h"

class NDcsRecordDRILLE : public NDcsListRecord<NDcsRecordDRILLE, NJob::NDrill> {
public:
    static constexpr unsigned kValueCount = 17;
    static constexpr double kDefaultDiameter = 1.0;
    static constexpr double kDefaultAngle = 15.0; // degrees, angle mode "ANGLE"

    using NDcsListRecord::Parse;

    explicit NDcsRecordDRILLE(const std::string& text);
    NDcsRecordDRILLE(const std::string& label, const std::string& eye, const NJob::NDrillFeature& feature);

    // The texts of a feature's reference and side, type and angle mode.
    static std::string LocationText(const NJob::NDrillFeature& feature);
    static std::string FeatureTypeText(const NJob::NDrillFeature& feature);
    static std::string AngleModeText(const NJob::NDrillFeature& feature);

    void ConvertFeatureType(NJob::NDrillFeature& feature) const;
    void ConvertSystem(NJob::NDrillFeature& feature) const;
    void ConvertSide(NJob::NDrillFeature& feature) const;
    void ConvertAngleMode(NJob::NDrillFeature& feature) const;

    // One feature from this record into the first drill; unless single, its
    // mirror image into the second.
    void Parse(NJob::NDrill* first, NJob::NDrill* second, bool single);

    static int Count(const NJob::NDrill& drill) { return drill.GetNumFeatures(); }
    static const NJob::NDrillFeature& At(const NJob::NDrill& drill, int index) { return drill.GetFeature(index); }
    static bool IsMirror(const NJob::NDrill& right, int i, const NJob::NDrill& left, int j);
    void Apply(char eye, NJob::NDrill* right, NJob::NDrill* left);

private:
    // The end point after the end-point rule (a centre end of 0 falls back to the start).
    double EndValue(unsigned endIndex, unsigned startIndex, bool center) const;
    double Decimal(unsigned index) const;
};

class NDcsRecordDRILLS : public NDcsListRecord<NDcsRecordDRILLS, NJob::NSideDrill> {
public:
    using NDcsListRecord::Parse;

    explicit NDcsRecordDRILLS(const std::string& text);
    NDcsRecordDRILLS(const std::string& label, const std::string& eye, const NJob::NSideDrillFeature& feature);

    void Parse(NJob::NSideDrill* first, NJob::NSideDrill* second) const;

    static int Count(const NJob::NSideDrill& drill) { return drill.GetNumFeatures(); }
    static const NJob::NSideDrillFeature& At(const NJob::NSideDrill& drill, int index)
    {
        return drill.GetFeature(index);
    }
    static bool IsMirror(const NJob::NSideDrill& right, int i, const NJob::NSideDrill& left, int j);
    void Apply(char eye, NJob::NSideDrill* right, NJob::NSideDrill* left) const;
};
