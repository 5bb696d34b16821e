#pragma once
// The shelf of a lens: a step cut into the edge whose depth from the edge is
// given for eight compass regions and for the whole lens, with the placement
// settings of a bevel. Builds the lens's shelf outline from its edge outline.

#include "job/lens/NBevel.h"
#include "job/outline/NShape.h"

#include <string>
#include <vector>

namespace NJob {

class NStepBevel : public NBevel, public NUtils::NObservable {
public:
    static constexpr intptr_t kOwnNotification = 45;

    NStepBevel(NShape& shelfShape, NShape& edgeShape, const std::string& name, NSetupGroup* parent);
    NStepBevel(const NStepBevel& other);
    ~NStepBevel() override;
    NStepBevel& operator=(const NStepBevel& other);

    void Initialize();
    void CheckIsJobValid(uint32_t mask) const;
    using NBevel::Clear;
    void Clear(bool withoutChecks, bool clearValues);
    void ClearAndSetEmpty(NUtils::NUIDoubleParam& height);
    void DisableLinks();
    void EnableLinks();
    void AddObservers();
    void RemoveObservers();
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    void CreateStepBevelFromEdge(double originX, double originY);
    static double FindGamma(int index, const NShape& outline);
    static unsigned ModIndex(int index, unsigned count);
    static double GetShelfOffset(double angle, const std::vector<double>& angles, const std::vector<double>& heights);

    std::string ToString() const;
    bool HasHeight() const;
    size_t GetNumberOfWidthChecks() const { return mWidthChecks.GetNumberOfChecks(); }

    NUtils::NUIDoubleParam HeightTop;
    NUtils::NUIDoubleParam HeightBottom;
    NUtils::NUIDoubleParam HeightLeft;
    NUtils::NUIDoubleParam HeightRight;
    NUtils::NUIDoubleParam HeightTopLeft;
    NUtils::NUIDoubleParam HeightBotLeft;
    NUtils::NUIDoubleParam HeightTopRight;
    NUtils::NUIDoubleParam HeightBotRight;
    NUtils::NUIDoubleParam HeightAll;
    NUtils::NUIIntParam LensSideReference;

private:
    std::vector<NUtils::NParam*> LinkedParams();
    void Propagate(NUtils::NUIDoubleParam& target, double value);

    NShape& mShelfShape;
    NShape& mEdgeShape;
    NJobValidCheck mWidthChecks;
};

} // namespace NJob
