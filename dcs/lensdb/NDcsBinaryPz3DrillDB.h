#pragma once
// Import of the binary drill databases of the older edger model (versions 1
// and 2: fixed-size records, little-endian, no header) into the drill
// database. Runs on its own thread; the records are converted and saved in
// parallel by workers that live for the import, with a percentage reported
// on a parameter as if the packets were saved one by one in file order.
//
// Each record becomes a frame description (manufacturer, model, eye size and
// the drill features of both eyes), which fills a job tray of its own that
// the job-to-packet conversion writes into the record's packet.

#include "dcs/lensdb/NDcsLensDatabases.h"
#include "dcs/protocol/NDcsPacket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NJob {
class NDrillFeature;
class NTray;
}

#include "nutils/param/NDoubleParam.h"
#include "nutils/thread/NThread.h"
#include "nutils/text/NWLanguage.h"

#pragma pack(push, 1)
struct V1DBDrillEntry {
    std::int32_t mKind;      // 0 none, 1 round hole, other slot or rectangle
    std::int32_t mPlacement; // 0 absolute, 1 relative to the entry before
    float mY;
    float mX;
    float mDiameter;
    float mHeight;
    float mWidth;
};
struct V1DBDrillStruct {
    V1DBDrillEntry mEntries[3];
};
struct V1DBRecStruct {
    std::uint8_t mUnused[4];
    char mManufacturer[32];
    char mModel[32]; // model "@" eye size
    V1DBDrillStruct mRightNasal;
    V1DBDrillStruct mRightTemporal;
    V1DBDrillStruct mLeftNasal;
    V1DBDrillStruct mLeftTemporal;
};
struct DBDrillEntry {
    std::uint8_t mKind;
    std::uint8_t mPlacement;
    std::uint8_t mUnused[2];
    float mY;
    float mX;
    float mDiameter;
    float mHeight;
    float mWidth;
    float mDepth;
    std::uint8_t mUnusedTail[16];
};
struct DBDrillStruct {
    DBDrillEntry mEntries[6];
};
struct DBRecStruct {
    std::uint8_t mUnused[4];
    char mManufacturer[32];
    char mModel[32];
    DBDrillStruct mRightNasal;
    DBDrillStruct mRightTemporal;
    DBDrillStruct mLeftNasal;
    DBDrillStruct mLeftTemporal;
};
#pragma pack(pop)

static_assert(sizeof(V1DBDrillEntry) == 28 && sizeof(V1DBDrillStruct) == 84 && sizeof(V1DBRecStruct) == 404);
static_assert(sizeof(DBDrillEntry) == 44 && sizeof(DBDrillStruct) == 264 && sizeof(DBRecStruct) == 1124);

// One front drill feature as the job holds it (ids of its lists).
struct NDcsPz3DrillFeature {
    enum Type { HOLE = 1, SLOT = 2, RECT = 3 };
    enum CoordSystem { CENTER = 1, BOX = 2, EDGE = 3 };
    enum Side { NASAL = 1, TEMPORAL = 2 };
    enum AngleMode { FRONT = 1, ANGLE = 2, BACK = 3 };

    int mType = HOLE;
    int mCoordSystem = CENTER;
    int mSide = NASAL;
    double mStartX = 0.0;
    double mStartY = 0.0;
    double mEndX = 0.0;
    double mEndY = 0.0;
    double mDiameter = 0.0;
    double mDepth = 0.0;
    int mAngleMode = FRONT;
    double mAngle = 0.0; // degrees

    // The diameter parameter holds 0 to 5 mm; a value outside reads as its default 0.
    void SetDiameter(double value) { mDiameter = value >= 0.0 && value <= 5.0 ? value : 0.0; }
    // Depth holds -10 to 10 mm.
    void SetDepth(double value) { mDepth = value >= -10.0 && value <= 10.0 ? value : 0.0; }

    bool operator==(const NDcsPz3DrillFeature&) const = default;
};

using NDcsPz3Drill = std::vector<NDcsPz3DrillFeature>;

// What one record describes: the frame and the drill features of both eyes.
struct NDcsPz3Frame {
    std::string mManufacturer;
    std::string mModel;
    int mEyeSize = 0;
    NDcsPz3Drill mRight;
    NDcsPz3Drill mLeft;
};

class NDcsBinaryPz3DrillDB : public NThread {
public:
    NDcsBinaryPz3DrillDB();
    ~NDcsBinaryPz3DrillDB() override;

    void SetOverwrite(bool overwrite) { mOverwrite = overwrite; }
    void SetProgressPointer(NUtils::NDoubleParam* progress) { mProgress = progress; }
    void SetDatabasePointer(NDcsDrillDatabase* database) { mDatabase = database; }
    // Workers of the conversion; 0 (the default) takes the parallel runtime's maximum.
    void SetThreadCount(int count) { mThreadCount = count; }

