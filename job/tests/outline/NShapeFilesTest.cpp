#include "job/outline/NShape.h"
#include "job/tests/JobTestUtil.h"

#include "nutils/image/NImage.h"
#include "nutils/image/NImagePNG.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <lodepng.h>
#include <sstream>

using NJob::NShape;
using jobtest::KeyOf;
using jobtest::TempDir;

using jobtest::ReadAll;

TEST(NShapeFiles, CsvRoundTrip)
{
    TempDir dir;
    NShape s("S", nullptr);
    s.AddPoint(1.0, 2.0, 0.0);
    s.AddPoint(3.5, -4.0, 0.0);
    s[1].SetCorner(true);
    s.Export(dir / "shape.csv");
    EXPECT_EQ(ReadAll(dir / "shape.csv"), "X,Y,corner,\n1.000000,2.000000,0\n3.500000,-4.000000,1\n\n");

    NShape back("B", nullptr);
    back.AddPoint(9.0, 9.0, 0.0);
    back.Import(dir / "shape.csv");
    ASSERT_EQ(back.GetNumPoints(), 2);
    EXPECT_DOUBLE_EQ(back[1].X.GetValue(), 3.5);
    EXPECT_DOUBLE_EQ(back[1].Y.GetValue(), -4.0);
    EXPECT_FALSE(back[1].IsACorner());

    std::ofstream(dir / "fields.csv") << "X,Y,corner,\r\n1,2\r\n1,2,3,4\r\n5,6,0,\r\n7,abc,1\r\n";
    back.Import(dir / "fields.csv");
    ASSERT_EQ(back.GetNumPoints(), 2);
    EXPECT_DOUBLE_EQ(back[0].X.GetValue(), 5.0);
    EXPECT_DOUBLE_EQ(back[1].Y.GetValue(), 0.0);

    back.Import(dir / "missing.csv");
    EXPECT_EQ(back.GetNumPoints(), 2);
}

TEST(NShapeFiles, XmlRoundTrip)
{
    TempDir dir;
    NShape s("EdgeShape", nullptr);
    s.AddPoint(10.0, 0.0, 1.5);
    s.AddPoint(0.0, 12.0, 0.0);
    s.AddPoint(-8.0, -6.0, -2.0);
    s.SaveToXml(dir / "final.xml");
    const std::string text = ReadAll(dir / "final.xml");
    EXPECT_NE(text.find("<root>"), std::string::npos);
    EXPECT_NE(text.find("<NumPoints valid=\"yes\" empty=\"no\" min=\"0\" max=\"2147483647\">3</NumPoints>"),
              std::string::npos);
    EXPECT_NE(text.find("<A valid=\"yes\" empty=\"no\" min=\"-720.000000\" max=\"720.000000\">"),
              std::string::npos);

    NShape back("Other", nullptr);
    back.LoadFromXml(dir / "final.xml");
    EXPECT_EQ(back.GetGroup()->GetName(), "EdgeShape");
    ASSERT_EQ(back.GetNumPoints(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back[i].X.GetValue(), s[i].X.GetValue(), 1e-6);
        EXPECT_NEAR(back[i].Y.GetValue(), s[i].Y.GetValue(), 1e-6);
        EXPECT_NEAR(back[i].Z.GetValue(), s[i].Z.GetValue(), 1e-6);
        EXPECT_NEAR(back[i].R.GetValue(), s[i].R.GetValue(), 1e-6);
    }
    EXPECT_NEAR(back[2].A.GetDegrees(), std::atan2(-6.0, -8.0) * 180 / NAngle::PI, 1e-6);
    EXPECT_EQ(back.GetGroup()->GetGroup(2u)->GetName(), "Point2");

    // Another group name: the loading outline finds nothing and keeps its points.
    NShape named("ShelfShape", nullptr);
    named.AddPoint(1.0, 1.0, 0.0);
    named.SaveToXml(dir / "shelf.xml");
    NShape keep("K", nullptr);
    keep.AddPoint(5.0, 5.0, 0.0);
    keep.LoadFromXml(dir / "shelf.xml");
    ASSERT_EQ(keep.GetNumPoints(), 1);
    EXPECT_DOUBLE_EQ(keep[0].X.GetValue(), 5.0);

    NShape missing("M", nullptr);
    missing.AddPoint(1.0, 0.0, 0.0);
    missing.LoadFromXml(dir / "nothing.xml");
    EXPECT_EQ(missing.GetGroup()->GetName(), "M");
    EXPECT_EQ(missing.GetNumPoints(), 1);
}

