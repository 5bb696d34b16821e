#pragma once
// A small job for the path-step tests: a lens with known spherical surfaces
// (front sphere 100 mm, back sphere 200 mm, 4 mm thick, as the edge-profile
// tests use), its eye and edge profile, cutting tools on a three-axis and a
// four-axis store location, one lens material in a material library, the
// cycle record and the spiral settings; and the helpers that run steps the
// way a phase does and write a step's CSV rows.

#include "edgeprofile/NLensProfile.h"
#include "job/lens/NLens.h"
#include "job/tray/NEye.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NTaskProcessor.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NMaterialSettings.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"
#include "toolpath/step/NSpiralParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace pathfixture {

constexpr double kPi = std::numbers::pi;

inline double Deg(double degrees)
{
    return degrees * kPi / 180.0;
}

// The key of the keyed error a call raises, its plain text for an error
// without key, or "" when it raises nothing.
inline std::string KeyOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const NUtils::NWException& e) {
        const std::string key = e.GetErrorID().GetID().GetKey();
        return key.empty() || key == "NON_TRANSLATED_ERROR" ? e.GetText().Str() : key;
    }
    return "";
}

// Runs the steps one after the other, as a phase's calculation does.
inline void RunSteps(std::initializer_list<NTaskProcessor*> steps)
{
    NMultiThreadSystem system;
    for (NTaskProcessor* step : steps)
        system.AddTaskProcessor(step);
    system.RunSequentially();
}

// A step's CSV export: one row per task, each followed by a new line.
inline std::string Export(const NTaskProcessor& step)
{
    std::string text;
    for (unsigned long i = 0; i < step.GetNumberOfTask(); ++i)
        text += step.ToString(i) + "\n";
    return text;
}

