#include "toolpath/phase/NPhaseCalculationSystem.h"

#include "nutils/file/NFileWriter.h"
#include "nutils/file/NFolder.h"

#include <exception>
#include <future>
#include <system_error>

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

    std::vector<std::future<void>> running;
    for (size_t i = 0; i < mSteps.size(); ++i) {
        const NTaskProcessor* step = mSteps[i].get();
        if (!step->GetExportData())
            continue;
        std::string path = folder + "\\" + std::to_string(i) + "_" + step->GetTaskName();
        if (suffix != 0)
            path += "_" + std::to_string(suffix);
        path += ".csv";
        if (mSteps.size() == 1) {
            ExportTaskDataParallel(path, step);
            continue;
        }
        try {
            running.push_back(std::async(std::launch::async, [path, step] { ExportTaskDataParallel(path, step); }));
        } catch (const std::system_error&) {
            // No thread to be had: this file is written here instead.
            ExportTaskDataParallel(path, step);
        }
    }
    // Futures of std::async wait for their task when they go, so the files of
    // any task not waited for here are still complete on return.
    for (auto& task : running) {
        try {
            task.get();
        } catch (...) {
            break;
        }
    }
}

void NPhaseCalculationSystem::ExportTaskDataParallel(const std::string& path, const NTaskProcessor* processor)
{
    NFileWriter writer(path, NFileWriter::MODE_TEXT);
    writer.Open();
    try {
        const unsigned long count = processor->GetNumberOfTask();
        for (unsigned long i = 0; i < count; ++i)
            writer.Write(processor->ToString(i) + "\n");
    } catch (...) {
        // A row that cannot be produced ends the file; the calculation stands.
    }
    writer.Close();
}