// An outline outside a setup tree is saved without building its points'
// groups (kilobytes a point, kept after the save): the file is the one the
// built groups write, byte for byte, whatever state its values are in, and
// both leave every value saved.
TEST(NShapeFiles, SavingBuildsNoPointGroupsAndWritesWhatTheGroupsWould)
{
    TempDir dir;
    const auto fill = [](NShape& s) {
        s.AddPoint(10.0, 0.0, 1.5);
        s.AddPoint(0.0, 12.0, 0.0);
        s.AddPoint(-8.0, -6.0, -2.0);
        s.AddPoint(25.0, NAngle(200.0, NAngle::DEGREES), 0.25);
        s[1].R.SetValue(130.0);                                    // beyond its range
        s[2].X.SetValue(1e300, false, nullptr, false, false);      // far beyond, quietly
        s[3].Z.SetEmpty(true);                                     // empty
        s[3].A.SetRadians(-20.0, false, nullptr, false, false);    // angle beyond its range
        s[0].Y.SetValid(false);
    };
    NShape plain("EdgeShape", nullptr);
    fill(plain);
    plain.SaveToXml(dir / "plain.xml");
    for (int i = 0; i < plain.GetNumPoints(); ++i) {
        EXPECT_FALSE(plain[i].HasGroup()) << i;
        EXPECT_FALSE(plain[i].X.HasValueChanged()) << "saved " << i;
    }

    NShape grouped("EdgeShape", nullptr);
    fill(grouped);
    ASSERT_NE(grouped.GetGroup(), nullptr);
    grouped.SaveToXml(dir / "grouped.xml");
    EXPECT_EQ(ReadAll(dir / "plain.xml"), ReadAll(dir / "grouped.xml"));
    EXPECT_FALSE(grouped[0].X.HasValueChanged());

    NShape back("Back", nullptr);
    back.LoadFromXml(dir / "plain.xml");
    ASSERT_EQ(back.GetNumPoints(), 4);
    EXPECT_NEAR(back[0].X.GetValue(), 10.0, 1e-9);
    EXPECT_FALSE(back[3].A.IsValid());
    EXPECT_FALSE(back[1].R.IsValid());
    EXPECT_TRUE(back[3].Z.IsEmpty());
}

TEST(NShapeFiles, InvalidValuesKeepTheirFlags)
{
    TempDir dir;
    std::ofstream(dir / "flags.xml") << "<?xml version=\"1.0\"?>\n<root><EdgeShape>"
                                        "<NumPoints valid=\"yes\" empty=\"no\">2</NumPoints>"
                                        "<Point0><X valid=\"yes\" empty=\"no\">4</X><Y valid=\"yes\" "
                                        "empty=\"no\">3</Y></Point0>"
                                        "<Point1><X valid=\"no\" empty=\"no\">400</X></Point1>"
                                        "</EdgeShape></root>\n";
    NShape s("S", nullptr);
    s.LoadFromXml(dir / "flags.xml");
    ASSERT_EQ(s.GetNumPoints(), 2);
    EXPECT_NEAR(s[0].R.GetValue(), 5.0, 1e-12);
    EXPECT_FALSE(s[1].X.IsValid());
    EXPECT_EQ(s[1].X.GetValue(), 0.0);
}

