#include "dcs/lensdb/NDcsBinaryPz3DrillDB.h"

#include <omp.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <thread>
#include <utility>

#include "job/drill/NDrillFeature.h"
#include "job/tray/NTray.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWException.h"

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
        // one batch is saved, the workers convert the next one. The progress
        // runs as for one batch: 66 once the first packets are made, then the
        // share of the packets saved.
        std::vector<std::unique_ptr<NJob::NTray>> trays;
        SaveState save;
        std::vector<NDcsPacket> converted;
        auto convert = [&](std::size_t first) {
            const std::size_t n = std::min(mBatchRecords, count - first);
            std::vector<Record> records(n);
            // The records as they lie in the file, one block copy per batch.
            std::memcpy(records.data(), mFileData.data() + first * recordSize, n * recordSize);
            std::vector<NDcsPacket> packets(n);
            mSkippedRecords += ConvertAll(records, packets, trays);
            return packets;
        };
        if (count > 0) {
            converted = convert(0);
        }
        SetProgress(66);
        if (verbose) {
            std::cout << "Time To Convert to NJob " << NThread::GetTickMs() - tick << std::endl;
            std::cout << "Extracted " << count << " Records and now saving " << std::endl;
        }
        for (std::size_t first = 0; first < count; first += mBatchRecords) {
            mPackets = std::move(converted);
            const std::size_t next = first + mBatchRecords;
            std::exception_ptr convertError;
            std::thread worker;
            if (next < count) {
                worker = std::thread([&] {
                    try {
                        converted = convert(next);
                    } catch (...) {
                        convertError = std::current_exception();
                    }
                });
            }
            try {
                SavePackets(first, count, save);
            } catch (...) {
                if (worker.joinable()) {
                    worker.join();
                }
                throw;
            }
            if (worker.joinable()) {
                worker.join();
            }
            if (convertError) {
                std::rethrow_exception(convertError);
            }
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
std::size_t NDcsBinaryPz3DrillDB::ConvertAll(const std::vector<Record>& records, std::vector<NDcsPacket>& packets,
                                             std::vector<std::unique_ptr<NJob::NTray>>& trays)
{
    const std::size_t n = records.size();
    const int workers = std::max(mThreadCount > 0 ? mThreadCount : omp_get_max_threads(), 1);
    if (trays.size() < static_cast<std::size_t>(workers)) {
        trays.resize(static_cast<std::size_t>(workers));
    }
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(workers));
    std::vector<std::size_t> skipped(errors.size(), 0);

    // Plain threads, started for each batch: a team of the parallel runtime
    // belongs to the thread that starts it, and each batch is converted from
    // a thread of its own, so the runtime would build (and keep) a new team
    // for every batch.
    auto work = [&](std::size_t w, std::size_t t) {
        const std::size_t base = n / t;
        const std::size_t extra = n % t;
        const std::size_t begin = w * base + std::min(w, extra);
        const std::size_t end = begin + base + (w < extra ? 1 : 0);
        try {
            // One job tray per worker, emptied for each record and kept from
            // batch to batch: building a tray is the dearest part of a
            // record, and workers share nothing.
            std::unique_ptr<NJob::NTray>& tray = trays[w];
            for (std::size_t i = begin; i < end; ++i) {
                const Record& record = records[i];
                NDcsPz3Frame frame;
                if (!ConvertFrame(record.mManufacturer, record.mModel, frame)) {
                    ++skipped[w];
                    continue;
                }
                frame.mRight = ConvertRecords(record.mRightNasal, NDcsPz3DrillFeature::NASAL);
                const NDcsPz3Drill rightTemporal = ConvertRecords(record.mRightTemporal, NDcsPz3DrillFeature::TEMPORAL);
                frame.mRight.insert(frame.mRight.end(), rightTemporal.begin(), rightTemporal.end());
                frame.mLeft = ConvertRecords(record.mLeftNasal, NDcsPz3DrillFeature::NASAL);
                const NDcsPz3Drill leftTemporal = ConvertRecords(record.mLeftTemporal, NDcsPz3DrillFeature::TEMPORAL);
                frame.mLeft.insert(frame.mLeft.end(), leftTemporal.begin(), leftTemporal.end());
                if (!tray) {
                    tray = std::make_unique<NJob::NTray>();
                }
                BuildPacket(frame, *tray, packets[i]);
            }
        } catch (...) {
            errors[w] = std::current_exception();
        }
    };
    const std::size_t t = std::max<std::size_t>(std::min<std::size_t>(static_cast<std::size_t>(workers), n), 1);
    std::vector<std::thread> threads;
    threads.reserve(t - 1);
    try {
        for (std::size_t w = 1; w < t; ++w) {
            threads.emplace_back(work, w, t);
        }
    } catch (...) {
        // No thread for the rest: this thread converts their shares too.
        for (std::size_t w = threads.size() + 1; w < t; ++w) {
            work(w, t);
        }
    }
    work(0, t);
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
    std::size_t total = 0;
    for (std::size_t s : skipped) {
        total += s;
    }
    return total;
}

void NDcsBinaryPz3DrillDB::ConvertRecords(const std::vector<V1DBRecStruct>& records)
{
    std::vector<std::unique_ptr<NJob::NTray>> trays;
    mPackets = std::vector<NDcsPacket>(records.size());
    mSkippedRecords = ConvertAll(records, mPackets, trays);
}

void NDcsBinaryPz3DrillDB::ConvertRecords(const std::vector<DBRecStruct>& records)
{
    std::cout << "max Threads =  " << (mThreadCount > 0 ? mThreadCount : omp_get_max_threads()) << std::endl;
    std::vector<std::unique_ptr<NJob::NTray>> trays;
    mPackets = std::vector<NDcsPacket>(records.size());
    mSkippedRecords = ConvertAll(records, mPackets, trays);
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

void NDcsBinaryPz3DrillDB::BuildPacket(const NDcsPz3Frame& frame, NJob::NTray& tray, NDcsPacket& packet)
{
    tray.ClearData(true);
    tray.Frame.Manufacturer.SetValue(frame.mManufacturer);
    tray.Frame.Model.SetValue(frame.mModel);
    tray.Frame.EyeSize.SetValue(frame.mEyeSize);
    const std::pair<const NDcsPz3Drill*, NJob::NDrill*> eyes[] = {{&frame.mRight, &tray.Frame.RightEye.Drill},
                                                                   {&frame.mLeft, &tray.Frame.LeftEye.Drill}};
    NJob::NDrillFeature feature("Feature", nullptr); // filled anew for each feature, copied by the drill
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
