#include "dcs/lensdb/NDcsBinaryPz3DrillDB.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "job/drill/NDrillFeature.h"
#include "job/tray/NTray.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NThreadStart.h"

static_assert(std::endian::native == std::endian::little, "the record layouts are read as they lie in the file");

namespace {

constexpr const char* kLogSource = "Pz3DrillDbConverter";

NUtils::NWClassID ImportClassId()
{
    NDcsBinaryPz3DrillDB_Language table;
    return table.GetClassID();
}

// A text field: up to its first zero byte, or the whole field.
std::string FieldText(const char* field, std::size_t size)
{
    const void* end = std::memchr(field, 0, size);
    return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

// Leading blanks, an optional sign and digits, as the C library reads an
// integer; 0 when there are none. Values beyond int are clamped.
int LeadingInteger(const std::string& text)
{
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The share [begin, end) of n items that worker w of t takes.
std::pair<std::size_t, std::size_t> ShareOf(std::size_t n, std::size_t w, std::size_t t)
{
    const std::size_t base = n / t;
    const std::size_t extra = n % t;
    const std::size_t begin = w * base + std::min(w, extra);
    return {begin, begin + base + (w < extra ? 1 : 0)};
}

} // namespace

// The conversion workers of one import. They start with the import and end
// with it: each batch is handed to the same threads, so a worker's heap
// (its allocator arena) serves every batch it converts, and no thread is
// started per batch.
class NDcsBinaryPz3DrillDB::WorkerPool {
public:
    explicit WorkerPool(std::size_t workers)
    {
        try {
            for (std::size_t w = 0; w < workers; ++w) {
                mThreads.push_back(NUtils::StartThread([this, w] { Loop(w); }));
            }
        } catch (...) {
            // Fewer workers than asked: the ones started share the work.
        }
    }
    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        for (std::thread& thread : mThreads) {
            thread.join();
        }
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Workers that share a job (at least one: without a thread, the caller).
    std::size_t Size() const { return std::max<std::size_t>(mThreads.size(), 1); }

    // Runs job(w) once for each worker w and returns at once (without a
    // thread: runs it here). The job must not throw. Wait() before the next.
    void Start(std::function<void(std::size_t)> job)
    {
        if (mThreads.empty()) {
            job(0);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mJob = std::move(job);
            mPending = mThreads.size();
            ++mGeneration;
        }
        mWake.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mDone.wait(lock, [&] { return mPending == 0; });
    }

private:
    void Loop(std::size_t w)
    {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mWake.wait(lock, [&] { return mStop || mGeneration != seen; });
                if (mStop) {
                    return;
                }
                seen = mGeneration;
            }
            mJob(w);
            std::lock_guard<std::mutex> lock(mMutex);
            if (--mPending == 0) {
                mDone.notify_all();
            }
        }
    }

    std::vector<std::thread> mThreads;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDone;
    std::function<void(std::size_t)> mJob;
    std::size_t mPending = 0;
    std::uint64_t mGeneration = 0;
    bool mStop = false;
};

// One batch on its way through the workers: the records, their packets (one
// per record, same order) with the file slot of each and the worker that
// made it, and what each worker met. Each worker converts an even share of
// the records: taken as workers come free, the shares grew uneven under load
// and so did each worker's heap, by a quarter more memory in all.
template <typename Record>
struct NDcsBinaryPz3DrillDB::Batch {
    std::vector<Record> records;
    std::vector<NDcsPacket> packets;
    std::vector<std::size_t> slots;
    std::vector<std::size_t> makers;
    // The packets of the batch saved before, emptied by the workers that
    // made them, so that their memory goes back to the heap it came from.
    std::vector<NDcsPacket> retired;
    std::vector<std::size_t> retiredMakers;
    std::vector<std::exception_ptr> errors;
    std::vector<std::size_t> skipped;
};

