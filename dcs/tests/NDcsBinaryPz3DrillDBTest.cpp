// Binary drill-database import: record layouts of both versions, the
// conversion of patterns and names, file order with any number of workers,
// progress steps, files written, and failures.

#include "dcs/lensdb/NDcsBinaryPz3DrillDB.h"
#include "dcs/tests/DcsTestSupport.h"

#include "LensDbFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "nutils/param/NObserver.h"
#include "nutils/text/NWException.h"

using dcstest::KeyOf;

namespace {

// Builds a record of either version with no drills: the zeroed memory gives every pattern entry
// kind 0. Names are cut at 32 bytes; a shorter one is ended by the zeros behind it, while one of
// exactly 32 bytes has no terminator.
template <typename Record>
Record MakeRecord(const std::string& mfr, const std::string& model)
{
    Record record;
    std::memset(&record, 0, sizeof(record));
    std::memcpy(record.mManufacturer, mfr.data(), std::min<std::size_t>(mfr.size(), 32));
    std::memcpy(record.mModel, model.data(), std::min<std::size_t>(model.size(), 32));
    return record;
}

// The file image is the records' own memory, one after the other at a distance of sizeof(Record).
// This needs a record type without pointers or other members that own data.
template <typename Record>
std::string RecordBytes(const std::vector<Record>& records)
{
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(Record));
}

// Kind 0 is no drill, 1 a hole, 2 a slot or rectangle; placement 0 is absolute and 1 relative to
// the entry before. Both are narrowed to a byte here, unlike in the version 1 helper below.
void SetV2(DBDrillEntry& e, int kind, int placement, float x, float y, float d, float w, float h, float depth = 0)
{
    e.mKind = static_cast<std::uint8_t>(kind);
    e.mPlacement = static_cast<std::uint8_t>(placement);
    e.mX = x;
    e.mY = y;
    e.mDiameter = d;
    e.mWidth = w;
    e.mHeight = h;
    e.mDepth = depth;
}

// Takes no depth, which is why the version 1 tests expect a depth of 0 in features and files.
void SetV1(V1DBDrillEntry& e, int kind, int placement, float x, float y, float d, float w, float h)
{
    e.mKind = kind;
    e.mPlacement = placement;
    e.mX = x;
    e.mY = y;
    e.mDiameter = d;
    e.mWidth = w;
    e.mHeight = h;
}

// Records the progress values in the order of their notifications, cut to whole numbers. It
// registers itself for its own lifetime, so the parameter must outlive it. The list has no lock;
// the tests read it only after Run has waited for the import to end.
class ProgressLog : public NUtils::NObserver {
public:
    explicit ProgressLog(NUtils::NDoubleParam& param) : mParam(param) { mParam.AddObserver(this); }
    ~ProgressLog() override { mParam.RemoveObserver(this); }
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        mValues.push_back(static_cast<int>(mParam.GetValue()));
    }
    NUtils::NDoubleParam& mParam;
    std::vector<int> mValues;
};

} // namespace