// The bit pattern of a double, for comparisons that must be exact.
inline uint64_t Bits(double v)
{
    return std::bit_cast<uint64_t>(v);
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The golden file's text; with ARVEX_UPDATE_GOLDEN set, writes it first.
inline std::string Golden(const std::string& name, const std::string& text)
{
    const std::string path = (std::filesystem::path(ARVEX_TEST_DATA) / name).string();
    if (std::getenv("ARVEX_UPDATE_GOLDEN"))
        std::ofstream(path, std::ios::binary) << text;
    return ReadFile(path);
}

inline std::vector<NPoint5D> Points(const NPoint5DTaskProcessor& step)
{
    return step.GetListOfPoints()->GetTransformedPoints();
}

// A step that publishes a fixed list of points, standing in for a predecessor.
class Given : public NPoint5DTaskProcessor {
public:
    explicit Given(const std::vector<NPoint5D>& points) : NPoint5DTaskProcessor(nullptr) { Set(points); }
    void Set(const std::vector<NPoint5D>& points)
    {
        mListOfPoints->GetPoints() = points;
        mListOfPoints->GetTransformedPoints() = points;
    }
};

// The tpl log's text so far.
inline std::string TplLog()
{
    NLog::GetInstance()->WriteAll();
    return ReadFile(NLog::GetInstance()->GetLogFileName(NLog::LOG_TPL));
}

// The analytic surfaces of the job's lens at a radius (mm).
inline double FrontAt(double r)
{
    return 100 - std::sqrt(100 * 100 - r * r) - 4.0;
}
inline double BackAt(double r)
{
    return 200 - std::sqrt(200 * 200 - r * r);
}

// A closed outline sampled counter-clockwise from angle 0.
inline NJob::NShape Circle(double radius, int count, double z = 0.0)
{
    NJob::NShape shape("", nullptr);
    for (int i = 0; i < count; ++i)
        shape.AddPoint(radius * std::cos(2 * kPi * i / count), radius * std::sin(2 * kPi * i / count), z);
    return shape;
}

// A counter-clockwise square of side 2a about the lens centre with perEdge
// points per edge, starting at the middle of the right edge.
inline NJob::NShape Square(double a, int perEdge)
{
    NJob::NShape shape("", nullptr);
    const double corners[5][2] = {{a, 0}, {a, a}, {-a, a}, {-a, -a}, {a, -a}};
    const int steps[5] = {perEdge / 2, perEdge, perEdge, perEdge, perEdge / 2};
    double x = corners[0][0], y = corners[0][1];
    for (int e = 0; e < 5; ++e) {
        const double* to = e < 4 ? corners[e + 1] : corners[0];
        const double dx = (to[0] - x) / steps[e], dy = (to[1] - y) / steps[e];
        for (int k = 0; k < steps[e]; ++k)
            shape.AddPoint(x + k * dx, y + k * dy, 0.0);
        x = to[0];
        y = to[1];
    }
    return shape;
}

inline double Sag(double sphere, double r)
{
    return sphere - std::sqrt(sphere * sphere - r * r);
}

class Job {
public:
    Job()
    {
        lens.FrontCurve.BaseCurve.SetValue(5.3);
        lens.FrontCurve.CrossCurve.SetValue(5.3);
        lens.BackCurve.BaseCurve.SetValue(-2.65);
        lens.BackCurve.CrossCurve.SetValue(-2.65);
        lens.Thickness.SetValue(4.0);
        lens.ZOffset.SetValue(0.0);
        lens.Diameter.SetValue(70.0);
        for (int i = 0; i < 36; ++i)
            lens.EdgeShape.AddPoint(25 * std::cos(2 * kPi * i / 36), 25 * std::sin(2 * kPi * i / 36), 0);
        lens.Material.ClearItems();
        lens.Material.AddItem(std::make_unique<NUtils::NListItem>("CR-39", "", 1, true));
        lens.Material.GoToID(1);
        for (int i = 0; i < 36; ++i)
            lens.ShelfShape.AddPoint(24 * std::cos(2 * kPi * i / 36), 24 * std::sin(2 * kPi * i / 36), 0);
        lens.BevelPosition.Type.GoToID(NJob::BEVEL_FIXED);
        lens.BevelPosition.Modifier.SetValue(1.0);
        lens.ShelfPosition.Type.GoToID(NJob::BEVEL_FIXED);
        lens.ShelfPosition.Modifier.SetValue(1.5);
        eye.EdgeStyle.Type.GoToID(NJob::FRAME_RIMLESS);
        profile = std::make_unique<NEdgeProfile::NLensProfile>(NEdgeProfile::VIEW_AS_IS, NEdgeProfile::BASE_NONE,
                                                               &eye, &lens);
        profile->SetOptions(&options);
        profile->mBevel.SetTool(&bevel);

        material = library.AddNewMaterial("CR-39");
        for (NTool* tool : {static_cast<NTool*>(&cylinder), static_cast<NTool*>(&bevel),
                            static_cast<NTool*>(&angled)})
            tool->SetMaterialLibrary(&library);
        cylinder.SetRadius(50);
        cylinder.SetLength(10);
        bevel.SetRadius(10);
        bevel.SetRimlessRadius(11.5); // bevel height 1.5
        bevel.SetLength(10);
        angled.SetRadius(12);
        angled.SetLength(4);
        angled.SetAngle(NAngle(30, NAngle::DEGREES));
        SetFourAxes(false);

        settings.mGeneral.toolRpm.SetValue(12);
        settings.mGeneral.takeOff.SetValue(0.16);
        settings.mSpiral.feed.SetValue(0.05);
        settings.mSpiral.speed.SetValue(6);
    }

    void SetFourAxes(bool four)
    {
        for (NTool* tool : {static_cast<NTool*>(&cylinder), static_cast<NTool*>(&bevel),
                            static_cast<NTool*>(&angled)})
            tool->SetLocation(four ? &fourAxes : &threeAxes);
    }

    std::unique_ptr<NSpiralParameters> Params(int type, NTool* tool = nullptr, bool withSettings = true)
    {
        return std::make_unique<NSpiralParameters>(type, &lens, &eye, profile.get(), tool ? tool : &cylinder, &cycle,
                                                   withSettings ? &settings : nullptr, true);
    }

    // Front and back heights the profile gives at a point (x, y).
    double Front(double x, double y) const { return profile->GetFront(std::hypot(x, y), At(x, y)); }
    double Back(double x, double y) const { return profile->GetBack(std::hypot(x, y), At(x, y)); }
    static NAngle At(double x, double y) { return NAngle(kPi - std::atan2(y, x), NAngle::RADIANS); }

    TempFolder folder;
    NJob::NLens lens{"RightLens", nullptr, nullptr};
    NJob::NEye eye{"RightEye", nullptr};
    NEdgeProfile::NLensProfileOptions options;
    std::unique_ptr<NEdgeProfile::NLensProfile> profile;
    NMaterialLibrary library{folder / "materials.xml", folder / "materials-default.xml"};
    NMaterial* material = nullptr;
    NToolStoreLocation threeAxes{"Spindle3", false, 0};
    NToolStoreLocation fourAxes{"Spindle4", true, 1};
    NCylinderTool cylinder{"Cylinder"};
    NBevelTool bevel{"Bevel"};
    NAngledTool angled{"Angled"};
    NCycleParams cycle;
    NSpiralToolMaterialSettings settings{true, false};
};

} // namespace pathfixture