// The packets of a batch being saved, in groups by file slot: the packets
// of one file fall in one group, which one worker saves in their order, so
// that a file written by several records ends as the last of them wrote it
// (or, without overwrite, as the first did). Workers take the groups as
// they come free. A failed save stops every worker at the first packet
// after it: the packets before it are all saved.
struct NDcsBinaryPz3DrillDB::SaveWork {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kGroups = 64;

    const std::vector<NDcsPacket>* packets = nullptr;
    // Group g is order[groupStart[g]] to order[groupStart[g + 1] - 1].
    std::vector<std::size_t> order;
    std::array<std::size_t, kGroups + 1> groupStart{};
    std::atomic<std::size_t> nextGroup{0};
    std::vector<char> rendered; // the packet's text form is not empty: it is saved and counts
    std::atomic<std::size_t> firstFailure{kNone};
    std::vector<std::exception_ptr> errors; // per worker, its first failure
    std::vector<std::size_t> failedAt;      // per worker

    SaveWork(const std::vector<NDcsPacket>& saved, const std::vector<std::size_t>& slots)
        : packets(&saved),
          order(saved.size()),
          rendered(saved.size(), 0)
    {
        for (std::size_t i = 0; i < saved.size(); ++i) {
            ++groupStart[slots[i] % kGroups + 1];
        }
        for (std::size_t g = 0; g < kGroups; ++g) {
            groupStart[g + 1] += groupStart[g];
        }
        std::array<std::size_t, kGroups> fill{};
        for (std::size_t i = 0; i < saved.size(); ++i) {
            const std::size_t g = slots[i] % kGroups;
            order[groupStart[g] + fill[g]++] = i;
        }
    }

    // Worker w failed to save packet i.
    void Failed(std::size_t w, std::size_t i)
    {
        if (i < failedAt[w]) {
            failedAt[w] = i;
            errors[w] = std::current_exception();
        }
        std::size_t seen = firstFailure.load();
        while (i < seen && !firstFailure.compare_exchange_weak(seen, i)) {
        }
    }
};

namespace {

// The packet's text form is empty: no record renders as text. Answered by
// the first record that does, rather than by rendering the whole packet.
bool RendersEmpty(const NDcsPacket& packet)
{
    for (const auto& record : packet.GetRecords()) {
        if (!record->ToString().empty()) {
            return false;
        }
    }
    return true;
}

template <typename Entry>
double DepthOf(const Entry&)
{
    return 0.0;
}

template <>
double DepthOf<DBDrillEntry>(const DBDrillEntry& entry)
{
    return entry.mDepth;
}

template <typename Entry, std::size_t Count>
NDcsPz3Drill ConvertPattern(const Entry (&entries)[Count], int side, bool withDepth)
{
    NDcsPz3Drill drill;
    for (std::size_t k = 0; k < Count; ++k) {
        const Entry& e = entries[k];
        const int kind = static_cast<int>(e.mKind);
        const int placement = static_cast<int>(e.mPlacement);
        if (kind == 0 || (placement == 1 && k == 0) || (placement != 0 && placement != 1)) {
            continue;
        }
        double x = e.mX;
        double y = e.mY;
        if (placement == 1) {
            x += entries[k - 1].mX;
            y += entries[k - 1].mY;
        }
        const double width = e.mWidth;
        const double height = e.mHeight;
        const double depth = withDepth ? DepthOf(e) : 0.0;
        // An entry holding numbers that are not finite would place a hole nowhere.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) ||
            !std::isfinite(static_cast<double>(e.mDiameter)) || !std::isfinite(depth)) {
            continue;
        }
        NDcsPz3DrillFeature feature;
        feature.SetDiameter(e.mDiameter);
        const double d = feature.mDiameter;
        if (kind == 1) {
            feature.mStartX = x;
            feature.mStartY = y;
            feature.mEndX = feature.mStartX;
            feature.mEndY = feature.mStartY;
            feature.mType = NDcsPz3DrillFeature::HOLE;
        } else {
            feature.mStartX = d == width ? x : x - width / 2.0;
            feature.mEndX = d == width ? feature.mStartX : feature.mStartX + width;
            feature.mStartY = d == height ? y : y - height / 2.0;
            feature.mEndY = d == height ? feature.mStartY : feature.mStartY + height;
            feature.mType = d == width || d == height ? NDcsPz3DrillFeature::SLOT : NDcsPz3DrillFeature::RECT;
        }
        feature.mCoordSystem = NDcsPz3DrillFeature::EDGE;
        feature.mSide = side;
        feature.mAngleMode = NDcsPz3DrillFeature::FRONT;
        if (withDepth) {
            feature.SetDepth(depth);
        }
        drill.push_back(feature);
    }
    return drill;
}

} // namespace