// Six entries go in and four features come out: the entry of kind none and the one with an unknown
// placement are dropped, so entry 4 turns up as drill[3].
TEST(Pz3DrillConversion, PatternEntries)
{
    DBDrillStruct p{};
    SetV2(p.mEntries[0], 1, 0, 3, 4, 2, 0, 0, 1.5f);   // hole
    SetV2(p.mEntries[1], 2, 0, 10, 5, 2, 2, 6);        // slot along y
    SetV2(p.mEntries[2], 2, 0, 10, 5, 1, 4, 2);        // rectangle
    SetV2(p.mEntries[3], 0, 0, 7, 7, 0, 0, 0);         // none, but its (x, y) count for the next
    SetV2(p.mEntries[4], 1, 1, 1, 1, 1, 0, 0);         // relative to entry 3
    SetV2(p.mEntries[5], 1, 2, 1, 1, 1, 0, 0);         // unknown placement
    const NDcsPz3Drill drill = NDcsBinaryPz3DrillDB::ConvertRecords(p, NDcsPz3DrillFeature::TEMPORAL);
    ASSERT_EQ(drill.size(), 4u);
    // Besides type and position, every feature must carry the side passed to the conversion and
    // the fixed edge and front settings. Exact comparison works because the coordinates used here
    // are small whole numbers, which float and double both hold exactly.
    auto expect = [](const NDcsPz3DrillFeature& f, int type, double sx, double sy, double ex, double ey) {
        EXPECT_EQ(f.mType, type);
        EXPECT_EQ(f.mStartX, sx);
        EXPECT_EQ(f.mStartY, sy);
        EXPECT_EQ(f.mEndX, ex);
        EXPECT_EQ(f.mEndY, ey);
        EXPECT_EQ(f.mCoordSystem, NDcsPz3DrillFeature::EDGE);
        EXPECT_EQ(f.mSide, NDcsPz3DrillFeature::TEMPORAL);
        EXPECT_EQ(f.mAngleMode, NDcsPz3DrillFeature::FRONT);
    };
    expect(drill[0], NDcsPz3DrillFeature::HOLE, 3, 4, 3, 4);
    EXPECT_EQ(drill[0].mDepth, 1.5);
    // The entry gives the centre (10, 5) and a height of 6, so y runs from 5 - 3 = 2 to 5 + 3 = 8
    // while x stays at 10. The diameter does not shorten the path.
    expect(drill[1], NDcsPz3DrillFeature::SLOT, 10, 2, 10, 8);
    // A rectangle is spread in both directions: 10 - 2 and 10 + 2 from the width of 4, 5 - 1 and 5
    // + 1 from the height of 2.
    expect(drill[2], NDcsPz3DrillFeature::RECT, 8, 4, 12, 6);
    // The offset (1, 1) is added to the (7, 7) of entry 3, which gives (8, 8) although that entry
    // produced no feature itself.
    expect(drill[3], NDcsPz3DrillFeature::HOLE, 8, 8, 8, 8);

    V1DBDrillStruct v1{};
    SetV1(v1.mEntries[0], 1, 1, 3, 4, 2, 0, 0); // relative first entry: skipped
    SetV1(v1.mEntries[1], 1, 0, 3, 4, 9, 0, 0); // diameter beyond range reads 0
    const NDcsPz3Drill drill1 = NDcsBinaryPz3DrillDB::ConvertRecords(v1, NDcsPz3DrillFeature::NASAL);
    // Only the second entry is left. Its diameter of 9 is replaced by 0, but the hole itself is
    // kept.
    ASSERT_EQ(drill1.size(), 1u);
    EXPECT_EQ(drill1[0].mDiameter, 0.0);
    EXPECT_EQ(drill1[0].mDepth, 0.0);
    EXPECT_EQ(drill1[0].mSide, NDcsPz3DrillFeature::NASAL);
}

