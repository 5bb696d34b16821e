#pragma once
// The geometry of a lens about to be edged, checked before anything moves:
// sizes outside their ranges (groove, bevel, shelf, drill features, outline
// points), an outline too short to be a lens or crossing itself, a blank
// that is not positive or too small for the outline, and drill features of
// no size or outside the lens. The first fault is thrown as a keyed
// NUtils::NWException naming it.

#include "job/outline/NShape.h"
#include "nutils/text/NWLanguage.h"

#include <utility>
#include <vector>

namespace NJob {

class NEye;
class NLens;

class NLensGeometryCheck_Language : public NUtils::NWLanguageDefinition {
public:
    NLensGeometryCheck_Language() : NWLanguageDefinition("NJob", "NLensGeometryCheck") { LoadText(); }
    void DefineText() override;
};

class NLensGeometryCheck : public NUtils::NWLanguage {
public:
    // An outline with fewer points describes no lens.
    static constexpr int kMinOutlinePoints = 10;

    NLensGeometryCheck();

    // Throws the first fault of the lens and its eye's features.
    void Check(const NEye& eye, const NLens& lens) const;

    // Whether the closed outline through the points crosses or touches
    // itself (repeated neighbouring points aside).
    static bool CrossesItself(const std::vector<NShape::XYPair>& points);
    // Whether the point lies inside the closed outline.
    static bool Encloses(const std::vector<NShape::XYPair>& outline, const NShape::XYPair& point);
};

} // namespace NJob
