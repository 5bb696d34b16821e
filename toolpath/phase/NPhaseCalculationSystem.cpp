#include "toolpath/phase/NPhaseCalculationSystem.h"

#include "nutils/file/NFileWriter.h"
#include "nutils/file/NFolder.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include <unistd.h>

NPhaseCalculationSystem::NPhaseCalculationSystem(const std::string& name, int phaseId,
                                                 ProgressCallback progressCallback)
    : mName(name), mPhaseId(phaseId), mProgressCallback(std::move(progressCallback))
{
    if (mProgressCallback)
        mProgressCallback(mPhaseId, 0, 1000);
}

NPhaseCalculationSystem::~NPhaseCalculationSystem()
{
    Stop();
    for (auto& step : mSteps)
        step.reset();
    mSteps.clear();
}

void NPhaseCalculationSystem::AddTaskProcessor(NTaskProcessor* processor)
{
    if (processor == nullptr)
        return;
    mSteps.emplace_back(processor);
    NMultiThreadSystem::AddTaskProcessor(processor);
}

void NPhaseCalculationSystem::UpdateProgress()
{
    if (!mProgressCallback)
        return;
    const int completed = GetNumberOfProcessorsFinished();
    const int total = GetNumberOfProcessors();
    mProgressCallback(mPhaseId, completed, total);
    if (completed == total)
        mProgressCallback(0, 0, 0);
}

void NPhaseCalculationSystem::ExportTaskData(unsigned suffix)
{
    const std::string folder = "temp\\" + mName;
    NFolder create(folder);

    struct Export {
        std::string path;
        const NTaskProcessor* step;
        unsigned long rows;
    };
    std::vector<Export> exports;
    for (size_t i = 0; i < mSteps.size(); ++i) {
        const NTaskProcessor* step = mSteps[i].get();
        if (!step->GetExportData())
            continue;
        std::string path = folder + "\\" + std::to_string(i) + "_" + step->GetTaskName();
        if (suffix != 0)
            path += "_" + std::to_string(suffix);
        path += ".csv";
        exports.push_back({std::move(path), step, step->GetNumberOfTask()});
    }
    if (exports.empty())
        return;
    // The longest files first, so no writer is left with a long one at the end.
    std::stable_sort(exports.begin(), exports.end(),
                     [](const Export& a, const Export& b) { return a.rows > b.rows; });

    // A few writers share the files, this thread one of them: a thread per
    // file costs the planner more in starting and joining than the writing.
    std::atomic<size_t> next{0};
    const auto write = [&exports, &next] {
        for (size_t k = next++; k < exports.size(); k = next++) {
            try {
                ExportTaskDataParallel(exports[k].path, exports[k].step);
            } catch (...) {
                // A file that cannot be written is missing; the others are written.
            }
        }
    };
    constexpr size_t kWriters = 4;
    std::vector<std::thread> helpers;
    const size_t wanted = std::min(kWriters, exports.size()) - 1;
    helpers.reserve(wanted);
    for (size_t h = 0; h < wanted; ++h) {
        try {
            helpers.emplace_back(write);
        } catch (...) {
            // No thread to be had: the writers already running take its files
            // (and the ones started are joined below whatever happened).
            break;
        }
    }
    write();
    for (std::thread& helper : helpers)
        helper.join();
}

void NPhaseCalculationSystem::ExportTaskDataParallel(const std::string& path, const NTaskProcessor* processor)
{
    // The last job's file is removed rather than written over: a file cut to
    // nothing and written again is sent to the disk when it is closed (ext4
    // does so, so that the new contents are not lost), which held the planner
    // up at every export; a new file goes with the normal write-back.
    // (Only a file: whatever else stands in its place stays, and the file
    // is not written.)
    ::unlink(NFolder::ConvertSlashesIfNeeded(path).c_str());
    NFileWriter writer(path, NFileWriter::MODE_TEXT);
    writer.Open();
    if (!writer.IsOpen())
        return;
    // Rows are gathered and written in large pieces rather than one call each.
    constexpr size_t kChunk = 1 << 16;
    std::string chunk;
    chunk.reserve(kChunk + 256);
    try {
        const unsigned long count = processor->GetNumberOfTask();
        for (unsigned long i = 0; i < count; ++i) {
            chunk += processor->ToString(i);
            chunk += '\n';
            if (chunk.size() >= kChunk) {
                writer.Write(chunk);
                chunk.clear();
            }
        }
    } catch (...) {
        // A row that cannot be produced ends the file; the calculation stands.
    }
    writer.Write(chunk);
    writer.Close();
}