TEST(Pz3DrillConversion, ModelAndEyeSizeText)
{
    struct Case {
        std::string mfr, model;
        bool ok;
        std::string expModel;
        int expEye;
    };
    // The "@" parts model and eye size. One space before it is dropped, so two spaces leave one;
    // the number is read as far as it goes, so "52.5" gives 52, " -3x" gives -3 and nothing gives
    // 0. Refused are a text without "@", an empty manufacturer, a control character, and names
    // with ".." that would lead out of the database folder.
    const std::vector<Case> cases = {
        {"Alpha", "ABC @52", true, "ABC", 52},    {"Alpha", "ABC  @52", true, "ABC ", 52},
        {"Alpha", "@52", true, "", 52},           {"Alpha", "ABC@52.5", true, "ABC", 52},
        {"Alpha", "ABC@ -3x", true, "ABC", -3},   {"Alpha", "ABC@", true, "ABC", 0},
        {"Alpha", "ABC52", false, "", 0},         {"..", "ABC@52", false, "", 0},
        {"Alpha", "a/../../b@1", false, "", 0},   {"", "ABC@52", false, "", 0},
        {"Al\x01pha", "ABC@52", false, "", 0}};
    for (const auto& c : cases) {
        // Zero-filled arrays stand for the fixed fields of a record; each text in the table is
        // shorter than 32 bytes, so a zero byte follows it.
        char mfr[32] = {};
        char model[32] = {};
        std::memcpy(mfr, c.mfr.data(), c.mfr.size());
        std::memcpy(model, c.model.data(), c.model.size());
        NDcsPz3Frame frame;
        EXPECT_EQ(NDcsBinaryPz3DrillDB::ConvertFrame(mfr, model, frame), c.ok) << c.mfr << " " << c.model;
        if (c.ok) {
            EXPECT_EQ(frame.mModel, c.expModel) << c.model;
            EXPECT_EQ(frame.mEyeSize, c.expEye) << c.model;
        }
    }
    // A text filling its whole field has no zero byte.
    char full[32];
    std::memset(full, 'M', 32);
    char model[32] = "X@1";
    NDcsPz3Frame frame;
    ASSERT_TRUE(NDcsBinaryPz3DrillDB::ConvertFrame(full, model, frame));
    // Reading has to stop at the field's 32 bytes, since the array holds nothing that would end
    // the text earlier.
    EXPECT_EQ(frame.mManufacturer, std::string(32, 'M'));
}

TEST(Pz3DrillConversion, ParallelConversionKeepsFileOrder)
{
    // The fixed seed gives the same sequence of numbers on each run, so a difference between
    // worker counts can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coord(-30, 30);
    std::vector<DBRecStruct> records;
    for (int i = 0; i < 97; ++i) {
        auto record = MakeRecord<DBRecStruct>("M" + std::to_string(i % 5), "Model" + std::to_string(i) + "@" +
                                                                             std::to_string(40 + i % 20));
        // Hits records 0, 11, 22 and so on up to 88, nine in all, which is the skipped count
        // expected below. The 11 bytes copied include the terminating zero, so nothing of the
        // longer old name stays readable behind the new text.
        if (i % 11 == 0) {
            std::memcpy(record.mModel, "no at sign", 11);
        }
        for (auto* pattern : {&record.mRightNasal, &record.mRightTemporal, &record.mLeftNasal, &record.mLeftTemporal}) {
            for (auto& e : pattern->mEntries) {
                // Kinds and placements run from 0 to 2, so empty entries, relative ones and
                // unknown placements all occur. The order in which the arguments draw their
                // numbers is up to the compiler; that does no harm, as all runs convert the same
                // finished records.
                SetV2(e, static_cast<int>(random() % 3), static_cast<int>(random() % 3), coord(random), coord(random),
                      2, static_cast<float>(random() % 3 + 1), 2, 1);
            }
        }
        records.push_back(record);
    }
    auto run = [&records](int threads) {
        // Each run uses an importer of its own on the same records and returns the packets as
        // text, so whole results can be compared at once.
        NDcsBinaryPz3DrillDB import;
        import.SetThreadCount(threads);
        import.ConvertRecords(records);
        std::vector<std::string> texts;
        for (const auto& packet : import.GetPackets()) {
            texts.push_back(packet.toString(false));
        }
        EXPECT_EQ(import.GetSkippedRecords(), 9u);
        return texts;
    };
    const auto sequential = run(1);
    // A skipped record still takes its place as an empty packet. There are therefore 97 packets,
    // and the index of a packet is the position of its record in the file.
    ASSERT_EQ(sequential.size(), 97u);
    EXPECT_TRUE(sequential[0].empty());
    EXPECT_NE(sequential[1].find("FRAM=Model1\r\n"), std::string::npos);
    // With 8 or 3 workers the 97 records cannot be shared out evenly, so uneven shares must also
    // come back in file order.
    EXPECT_EQ(run(8), sequential);
    EXPECT_EQ(run(3), sequential);
    // A worker per record builds every packet on a fresh job tray: a reused
    // tray carries nothing over from the records before.
    EXPECT_EQ(run(97), sequential);
}