TEST(NShapeFiles, APointCountTheFileCannotHoldIsRefused)
{
    // A file of a hundred bytes must not make the outline allocate billions
    // of points: the count is checked against the point groups it holds.
    TempDir dir;
    const std::string points = "<Point0><X>4</X><Y>3</Y></Point0><Point1><X>1</X><Y>1</Y></Point1>";
    struct Case {
        const char* count;
        bool accepted;
    } cases[] = {{"2000000000", false}, {"3", false}, {"-1", false}, {"2", true}, {"1", true}, {"0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::ofstream(dir / "count.xml") << "<?xml version=\"1.0\"?>\n<root><EdgeShape><NumPoints>" << c.count
                                         << "</NumPoints>" << points << "</EdgeShape></root>\n";
        NShape s("S", nullptr);
        s.AddPoint(7.0, 0.0, 0.0);
        if (c.accepted) {
            s.LoadFromXml(dir / "count.xml");
            EXPECT_EQ(s.GetNumPoints(), std::atoi(c.count));
            continue;
        }
        try {
            s.LoadFromXml(dir / "count.xml");
            ADD_FAILURE() << "accepted";
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(e.GetErrorID().GetID().GetKey(), "ERR_SHAPE_FILE_DAMAGED");
            EXPECT_NE(std::string(e.GetText().GetUTF8()).find("announces " + std::string(c.count) + " points"), std::string::npos)
                << e.GetText().GetUTF8();
        }
        // The outline is as it was.
        ASSERT_EQ(s.GetNumPoints(), 1);
        EXPECT_DOUBLE_EQ(s[0].X.GetValue(), 7.0);
        EXPECT_EQ(s.GetGroup()->GetName(), "S");
    }
}

TEST(NShapeFiles, EveryPointOfAFullSizeFileTakesTheValuesOfItsOwnElement)
{
    // As many points as a file may hold, written last point first, with a
    // second element of one point's name after the first: each point takes
    // the first element of its name, wherever it stands.
    TempDir dir;
    const int count = NShape::kMaxFilePoints;
    const auto x = [](int i) { return 10.0 + (i % 1000) * 0.001; };
    const auto y = [](int i) { return -(i / 1000) * 0.01; };
    {
        std::ofstream out(dir / "large.xml");
        out << "<?xml version=\"1.0\"?>\n<root><EdgeShape><NumPoints>" << count << "</NumPoints>\n";
        char line[160];
        for (int i = count - 1; i >= 0; --i) {
            std::snprintf(line, sizeof(line), "<Point%d><X>%.6f</X><Y>%.6f</Y></Point%d>\n", i, x(i), y(i), i);
            out << line;
            if (i == 5)
                out << "<Point5><X>99</X><Y>99</Y></Point5>\n";
        }
        out << "</EdgeShape></root>\n";
    }
    NShape s("S", nullptr);
    s.LoadFromXml(dir / "large.xml");
    ASSERT_EQ(s.GetNumPoints(), count);
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
        const NJob::NShapePoint& p = s[i];
        if (std::abs(p.X.GetValue() - x(i)) > 1e-9 || std::abs(p.Y.GetValue() - y(i)) > 1e-9) {
            if (++wrong <= 5)
                ADD_FAILURE() << "point " << i << ": " << p.X.GetValue() << ", " << p.Y.GetValue();
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(s.GetGroup()->GetGroup(7u)->GetName(), "Point7");
}

TEST(NShapeFiles, OnlyAnElementOfAPointsOwnNameGivesItsValues)
{
    // Enough points for the loader to index the elements: names that only
    // look like a point's ("Point05", "Point5x", "Point-5", an index beyond
    // the count or past any number) give no point their values, whether the
    // outline is a working one or belongs to a setup tree.
    TempDir dir;
    const int count = 40;
    const char* const impostors[] = {"Point05", "Point5x", "Point-5", "Point40", "Point99999999999999999999999",
                                     "Point", "point5"};
    {
        std::ofstream out(dir / "names.xml");
        out << "<?xml version=\"1.0\"?>\n<root><EdgeShape><NumPoints>" << count << "</NumPoints>\n";
        for (const char* name : impostors)
            out << "<" << name << "><X>99</X><Y>99</Y></" << name << ">\n";
        for (int i = 0; i < count; ++i)
            if (i != 5)
                out << "<Point" << i << "><X>" << 10 + i << "</X><Y>1</Y></Point" << i << ">\n";
        out << "</EdgeShape></root>\n";
    }
    NSetupGroup tree("Lens");
    NShape working("EdgeShape", nullptr);
    NShape inTree("EdgeShape", &tree);
    for (NShape* s : {&working, &inTree}) {
        SCOPED_TRACE(s == &working ? "working outline" : "outline in a setup tree");
        s->LoadFromXml(dir / "names.xml");
        ASSERT_EQ(s->GetNumPoints(), count);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const NJob::NShapePoint& p = s->GetOrigPoint(i);
            if (i == 5) {
                // No element of its own: the point stays as new.
                EXPECT_FALSE(p.R.IsValid());
                EXPECT_EQ(p.X.GetValue(), 0.0);
            } else {
                EXPECT_EQ(p.X.GetValue(), 10.0 + i);
                EXPECT_EQ(p.Y.GetValue(), 1.0);
            }
        }
    }
}

TEST(NShapeFiles, UnwritablePathsAreReported)
{
    TempDir dir;
    NShape s("EdgeShape", nullptr);
    jobtest::MakePolygon(s, 4, 10.0);
    const std::string bad = dir / "no/such/folder/x";
    EXPECT_EQ(KeyOf([&] { s.SaveToXml(bad + ".xml"); }), "ERR_SHAPE_FILE_NOT_WRITTEN");
    EXPECT_EQ(KeyOf([&] { s.Export(bad + ".csv"); }), "ERR_SHAPE_FILE_NOT_WRITTEN");
    EXPECT_EQ(KeyOf([&] { s.ExportAsImage(bad + ".png"); }), "ERR_SHAPE_FILE_NOT_WRITTEN");
    EXPECT_EQ(s.GetNumPoints(), 4);

    // A failed save keeps the earlier file.
    s.SaveToXml(dir / "keep.xml");
    const std::string before = ReadAll(dir / "keep.xml");
    std::filesystem::create_directory(dir / "keep.xml.tmp"); // the write beside it fails
    s.AddPoint(1.0, 1.0, 0.0);
    EXPECT_EQ(KeyOf([&] { s.SaveToXml(dir / "keep.xml"); }), "ERR_SHAPE_FILE_NOT_WRITTEN");
    EXPECT_EQ(ReadAll(dir / "keep.xml"), before);
}

TEST(NShapeFiles, PictureOfACircle)
{
    TempDir dir;
    NShape s("S", nullptr);
    jobtest::MakePolygon(s, 360, 10.0);
    s.AddPoint(50.0, 0.0, 0.0); // its lines leave the picture
    s.ExportAsImage(dir / "c.png");
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(rgba, w, h, dir / "c.png"), 0u);
    ASSERT_EQ(w, 800u);
    ASSERT_EQ(h, 800u);
    auto px = [&](unsigned c, unsigned r) { return rgba[4 * (r * w + c)]; };
    EXPECT_EQ(rgba[3], 255); // opaque
    EXPECT_EQ(px(400, 400), 255);  // centre white
    EXPECT_EQ(px(400, 300), 0);    // top of the ring (y = 10 mm)
    EXPECT_EQ(px(302, 420), 0);    // left side of the ring at y = -2 mm
    EXPECT_EQ(px(5, 5), 255);
}
