/*
 * Passes shapes and paths through unchanged and blocks the waiting thread on mPauseSema until one
 * of the two completion calls releases it.
 */
#include "toolpath/phase/NPausePhase.h"

#include <cstdio>

NPausePhase::NPausePhase(bool) : NCyclePhase()
{
    mPhaseType = PHASE_PAUSING;
}

NPausePhase::~NPausePhase() = default;

void NPausePhase::Calculate()
{
    UsePreviousShapeAndToolPaths();
}

void NPausePhase::WaitForTask()
{
    mPauseSema.Acquire();
    std::printf("Done Waiting for NPausePhase\n");
    std::fflush(stdout);
}

void NPausePhase::TaskComplete(NToolPath*)
{
    mPauseSema.Release();
}

void NPausePhase::ImprovedTaskComplete(NToolPath*)
{
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Release pause semaphore because of stop/error.");
    // Without this release a planner that is stopping would stay blocked in WaitForTask.
    mPauseSema.Release();
}