class Pz3DrillImport : public LensDbFixture {
protected:
    void SetUp() override
    {
        // The base class comes first because it creates the working folder and changes into it.
        LensDbFixture::SetUp();
        mProgress.Init(0, 0, 100, "Progress");
    }
    // Runs an import to its end; the stored error, if any, comes back.
    std::string Run(const std::string& bytes, bool v2, int threads, NDcsDrillDatabase* db, bool overwrite = false,
                    std::size_t batch = NDcsBinaryPz3DrillDB::kBatchRecords)
    {
        // All settings are made before the extract call, which starts the work. The importer gets
        // the address of the bytes, so they have to stay alive until WaitFor returns; a temporary
        // passed to Run lives long enough.
        NDcsBinaryPz3DrillDB import;
        import.SetThreadCount(threads);
        import.SetBatchSize(batch);
        import.SetProgressPointer(&mProgress);
        import.SetDatabasePointer(db);
        import.SetOverwrite(overwrite);
        if (v2) {
            import.ExtractV2DBRecords(&bytes);
        } else {
            import.ExtractV1DBRecords(&bytes);
        }
        import.WaitFor();
        // Checked for failed imports as well: an error must still leave the import marked as done.
        EXPECT_TRUE(import.IsDone());
        mIgnored = import.GetIgnoredBytes();
        // The error comes back as its key and success as an empty text, so a test can compare
        // either in one line.
        return import.HasError() ? KeyOf(import.GetException()) : "";
    }
    NUtils::NDoubleParam mProgress{false};
    std::size_t mIgnored = 0;
};

TEST_F(Pz3DrillImport, Version2FileWithOneAndEightWorkers)
{
    std::vector<DBRecStruct> records;
    records.push_back(MakeRecord<DBRecStruct>("Alpha", "A1 @52"));
    SetV2(records.back().mRightNasal.mEntries[0], 1, 0, 3, 4, 2, 0, 0, 1.5f);
    SetV2(records.back().mRightTemporal.mEntries[0], 2, 0, 10, 5, 2, 2, 6);
    SetV2(records.back().mLeftNasal.mEntries[0], 2, 0, 10, 5, 1, 4, 2, -0.5f);
    records.push_back(MakeRecord<DBRecStruct>("Beta", "B2@50"));
    records.push_back(MakeRecord<DBRecStruct>("Beta", "broken record"));
    // The 50 bytes at the end are too few for a record; they must be counted as ignored and not
    // turn the import into a failure.
    const std::string file = RecordBytes(records) + std::string(50, '\x7f');

    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        // Without this the second pass would find the files of the first and could succeed without
        // writing any.
        std::filesystem::remove_all("drill");
        NDcsDrillDatabase drill("drill", 10000);
        EXPECT_EQ(Run(file, true, threads, &drill, true), "");
        EXPECT_EQ(mIgnored, 50u);
        // Two files for three records: the one named "broken record" has no "@" and gives none.
        // The space in "A1 @52" is dropped before the file name is built.
        EXPECT_EQ(Tree("drill"), (std::vector<std::string>{"Alpha/Alpha A1 52 Eye.drill", "Beta/Beta B2 50 Eye.drill"}));
        // Each DRILLE line holds start, diameter, end and depth. The number after the depth is 1
        // for the hole and the slot but 2 for the rectangle, and the negative depth is written as
        // it is.
        EXPECT_EQ(ReadFile("drill/Alpha/Alpha A1 52 Eye.drill"),
                  "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\nFUPC=;\n"
                  "DRILLE=R;EN;3;4;2;3;4;1.5;1;F;0;;;;;;0\n"
                  "DRILLE=R;ET;10;2;2;10;8;0;1;F;0;;;;;;0\n"
                  "DRILLE=L;EN;8;4;1;12;6;-0.5;2;F;0;;;;;;0\n");
        // Each record goes through a job of its own: the frame's empty UPC is written too.
        EXPECT_EQ(ReadFile("drill/Beta/Beta B2 50 Eye.drill"), "FMFR=Beta\nFRAM=B2\nEYESIZ=50\nFUPC=;\n");
        EXPECT_EQ(drill.GetNumberOfManufacturers(), 2u) << "the tree is rebuilt after the import";
        EXPECT_TRUE(drill.mWatchEnabled.load());
        EXPECT_EQ(mProgress.GetValue(), 100.0);
    }
}

