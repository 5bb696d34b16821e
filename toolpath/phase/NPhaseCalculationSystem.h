#pragma once
// The chain of path steps one cycle phase computes its path with. The phase
// creates the system, adds its steps in the order they must run (each step
// reads the output of the steps added before it), runs them one after the
// other on the planner thread and then has every step's task data written as
// CSV files under temp/<name>/ by the export writer, off the planner thread. The system owns its steps and keeps them, with
// their results, until it is destroyed with the phase.
//
// The planner's stop may reach the system from the cycle thread at any time
// (Stop): the pass over the running step's tasks finishes, no further step
// starts.

#include "nutils/thread/NTaskProcessor.h"

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class NPhaseCalculationSystem : public NMultiThreadSystem {
public:
    // (phase id, steps completed, steps in all); may be empty.
    using ProgressCallback = std::function<void(int, int, int)>;

    // Reports (id, 0, 1000) at once when a callback is given.
    NPhaseCalculationSystem(const std::string& name, int phaseId, ProgressCallback progressCallback);
    // Waits for its export, stops the system, then deletes the steps in the
    // order they were added.
    ~NPhaseCalculationSystem() override;

    // Appends a step and takes ownership of it; steps run in the order added.
    void AddTaskProcessor(NTaskProcessor* processor);
    // After each completed step: (id, completed, total) and, after the last
    // one, (0, 0, 0) once more.
    void UpdateProgress() override;

    // Writes the task data of every step that asks for it to
    // temp/<name>/<index>_<task name>[_<suffix>].csv (no suffix for 0),
    // relative to the working folder at the call. The files are written by
    // the planner's one export writer, after the exports queued before, and
    // not on the calling thread: the call returns at once. The steps must not
    // change until the files are written (WaitForExport; the destructor
    // waits). Failures leave a file missing or short and are not raised.
    void ExportTaskData(unsigned suffix);
    // Waits until the files of the last ExportTaskData are written.
    void WaitForExport() const;
    // Writes one step's rows, one line per task, to a new file at path.
    static void ExportTaskDataParallel(const std::string& path, const NTaskProcessor* processor);

    const std::string& GetName() const { return mName; }
    int GetPhaseId() const { return mPhaseId; }
    size_t GetNumberOfSteps() const { return mSteps.size(); }
    NTaskProcessor* GetStep(size_t index) const { return mSteps.at(index).get(); }

private:
    // The steps run one after the other on the phase's thread only: the
    // threads of a parallel run would outlive the steps they work on.
    using NMultiThreadSystem::RunParallel;

    std::string mName;
    int mPhaseId;
    ProgressCallback mProgressCallback;
    std::vector<std::unique_ptr<NTaskProcessor>> mSteps;
    // The end of the last export handed to the writer.
    std::shared_future<void> mExported;
};