    // Copies the bytes and starts the import on the thread.
    void ExtractV1DBRecords(const std::string* bytes);
    void ExtractV2DBRecords(const std::string* bytes);

    void Execute() override;
    void ExtractV1Records();
    void ExtractV2Records();

    static std::vector<std::uint8_t> ConvertStringToVector(const std::string& bytes);
    void ConvertRecords(const std::vector<V1DBRecStruct>& records);
    void ConvertRecords(const std::vector<DBRecStruct>& records);
    static NDcsPz3Drill ConvertRecords(const V1DBDrillStruct& pattern, int side);
    static NDcsPz3Drill ConvertRecords(const DBDrillStruct& pattern, int side);
    void SaveRecords();

    // The frame of a record; false when the record holds no frame (no "@" in
    // its model text, or a name that cannot be a file name).
    static bool ConvertFrame(const char* manufacturer, const char* model, NDcsPz3Frame& frame);
    // A record's packet: the worker's job tray, emptied and filled with the
    // record, written into the packet by the job-to-packet conversion.
    // A scratch feature, when given, is the one the features pass through
    // (kept by a worker from record to record); else one is built.
    static void BuildPacket(const NDcsPz3Frame& frame, NJob::NTray& tray, NDcsPacket& packet,
                            NJob::NDrillFeature* scratch = nullptr);
    // A job tray for a worker: one that is emptied and filled for every record.
    static std::unique_ptr<NJob::NTray> NewWorkerTray();

    bool IsDone() const { return mDone.load(); }
    const std::vector<NDcsPacket>& GetPackets() const { return mPackets; }
    // Of the last import: bytes after the last whole record, and records
    // that gave no packet.
    std::size_t GetIgnoredBytes() const { return mIgnoredBytes; }
    std::size_t GetSkippedRecords() const { return mSkippedRecords; }

    // Records converted and saved at a time (the memory the import needs).
    static constexpr std::size_t kBatchRecords = 512;
    void SetBatchSize(std::size_t records) { mBatchRecords = records > 0 ? records : kBatchRecords; }

private:
    class WorkerPool;
    template <typename Record>
    struct Batch;
    struct SaveWork;

    // Where saving stands across the batches of one import.
    struct SaveState {
        bool started = false; // the database's folder watch is held off
        int lastPercent = -1;
    };

    template <typename Record>
    void Import(std::size_t recordSize, bool verbose);
    // Converts the records into the packets (one per record, same order) on
    // workers of their own, each with its own tray; returns the records skipped.
    template <typename Record>
    std::size_t ConvertAll(const std::vector<Record>& records, std::vector<NDcsPacket>& packets);
    // One round of the import's workers: each frees its share of the
    // packets retired, saves the packets of its files among those of the
    // saving work (when given), and converts its share of the batch's
    // records. Returns when all are done.
    template <typename Record>
    static void RunWorkers(Batch<Record>& batch, SaveWork* saving, std::vector<std::unique_ptr<NJob::NTray>>& trays,
                           WorkerPool& pool, NDcsDatabase::BulkSave* bulk);
    // Throws what a converting worker met; returns the records skipped.
    template <typename Record>
    static std::size_t FinishConversion(Batch<Record>& batch);
    // Sets the progress for the packets saved, the first being packet
    // `first` of `total`, as if saved one by one in order; then throws the
    // failure of the first packet whose save failed.
    void FinishSaving(SaveWork& saving, std::size_t first, std::size_t total, SaveState& save);
    // Conversion workers asked for (the parallel runtime's maximum for 0).
    std::size_t Workers() const;
    // Saves the packets held, the first being packet `first` of `total`.
    void SavePackets(std::size_t first, std::size_t total, SaveState& save);
    void SetProgress(double value);

    std::vector<NDcsPacket> mPackets;
    std::string mFileData;
    std::atomic<bool> mV1Requested{false};
    std::atomic<bool> mV2Requested{false};
    bool mOverwrite = false;
    std::atomic<bool> mDone{false};
    NUtils::NDoubleParam* mProgress = nullptr;
    NDcsDrillDatabase* mDatabase = nullptr;
    int mThreadCount = 0;
    std::size_t mBatchRecords = kBatchRecords;
    std::size_t mIgnoredBytes = 0;
    std::size_t mSkippedRecords = 0;
};

// Texts of the import (module "NDcs", class "NDcsBinaryPz3DrillDB").
class NDcsBinaryPz3DrillDB_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsBinaryPz3DrillDB_Language();
    void DefineText() override;
};