TEST_F(Pz3DrillImport, Version1FileKeepsExistingFilesWithoutOverwrite)
{
    std::vector<V1DBRecStruct> records;
    records.push_back(MakeRecord<V1DBRecStruct>("Alpha", "A1@52"));
    // The drill sits in the third entry behind two empty ones, so the conversion must not stop at
    // the first entry of kind none.
    SetV1(records.back().mLeftTemporal.mEntries[2], 1, 0, -20, 5, 2, 0, 0);
    records.push_back(MakeRecord<V1DBRecStruct>("Alpha", "A2@54"));
    // This file already has the name the second record leads to, but a drill line the record
    // lacks. Finding it unchanged afterwards proves that it was kept.
    WriteFile("drill/Alpha/Alpha A2 54 Eye.drill", "FMFR=Alpha\nFRAM=A2\nEYESIZ=54\nDRILLE=R;C;1;1;1;1;1;0;1;F;0\n");
    NDcsDrillDatabase drill("drill", 10000);
    EXPECT_EQ(Run(RecordBytes(records), false, 2, &drill), "");
    EXPECT_EQ(ReadFile("drill/Alpha/Alpha A1 52 Eye.drill"),
              "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\nFUPC=;\nDRILLE=L;ET;-20;5;2;-20;5;0;1;F;0;;;;;;0\n");
    EXPECT_EQ(ReadFile("drill/Alpha/Alpha A2 54 Eye.drill"),
              "FMFR=Alpha\nFRAM=A2\nEYESIZ=54\nDRILLE=R;C;1;1;1;1;1;0;1;F;0\n");
    NDcsPacket job;
    job.addRecord(std::make_unique<NDcsRecord>("FMFR=Alpha"));
    job.addRecord(std::make_unique<NDcsRecord>("FRAM=A1"));
    job.addRecord(std::make_unique<NDcsRecord>("EYESIZ=52"));
    // The import must leave the database able to find the new frame by manufacturer, model and eye
    // size, without a refresh by the caller.
    EXPECT_TRUE(drill.LoadInfo(&job));
}

TEST_F(Pz3DrillImport, ProgressStepsOfFourRecords)
{
    std::vector<DBRecStruct> records;
    for (int i = 0; i < 4; ++i) {
        records.push_back(MakeRecord<DBRecStruct>("Alpha", "A" + std::to_string(i) + "@50"));
    }
    NDcsDrillDatabase drill("drill", 10000);
    ProgressLog log(mProgress);
    EXPECT_EQ(Run(RecordBytes(records), true, 4, &drill), "");
    // 66 is set twice (after the conversion and at the first save); an
    // unchanged value does not notify again.
    EXPECT_EQ(log.mValues, (std::vector<int>{33, 66, 74, 82, 90, 100}));
}

