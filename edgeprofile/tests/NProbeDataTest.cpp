#include "edgeprofile/NProbeData.h"

#include "nutils/setup/NSetupFile.h"
#include "nutils/text/NWException.h"

#include "AngleSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace NEdgeProfile;

namespace {
using EdgeProfileTest::Deg;

std::vector<std::string> ChildNames(const NProbeData& data)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < data.GetSetupGroup()->GetNbrOfGroup(); ++i)
        names.push_back(data.GetSetupGroup()->GetGroup(i)->GetName());
    return names;
}
} // namespace

TEST(NProbePoint, EffectiveValuesAndRawText)
{
    NProbePoint p(Deg(30), 20.0, 1.5, 0.25);
    p.SetCaxisOffset(Deg(10));
    p.SetPositionOffset(0.1);
    EXPECT_NEAR(p.GetAngle().GetDegrees(), 20.0, 1e-9);
    EXPECT_NEAR(p.GetPosition(), 1.85, 1e-12);
    const NUtils::NPoint3D q = p.GetPoint3D();
    EXPECT_NEAR(q.GetX(), 20.0 * std::cos(20.0 * M_PI / 180.0), 1e-9);
    EXPECT_NEAR(q.GetY(), 20.0 * std::sin(20.0 * M_PI / 180.0), 1e-9);
    EXPECT_NEAR(q.GetZ(), 1.85, 1e-12);
    EXPECT_EQ(p.ToString(), "[R = 20 A = 30 Z = 1.5]");
    std::ostringstream out;
    out << p;
    EXPECT_EQ(out.str(), p.ToString());
}

TEST(NProbePoint, OffsetsOutOfRangeAndCopies)
{
    NProbePoint p(Deg(0), 12.0, 0.0, 0.0);
    p.AdjustOffset(0.1);
    p.AdjustOffset(0.1);
    EXPECT_NEAR(p.GetOffset(), 0.2, 1e-12);

    p.SetRadius(-3.0); // stored, invalid: reads the radius it was created with
    EXPECT_DOUBLE_EQ(p.GetRadius(), 12.0);

    p.SetIsValid(false);
    const NProbePoint copy(p);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_TRUE(copy.GetSetupGroup()->GetName().empty());
    EXPECT_NEAR(copy.GetPosition(), 0.2, 1e-12);
}

TEST(NProbeData, AppendNamesGroupsAndCounts)
{
    NProbeData data;
    EXPECT_EQ(data.NumPoints.GetValue(), 0);
    EXPECT_EQ(data.GetSetupGroup()->GetNbrOfGroup(), 0u);
    for (int i = 0; i < 3; ++i)
        data.AddPoint(Deg(10 * i), 20.0, 1.0 + i, 0.0);
    EXPECT_EQ(ChildNames(data), (std::vector<std::string>{"Point0", "Point1", "Point2"}));
    EXPECT_EQ(data.NumPoints.GetValue(), 3);
    EXPECT_EQ(data.GetLastPoint(), data.GetPoint(2));
    try {
        data.GetPoint(3);
        FAIL() << "no exception";
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(e.GetText().Str(), "Invalid Point Index");
    }
    NProbeData empty;
    EXPECT_THROW(empty.GetLastPoint(), NUtils::NWException);
}

TEST(NProbeData, RemoveRotateAndCopy)
{
    NProbeData data;
    for (int i = 0; i < 3; ++i)
        data.AddPoint(Deg(10 * i), 20.0 + i, 1.0, 0.0);
    data.RemovePoint(7); // ignored
    data.RemovePoint(0);
    EXPECT_EQ(data.GetNbrPoints(), 2u);
    EXPECT_EQ(data.NumPoints.GetValue(), 2);
    EXPECT_EQ(ChildNames(data), (std::vector<std::string>{"Point0", "Point1"}));
    data.AddPoint(Deg(5), 30.0, 0.0, 0.0); // a later append does not repeat a name
    EXPECT_EQ(ChildNames(data), (std::vector<std::string>{"Point0", "Point1", "Point2"}));

    data.RotateFirstToLast();
    EXPECT_DOUBLE_EQ(data.GetPoint(0)->GetRadius(), 22.0);
    EXPECT_DOUBLE_EQ(data.GetPoint(2)->GetRadius(), 21.0);

    data.GetPoint(0)->SetCaxisOffset(Deg(15));
    data.GetPoint(0)->SetPositionOffset(0.5);
    data.GetSetupGroup()->SetName("FrontProbeData");
    const NProbeData copy(data);
    EXPECT_EQ(copy.GetSetupGroup()->GetName(), "FrontProbeData");
    ASSERT_EQ(copy.GetNbrPoints(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_NEAR(copy.GetPoint(i)->GetAngle().GetRadians(), data.GetPoint(i)->GetAngle().GetRadians(), 1e-12);
        EXPECT_NEAR(copy.GetPoint(i)->GetPosition(), data.GetPoint(i)->GetPosition(), 1e-12);
        EXPECT_EQ(copy.GetPoint(i)->CoffsetParam().GetRadians(), 0.0);
    }
    NProbeData none;
    none.RotateFirstToLast();
    EXPECT_EQ(none.GetNbrPoints(), 0u);
}

TEST(NProbeData, FileRoundTripAndShortFile)
{
    TempFolder tmp;
    NProbeData data;
    data.GetSetupGroup()->SetName("FrontProbeData");
    for (int i = 0; i < 4; ++i)
        data.AddPoint(Deg(90 * i), 25.0, 1.25 * i, 0.0);
    {
        NSetupFile file("");
        file.AddGroup(data.GetSetupGroup());
        ASSERT_TRUE(file.Save(tmp / "probe.xml"));
    }
    NProbeData back;
    back.GetSetupGroup()->SetName("FrontProbeData");
    NSetupFile file("");
    file.AddGroup(back.GetSetupGroup());
    ASSERT_EQ(file.Read(tmp / "probe.xml"), NSetupReadResult::READ);
    back.AllocateStorage();
    ASSERT_EQ(file.Read(tmp / "probe.xml"), NSetupReadResult::READ);
    ASSERT_EQ(back.GetNbrPoints(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_NEAR(back.GetPoint(i)->GetAngle().GetDegrees(), 90.0 * i, 1e-9);
        EXPECT_DOUBLE_EQ(back.GetPoint(i)->GetRadius(), 25.0);
        EXPECT_DOUBLE_EQ(back.GetPoint(i)->GetPosition(), 1.25 * i);
        EXPECT_TRUE(back.GetPoint(i)->IsValid());
    }

    // A list that says five points but holds four: the fifth stays at zero.
    std::string text = ReadText(tmp / "probe.xml");
    const auto at = text.find(">4<");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 3, ">5<");
    tmp.WriteFile("short.xml", text);
    NProbeData shortList;
    shortList.GetSetupGroup()->SetName("FrontProbeData");
    NSetupFile shortFile("");
    shortFile.AddGroup(shortList.GetSetupGroup());
    shortFile.Read(tmp / "short.xml");
    shortList.AllocateStorage();
    shortFile.Read(tmp / "short.xml");
    ASSERT_EQ(shortList.GetNbrPoints(), 5u);
    EXPECT_EQ(shortList.GetPoint(4)->GetRadius(), 0.0);
    EXPECT_EQ(shortList.GetPoint(4)->GetPosition(), 0.0);
    EXPECT_EQ(shortList.GetPoint(4)->GetAngle().GetRadians(), 0.0);
}