NDcsBinaryPz3DrillDB_Language::NDcsBinaryPz3DrillDB_Language()
    : NUtils::NWLanguageDefinition("NDcs", "NDcsBinaryPz3DrillDB")
{
    LoadText();
}

void NDcsBinaryPz3DrillDB_Language::DefineText()
{
    SetText("ERR_IMPORT_NO_RECORDS", "The drill database file holds no complete record.");
}

NDcsBinaryPz3DrillDB::NDcsBinaryPz3DrillDB() : NThread(this, NThread::NORMAL, "Pz3DrillDbConverter") {}

NDcsBinaryPz3DrillDB::~NDcsBinaryPz3DrillDB()
{
    mDone.store(true);
    WaitForEnd();
}

void NDcsBinaryPz3DrillDB::ExtractV1DBRecords(const std::string* bytes)
{
    mFileData.clear();
    if (bytes) {
        mFileData = *bytes;
    }
    mV1Requested.store(true);
    std::cout << "Start Extracting v1db records " << std::endl;
    Resume();
}

void NDcsBinaryPz3DrillDB::ExtractV2DBRecords(const std::string* bytes)
{
    mFileData.clear();
    if (bytes) {
        mFileData = *bytes;
    }
    mV2Requested.store(true);
    Resume();
}

void NDcsBinaryPz3DrillDB::Execute()
{
    while (!mDone.load()) {
        if (mV1Requested.load()) {
            ExtractV1Records();
        } else if (mV2Requested.load()) {
            ExtractV2Records();
        } else {
            NThread::Sleep(100);
        }
    }
}

void NDcsBinaryPz3DrillDB::SetProgress(double value)
{
    if (mProgress) {
        mProgress->SetValue(value);
    }
}