TEST_F(Pz3DrillImport, FileWithoutAWholeRecordIsReportedAsAFailure)
{
    NDcsDrillDatabase drill("drill", 10000);
    ProgressLog log(mProgress);
    // 1123 bytes are too few for one version 2 record, so nothing can be converted.
    EXPECT_EQ(Run(std::string(1123, '\0'), true, 2, &drill), "ERR_IMPORT_NO_RECORDS");
    // The failure shows only after the conversion step: 33 and 66 are still reported, and the
    // progress ends at 100 as after a success.
    EXPECT_EQ(log.mValues, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(Run("", false, 2, nullptr), "ERR_IMPORT_NO_RECORDS");
    // Tree would throw if the folder did not exist, so this expects it to be there and to hold no
    // files.
    EXPECT_EQ(Tree("drill"), std::vector<std::string>{});
}

TEST_F(Pz3DrillImport, SaveFailureEndsTheImportConsistently)
{
    WriteFile("drill/Old/Old O 1 Eye.drill", "FMFR=Old\nFRAM=O\nEYESIZ=1\n");
    // With a limit of 0 the single file written above is already too many once the refresh has
    // counted it, so the first save must fail.
    NDcsDrillDatabase drill("drill", 0);
    drill.RefreshDataBaseContents();
    ASSERT_TRUE(drill.IsTooManyFiles());
    std::vector<DBRecStruct> records = {MakeRecord<DBRecStruct>("Alpha", "A1@52")};
    EXPECT_EQ(Run(RecordBytes(records), true, 1, &drill), "ERR_TOO_MANY_FILES");
    // A failed import has to clean up like a successful one: folder watching is on again, the
    // progress is complete, and no folder of the new manufacturer is left behind.
    EXPECT_TRUE(drill.mWatchEnabled.load());
    EXPECT_EQ(mProgress.GetValue(), 100.0);
    EXPECT_FALSE(Exists("drill/Alpha"));
}

TEST_F(Pz3DrillImport, WithoutDatabaseNothingIsWritten)
{
    std::vector<DBRecStruct> records = {MakeRecord<DBRecStruct>("Alpha", "A1@52")};
    // Without a database the records are still converted and the import ends without an error;
    // only saving is left out.
    EXPECT_EQ(Run(RecordBytes(records), true, 2, nullptr), "");
    EXPECT_FALSE(Exists("drill"));
}

// A file of several batches: every record reaches its own file whatever the
// number of workers, a record without "@" still counts in the progress, and
// the progress runs exactly as for one list of packets: 33, 66, then the
// share of the packets saved, each new whole percent once, then 100.
TEST_F(Pz3DrillImport, RecordsOfSeveralBatchesAllReachTheDatabase)
{
    const std::size_t batch = 16;
    // Makes 39 records: two full batches of 16 and a last one of 7.
    const std::size_t count = 2 * batch + 7;
    std::vector<DBRecStruct> records;
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back(MakeRecord<DBRecStruct>("M" + std::to_string(i % 7), "Model" + std::to_string(i) + "@50"));
        SetV2(records.back().mRightNasal.mEntries[0], 1, 0, static_cast<float>(i % 30), 4, 2, 0, 0, 1);
    }
    // The last record loses its "@" and gives no file, so 38 files are expected, while the
    // progress is still divided by 39.
    std::memcpy(records[count - 1].mModel, "no at sign", 11);
    std::vector<int> expected = {33, 66};
    // Stops before the last record, as nothing is saved for it; its share would add a 98 to the
    // list. Packet 1 gives 66.8 and so repeats 66, packet 2 gives 67.7 and adds 67, and packet 37
    // ends the row with 97.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const int percent = static_cast<int>(66.0 + (static_cast<double>(i) * 100.0 / count) * 0.33);
        if (percent != expected.back()) {
            expected.push_back(percent);
        }
    }
    expected.push_back(100);

    for (int threads : {1, 5}) {
        SCOPED_TRACE(threads);
        std::filesystem::remove_all("drill");
        NDcsDrillDatabase drill("drill", 100000);
        ProgressLog log(mProgress);
        EXPECT_EQ(Run(RecordBytes(records), true, threads, &drill, true, batch), "");
        EXPECT_EQ(Tree("drill").size(), count - 1);
        // Looks at the first record, the first two of the second batch (16 and 17) and the last
        // one saved (37), where a wrong batch offset would show.
        for (std::size_t i : {std::size_t{0}, batch, batch + 1, count - 2}) {
            const std::string name = "M" + std::to_string(i % 7);
            EXPECT_EQ(ReadFile("drill/" + name + "/" + name + " Model" + std::to_string(i) + " 50 Eye.drill"),
                      "FMFR=" + name + "\nFRAM=Model" + std::to_string(i) + "\nEYESIZ=50\nFUPC=;\nDRILLE=R;EN;" +
                          std::to_string(i % 30) + ";4;2;" + std::to_string(i % 30) + ";4;1;1;F;0;;;;;;0\n");
        }
        EXPECT_EQ(log.mValues, expected);
        EXPECT_TRUE(drill.mWatchEnabled.load());
    }
}

