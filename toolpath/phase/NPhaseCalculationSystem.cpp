#include "toolpath/phase/NPhaseCalculationSystem.h"

#include "nutils/file/NFileWriter.h"
#include "nutils/file/NFolder.h"
#include "toolpath/phase/NNormalPriorityWorker.h"
#include "toolpath/point/NCsvRow.h"

#include <algorithm>
#include <exception>
#include <filesystem>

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
    // The writer reads the steps until their files are written.
    WaitForExport();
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
    // The working folder now, not when the writer gets to the files.
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::absolute(NFolder::ConvertSlashesIfNeeded("temp\\" + mName), error);
    if (error)
        return;

    struct Export {
        std::string path;
        const NTaskProcessor* step;
    };
    std::vector<Export> exports;
    for (size_t i = 0; i < mSteps.size(); ++i) {
        const NTaskProcessor* step = mSteps[i].get();
        if (!step->GetExportData())
            continue;
        std::string name = std::to_string(i) + "_" + step->GetTaskName();
        if (suffix != 0)
            name += "_" + std::to_string(suffix);
        name += ".csv";
        exports.push_back({(folder / name).string(), step});
    }
    if (exports.empty())
        return;
    WaitForExport();
    mExported = NNormalPriorityWorker::Exports().Post([folder, exports = std::move(exports)] {
        try {
            NFolder create(folder.string());
        } catch (...) {
            // No folder: every file below fails to open and is missing.
        }
        for (const Export& file : exports) {
            try {
                ExportTaskDataParallel(file.path, file.step);
            } catch (...) {
                // A file that cannot be written is missing; the others are written.
            }
        }
    });
}

void NPhaseCalculationSystem::WaitForExport() const
{
    if (mExported.valid())
        mExported.wait();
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
    // A step that writes its rows into the text itself makes no string per row.
    const auto* rows = dynamic_cast<const NCsvRowWriter*>(processor);
    size_t rowStart = 0;
    try {
        const unsigned long count = processor->GetNumberOfTask();
        for (unsigned long i = 0; i < count; ++i) {
            rowStart = chunk.size();
            if (rows)
                rows->AppendRow(chunk, i);
            else
                chunk += processor->ToString(i);
            chunk += '\n';
            if (chunk.size() >= kChunk) {
                writer.Write(chunk);
                chunk.clear();
            }
        }
    } catch (...) {
        // A row that cannot be produced ends the file (without what it had
        // written); the calculation stands.
        chunk.resize(std::min(rowStart, chunk.size()));
    }
    writer.Write(chunk);
    writer.Close();
}