std::vector<std::uint8_t> NDcsBinaryPz3DrillDB::ConvertStringToVector(const std::string& bytes)
{
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void NDcsBinaryPz3DrillDB::ExtractV1Records()
{
    std::cout << "ExtractV1Records" << std::endl;
    mV1Requested.store(false);
    Import<V1DBRecStruct>(sizeof(V1DBRecStruct), true);
}

void NDcsBinaryPz3DrillDB::ExtractV2Records()
{
    mV2Requested.store(false);
    Import<DBRecStruct>(sizeof(DBRecStruct), false);
}

template <typename Record>
void NDcsBinaryPz3DrillDB::Import(std::size_t recordSize, bool verbose)
{
    try {
        const std::size_t count = mFileData.size() / recordSize;
        mIgnoredBytes = mFileData.size() % recordSize;
        mSkippedRecords = 0;
        if (mIgnoredBytes != 0) {
            NLog::Log(kLogSource, NLog::LOG_DCS, NLog::LEVEL_ERR,
                      "Drill database file of %u bytes: %u bytes after the last whole record are ignored",
                      static_cast<unsigned>(mFileData.size()), static_cast<unsigned>(mIgnoredBytes));
        }
        if (verbose) {
            std::cout << "Expected " << count << " # records based upon file contents" << std::endl;
        }
        const std::uint64_t tick = NThread::GetTickMs();
        if (verbose) {
            std::cout << "Time To Convert from .dat to struct = " << NThread::GetTickMs() - tick << std::endl;
        }
        SetProgress(33);
        if (!verbose) {
            std::cout << "max Threads =  " << (mThreadCount > 0 ? mThreadCount : omp_get_max_threads()) << std::endl;
        }

        // The records are converted and saved a batch at a time: the memory
        // the import needs stays the same whatever the size of the file, and
        // the heap the workers use is the same from batch to batch. While
        // the workers save one batch, they convert the next one. The progress
        // runs as for one batch: 66 once the first packets are made, then the
        // share of the packets saved.
        // The workers live for the whole import (see WorkerPool).
        WorkerPool pool(std::min<std::size_t>(Workers(), std::max<std::size_t>(std::min(mBatchRecords, count), 1)));
        std::vector<std::unique_ptr<NJob::NTray>> trays;
        // The database's folder is resolved once for the whole import.
        std::optional<NDcsDatabase::BulkSave> bulk;
        if (mDatabase) {
            bulk.emplace(*mDatabase, mDatabase->GetDrillRecords(), mOverwrite);
        }
        SaveState save;
        Batch<Record> batch;
        std::vector<std::size_t> makers; // of the packets being saved
        // The records of the batch from `first` (none past the end).
        auto load = [&](std::size_t first) {
            const std::size_t n = first < count ? std::min(mBatchRecords, count - first) : 0;
            // The records as they lie in the file, one block copy per batch.
            batch.records.resize(n);
            if (n > 0) {
                std::memcpy(batch.records.data(), mFileData.data() + first * recordSize, n * recordSize);
            }
            batch.packets = std::vector<NDcsPacket>(n);
        };
        if (count > 0) {
            load(0);
            RunWorkers(batch, nullptr, trays, pool, bulk ? &*bulk : nullptr);
            mSkippedRecords += FinishConversion(batch);
        }
        SetProgress(66);
        if (verbose) {
            std::cout << "Time To Convert to NJob " << NThread::GetTickMs() - tick << std::endl;
            std::cout << "Extracted " << count << " Records and now saving " << std::endl;
        }
        for (std::size_t first = 0; first < count; first += mBatchRecords) {
            // The packets saved last go back to the workers that made them.
            batch.retired = std::move(mPackets);
            batch.retiredMakers = std::move(makers);
            mPackets = std::move(batch.packets);
            makers = std::move(batch.makers);
            SaveWork saving(mPackets, batch.slots);
            load(first + mBatchRecords);
            if (mDatabase && !save.started) {
                mDatabase->mWatchEnabled.store(false);
            }
            save.started = true;
            {
                // The workers save on behalf of this thread, which holds the
                // database's lock for them.
                std::unique_lock<std::recursive_mutex> held;
                if (bulk) {
                    held = bulk->Hold();
                }
                RunWorkers(batch, &saving, trays, pool, bulk ? &*bulk : nullptr);
            }
            FinishSaving(saving, first, count, save);
            mSkippedRecords += FinishConversion(batch);
        }
        if (mDatabase && save.started) {
            mDatabase->mWatchEnabled.store(true);
        }
        if (verbose) {
            std::cout << "Time To Save " << NThread::GetTickMs() - tick << std::endl;
        }
        if (mDatabase) {
            mDatabase->RefreshDataBaseContents();
        }
        mPackets.clear();
        mDone.store(true);
        SetProgress(100);
        if (count == 0) {
            // Nothing was imported: the caller is told so rather than shown success.
            throw NUtils::NWException(NUtils::NWStringID(ImportClassId(), "ERR_IMPORT_NO_RECORDS"));
        }
    } catch (...) {
        // A failed import ends: the database watches its folder again, its
        // tree shows what was saved, and the progress reaches its end. The
        // error is stored by the thread base for the caller.
        if (mDatabase) {
            mDatabase->mWatchEnabled.store(true);
            if (!mDone.load()) {
                mDatabase->RefreshDataBaseContents();
            }
        }
        mPackets.clear();
        const bool wasDone = mDone.exchange(true);
        if (!wasDone) {
            SetProgress(100);
        }
        throw;
    }
}

template <typename Record>
void NDcsBinaryPz3DrillDB::RunWorkers(Batch<Record>& batch, SaveWork* saving,
                                      std::vector<std::unique_ptr<NJob::NTray>>& trays, WorkerPool& pool,
                                      NDcsDatabase::BulkSave* bulk)
{
    const std::size_t t = pool.Size();
    if (trays.size() < t) {
        trays.resize(t);
    }
    batch.errors.assign(t, nullptr);
    batch.skipped.assign(t, 0);
    batch.slots.assign(batch.records.size(), 0);
    batch.makers.assign(batch.records.size(), 0);
    if (saving) {
        saving->errors.assign(t, nullptr);
        saving->failedAt.assign(t, SaveWork::kNone);
    }
    pool.Start([&batch, saving, &trays, bulk, t](std::size_t w) {
        for (std::size_t i = 0; i < batch.retired.size(); ++i) {
            if (batch.retiredMakers[i] == w) {
                NDcsPacket gone(std::move(batch.retired[i]));
            }
        }
        if (saving) {
            const std::vector<NDcsPacket>& packets = *saving->packets;
            for (std::size_t g; (g = saving->nextGroup.fetch_add(1)) < SaveWork::kGroups;) {
                for (std::size_t k = saving->groupStart[g]; k < saving->groupStart[g + 1]; ++k) {
                    const std::size_t i = saving->order[k];
                    if (i > saving->firstFailure.load()) {
                        break;
                    }
                    try {
                        if (RendersEmpty(packets[i])) {
                            continue;
                        }
                        saving->rendered[i] = 1;
                        if (bulk) {
                            // Its result is not needed: a file kept without overwrite is no failure.
                            bulk->Save(packets[i]);
                        }
                    } catch (...) {
                        saving->Failed(w, i);
                        break;
                    }
                }
            }
        }
        try {
            // One job tray per worker, emptied for each record and kept from
            // batch to batch: building a tray is the dearest part of a
            // record, and workers share nothing.
            std::unique_ptr<NJob::NTray>& tray = trays[w];
            std::unique_ptr<NJob::NDrillFeature> scratch;
            NDcsPz3Frame frame;
            const auto [begin, end] = ShareOf(batch.records.size(), w, t);
            for (std::size_t i = begin; i < end; ++i) {
                batch.makers[i] = w;
                const Record& record = batch.records[i];
                if (!ConvertFrame(record.mManufacturer, record.mModel, frame)) {
                    ++batch.skipped[w];
                    continue;
                }
                frame.mRight = ConvertRecords(record.mRightNasal, NDcsPz3DrillFeature::NASAL);
                const NDcsPz3Drill rightTemporal =
                    ConvertRecords(record.mRightTemporal, NDcsPz3DrillFeature::TEMPORAL);
                frame.mRight.insert(frame.mRight.end(), rightTemporal.begin(), rightTemporal.end());
                frame.mLeft = ConvertRecords(record.mLeftNasal, NDcsPz3DrillFeature::NASAL);
                const NDcsPz3Drill leftTemporal =
                    ConvertRecords(record.mLeftTemporal, NDcsPz3DrillFeature::TEMPORAL);
                frame.mLeft.insert(frame.mLeft.end(), leftTemporal.begin(), leftTemporal.end());
                if (!tray) {
                    tray = NewWorkerTray();
                }
                if (!scratch) {
                    scratch = std::make_unique<NJob::NDrillFeature>("Feature", nullptr);
                }
                BuildPacket(frame, *tray, batch.packets[i], scratch.get());
                // Packets of one file are saved by one worker.
                batch.slots[i] = bulk ? bulk->FileSlot(batch.packets[i]) : i;
            }
        } catch (...) {
            batch.errors[w] = std::current_exception();
        }
    });
    pool.Wait();
}

template <typename Record>
std::size_t NDcsBinaryPz3DrillDB::FinishConversion(Batch<Record>& batch)
{
    batch.retired.clear();
    batch.retiredMakers.clear();
    for (const auto& error : batch.errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
    std::size_t total = 0;
    for (std::size_t s : batch.skipped) {
        total += s;
    }
    return total;
}

void NDcsBinaryPz3DrillDB::FinishSaving(SaveWork& saving, std::size_t first, std::size_t total, SaveState& save)
{
    const std::size_t failure = saving.firstFailure.load();
    const std::size_t saved = std::min(failure, saving.rendered.size());
    for (std::size_t k = 0; k < saved; ++k) {
        if (!saving.rendered[k]) {
            continue;
        }
        const std::size_t i = first + k;
        const int percent =
            static_cast<int>(66.0 + (static_cast<double>(i) * 100.0 / static_cast<double>(total)) * 0.33);
        if (percent != save.lastPercent) {
            SetProgress(percent);
            save.lastPercent = percent;
        }
    }
    if (failure == SaveWork::kNone) {
        return;
    }
    for (std::size_t w = 0; w < saving.failedAt.size(); ++w) {
        if (saving.failedAt[w] == failure) {
            std::rethrow_exception(saving.errors[w]);
        }
    }
}

template <typename Record>
std::size_t NDcsBinaryPz3DrillDB::ConvertAll(const std::vector<Record>& records, std::vector<NDcsPacket>& packets)
{
    WorkerPool pool(std::min<std::size_t>(Workers(), std::max<std::size_t>(records.size(), 1)));
    std::vector<std::unique_ptr<NJob::NTray>> trays;
    Batch<Record> batch;
    batch.records = records;
    batch.packets = std::vector<NDcsPacket>(records.size());
    RunWorkers(batch, nullptr, trays, pool, nullptr);
    const std::size_t skipped = FinishConversion(batch);
    packets = std::move(batch.packets);
    return skipped;
}

std::size_t NDcsBinaryPz3DrillDB::Workers() const
{
    return static_cast<std::size_t>(std::max(mThreadCount > 0 ? mThreadCount : omp_get_max_threads(), 1));
}

void NDcsBinaryPz3DrillDB::ConvertRecords(const std::vector<V1DBRecStruct>& records)
{
    mSkippedRecords = ConvertAll(records, mPackets);
}

void NDcsBinaryPz3DrillDB::ConvertRecords(const std::vector<DBRecStruct>& records)
{
    std::cout << "max Threads =  " << (mThreadCount > 0 ? mThreadCount : omp_get_max_threads()) << std::endl;
    mSkippedRecords = ConvertAll(records, mPackets);
}

NDcsPz3Drill NDcsBinaryPz3DrillDB::ConvertRecords(const V1DBDrillStruct& pattern, int side)
{
    return ConvertPattern(pattern.mEntries, side, false);
}

NDcsPz3Drill NDcsBinaryPz3DrillDB::ConvertRecords(const DBDrillStruct& pattern, int side)
{
    return ConvertPattern(pattern.mEntries, side, true);
}

bool NDcsBinaryPz3DrillDB::ConvertFrame(const char* manufacturer, const char* model, NDcsPz3Frame& frame)
{
    frame.mManufacturer = FieldText(manufacturer, 32);
    const std::string modelText = FieldText(model, 32);
    const auto at = modelText.find('@');
    if (at == std::string::npos) {
        return false;
    }
    frame.mEyeSize = LeadingInteger(modelText.substr(at + 1));
    frame.mModel = modelText.substr(0, at);
    if (!frame.mModel.empty() && frame.mModel.back() == ' ') {
        frame.mModel.pop_back();
    }
    // The names become a folder and a file name of the drill database.
    if (!NDcsDatabase::IsSafeName(frame.mManufacturer) ||
        !NDcsDatabase::IsSafeName(frame.mManufacturer + " " + frame.mModel)) {
        NLog::Log(kLogSource, NLog::LOG_DCS, NLog::LEVEL_ERR, "Drill record skipped: %s / %s is not a valid file name",
                  NLog::GetCStyleSafeString(frame.mManufacturer, false).c_str(),
                  NLog::GetCStyleSafeString(frame.mModel, false).c_str());
        return false;
    }
    return true;
}

std::unique_ptr<NJob::NTray> NDcsBinaryPz3DrillDB::NewWorkerTray()
{
    auto tray = std::make_unique<NJob::NTray>();
    // The drill features of one record are filled into those of the record
    // before rather than built anew.
    tray->Frame.RightEye.Drill.KeepClearedFeatures(true);
    tray->Frame.LeftEye.Drill.KeepClearedFeatures(true);
    return tray;
}

void NDcsBinaryPz3DrillDB::BuildPacket(const NDcsPz3Frame& frame, NJob::NTray& tray, NDcsPacket& packet,
                                       NJob::NDrillFeature* scratch)
{
    tray.ClearData(true);
    tray.Frame.Manufacturer.SetValue(frame.mManufacturer);
    tray.Frame.Model.SetValue(frame.mModel);
    tray.Frame.EyeSize.SetValue(frame.mEyeSize);
    const std::pair<const NDcsPz3Drill*, NJob::NDrill*> eyes[] = {{&frame.mRight, &tray.Frame.RightEye.Drill},
                                                                   {&frame.mLeft, &tray.Frame.LeftEye.Drill}};
    std::unique_ptr<NJob::NDrillFeature> own;
    if (!scratch) {
        own = std::make_unique<NJob::NDrillFeature>("Feature", nullptr);
        scratch = own.get();
    }
    NJob::NDrillFeature& feature = *scratch; // filled anew for each feature, copied by the drill
    for (const auto& [features, drill] : eyes) {
        for (const NDcsPz3DrillFeature& f : *features) {
            // A list asked for an id it lacks stays put: start each feature from the first items.
            for (NUtils::NListParam* list : {&feature.Type, &feature.CoordSystem, &feature.Side, &feature.AngleMode}) {
                list->GoToFront();
            }
            feature.Type.GoToID(f.mType);
            feature.CoordSystem.GoToID(f.mCoordSystem);
            feature.Side.GoToID(f.mSide);
            feature.StartX.SetValue(f.mStartX);
            feature.StartY.SetValue(f.mStartY);
            feature.EndX.SetValue(f.mEndX);
            feature.EndY.SetValue(f.mEndY);
            feature.Diameter.SetValue(f.mDiameter);
            feature.Depth.SetValue(f.mDepth);
            feature.AngleMode.GoToID(f.mAngleMode);
            feature.Angle.SetDegrees(f.mAngle);
            drill->AddFeature(feature);
        }
    }
    packet.Parse(tray, false);
}

void NDcsBinaryPz3DrillDB::SaveRecords()
{
    SaveState save;
    SavePackets(0, mPackets.size(), save);
    if (mDatabase && save.started) {
        mDatabase->mWatchEnabled.store(true);
    }
}

void NDcsBinaryPz3DrillDB::SavePackets(std::size_t first, std::size_t total, SaveState& save)
{
    if (mPackets.empty()) {
        return;
    }
    if (mDatabase && !save.started) {
        mDatabase->mWatchEnabled.store(false);
    }
    save.started = true;
    for (std::size_t k = 0; k < mPackets.size(); ++k) {
        const std::size_t i = first + k;
        if (RendersEmpty(mPackets[k])) {
            continue;
        }
        if (mDatabase) {
            mDatabase->SaveInfo(mPackets[k], mOverwrite);
        }
        const int percent =
            static_cast<int>(66.0 + (static_cast<double>(i) * 100.0 / static_cast<double>(total)) * 0.33);
        if (percent != save.lastPercent) {
            SetProgress(percent);
            save.lastPercent = percent;
        }
    }
}