// Records that name the same file, within a batch and across batches: the
// workers save them in file order, so with overwrite the file holds the last
// of them, without it the first (or the file that was there before).
TEST_F(Pz3DrillImport, AFileNamedByManyRecordsEndsAsInFileOrder)
{
    // Manufacturers repeat every 3 records and models every 7, so the names repeat every 21. In
    // batches of 25, records 0 and 21 meet within one batch and record 42 follows in the next.
    const std::size_t count = 60;
    std::vector<DBRecStruct> records;
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back(MakeRecord<DBRecStruct>("M" + std::to_string(i % 3), "K" + std::to_string(i % 7) + "@50"));
        // The position spells out the record's index: record 42 drills at (12, 1). The content of
        // a file thus tells which record wrote it last.
        SetV2(records.back().mRightNasal.mEntries[0], 1, 0, static_cast<float>(i % 30), static_cast<float>(i / 30), 2,
              0, 0);
    }
    const auto file = [](std::size_t key) {
        return "drill/M" + std::to_string(key % 3) + "/M" + std::to_string(key % 3) + " K" + std::to_string(key % 7) +
               " 50 Eye.drill";
    };
    const auto drille = [](std::size_t i) {
        return "DRILLE=R;EN;" + std::to_string(i % 30) + ";" + std::to_string(i / 30) + ";2;" + std::to_string(i % 30) +
               ";" + std::to_string(i / 30) + ";0;1;F;0;;;;;;0\n";
    };
    const auto text = [&drille](std::size_t i) {
        return "FMFR=M" + std::to_string(i % 3) + "\nFRAM=K" + std::to_string(i % 7) + "\nEYESIZ=50\nFUPC=;\n" +
               drille(i);
    };
    // Has neither a FUPC nor a DRILLE line, so it cannot be mistaken for the text of any record
    // that shares its name.
    const std::string before = "FMFR=M0\nFRAM=K0\nEYESIZ=50\n";
    for (int threads : {1, 3, 8}) {
        for (bool overwrite : {true, false}) {
            SCOPED_TRACE(std::to_string(threads) + (overwrite ? " overwrite" : " keep"));
            std::filesystem::remove_all("drill");
            WriteFile(file(0), before);
            NDcsDrillDatabase drill("drill", 10000);
            EXPECT_EQ(Run(RecordBytes(records), true, threads, &drill, overwrite, 25), "");
            EXPECT_EQ(Tree("drill").size(), 21u);
            // Keys 0 to 20 (i % 21) name the 21 files; the last record of
            // key k is the largest i below 60 with i % 21 == k.
            for (std::size_t k = 0; k < 21; ++k) {
                // For k = 0 this is 21 * (59 / 21) = 42, for k = 17 it is 59, and for k = 18 only
                // 39, as 60 would lie past the end.
                const std::size_t last = k + 21 * ((count - 1 - k) / 21);
                // Without overwrite the first record of a name wins, except for key 0, where the
                // file written before the import stays.
                EXPECT_EQ(ReadFile(file(k)), overwrite ? text(last) : k == 0 ? before : text(k)) << k;
            }
        }
    }
    // Every record of a batch names one file: written by one worker, one
    // record after the other, never two at once.
    for (std::size_t i = 0; i < count; ++i) {
        // Only the names are made equal, each copied with its terminating zero. The drill
        // positions stay different, so the last writer can still be told.
        std::memcpy(records[i].mManufacturer, "M0", 3);
        std::memcpy(records[i].mModel, "K0@50", 6);
    }
    std::filesystem::remove_all("drill");
    NDcsDrillDatabase drill("drill", 10000);
    // The batch size equals the record count, so all 60 records are in one batch and 8 workers are
    // on offer for a single file. Record 59 must be the last to write it.
    EXPECT_EQ(Run(RecordBytes(records), true, 8, &drill, true, count), "");
    EXPECT_EQ(ReadFile(file(0)), "FMFR=M0\nFRAM=K0\nEYESIZ=50\nFUPC=;\n" + drille(count - 1));
}

// A save that fails ends the import: every packet before it is saved
// whatever the number of workers, and no batch after its own is.
TEST_F(Pz3DrillImport, AFailedSaveLeavesEveryEarlierPacketSaved)
{
    namespace fs = std::filesystem;
    const std::size_t count = 48;
    // Record 27 lies in the fourth batch of 8, which spans 24 to 31, so there are packets before
    // and after it in its own batch.
    const std::size_t failing = 27;
    const std::size_t batch = 8;
    std::vector<DBRecStruct> records;
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back(
            MakeRecord<DBRecStruct>(i == failing ? "Link" : "M" + std::to_string(i % 5), "R" + std::to_string(i) + "@50"));
    }
    fs::create_directories("outside");
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        // remove_all deletes the symbolic link itself and does not follow it, so the outside
        // folder lasts for the second pass.
        fs::remove_all("drill");
        fs::create_directories("drill");
        // The manufacturer folder of the failing record is a link out of the database, and a save
        // through it must be refused. The target is made absolute because a relative one would be
        // looked up from within the drill folder.
        fs::create_directory_symlink(fs::absolute("outside"), "drill/Link");
        NDcsDrillDatabase drill("drill", 10000);
        ProgressLog log(mProgress);
        EXPECT_EQ(Run(RecordBytes(records), true, threads, &drill, true, batch), "ERR_INVALID_NAME");
        for (std::size_t i = 0; i < failing; ++i) {
            const std::string mfr = "M" + std::to_string(i % 5);
            EXPECT_TRUE(Exists("drill/" + mfr + "/" + mfr + " R" + std::to_string(i) + " 50 Eye.drill")) << i;
        }
        // Starts at (27 / 8 + 1) * 8 = 32, the first record of the next batch. Records 28 to 31
        // share the batch of the failure and are left unchecked, as nothing is promised for them.
        for (std::size_t i = (failing / batch + 1) * batch; i < count; ++i) {
            const std::string mfr = "M" + std::to_string(i % 5);
            EXPECT_FALSE(Exists("drill/" + mfr + "/" + mfr + " R" + std::to_string(i) + " 50 Eye.drill")) << i;
        }
        // The refused save must not have written anything through the link.
        EXPECT_TRUE(fs::is_empty("outside"));
        EXPECT_TRUE(drill.mWatchEnabled.load());
        // The progress went as far as the packet before the failure, then to its end.
        ASSERT_GE(log.mValues.size(), 2u);
        // The last packet saved is 26, which gives 66 + 54.17 * 0.33 = 83.9 and so 83; the entry
        // behind it is the closing 100.
        EXPECT_EQ(log.mValues[log.mValues.size() - 2],
                  static_cast<int>(66.0 + (static_cast<double>(failing - 1) * 100.0 / count) * 0.33));
        EXPECT_EQ(log.mValues.back(), 100);
    }
}
