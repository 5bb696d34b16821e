#pragma once
// The one part that owns the machine-wide motion commands: a synchronised
// move of the X, Z and C axis parts to their targets, and the three commands
// that take a multi-axis PVT profile through the drive layer's profile
// runner: initialise (filter, convert, preload), start (stream and wait until
// the drives have run it) and stop. The same object serves the simulated and
// the real machine; only its revision and the profile mode differ.
//
// A profile is handed over with SetPvtProfile, which gives it a new
// identifier; the profile commands only ever report on the profile of that
// identifier. A worker failure, or a profile stopped by someone else, ends
// the waiting command at once with the worker's error: a profile cut short
// never reports success.
//
// Threads: commands run on the thread that calls Do (cycle or scheduler); the
// worker's state and error changes re-run the commands' done tests on the
// worker's thread.

#include "drive/profile/NMotionProfileFilter.h"
#include "machine/axis/NAxisPart.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NObserver.h"
#include "nutils/param/NUIParam.h"

#include <atomic>
#include <mutex>
#include <string>

class NCoordinateSystem;
class NMultiAxisPvtProfile;
class NTechnosoftGroup;
class NTechnosoftMultiAxisMotionProfile;

class NXzcAxes_Language : public NUtils::NWLanguageDefinition {
public:
    NXzcAxes_Language() : NWLanguageDefinition("Kv4", "NXzcAxes") { LoadText(); }
    void DefineText() override;
};

class NMotionSystem : public NPart, public NUtils::NObserver {
public:
    // The base of the four commands: the motion system's texts and no variables.
    class NMotionCommand : public NPartCommand {
    public:
        NMotionCommand(NMotionSystem* system, const char* nameKey, const char* logSource, const char* doError,
                       const char* timeoutError);
        ~NMotionCommand() override;
        void StopObserving() override;

        void InitIfNeeded() override {}
        void PostExecution() override {}
        void ExecuteStop() override {}
        void CheckPrecondition() override {}
        std::string GetParentPartName() const override { return "NMotionSystem"; }
        NUtils::NWStringVar GetErrorStringVar() const override { return NUtils::NWStringVar(); }
        NUtils::NWStringID GetDoError() override;
        NUtils::NWStringID GetTimeoutError() override;
        uint32_t GetTimeoutValueMS() override { return 5000; }

    protected:
        void Observe(NUtils::NObservable& observable);
        void ObserveWorker(bool observe);
        [[noreturn]] void Throw(const char* key) const;
        // The worker's failure (or a stop from elsewhere) of this command's
        // profile: fired on the part, kept as the command's error so that its
        // wait ends at once; the wait's final done test then passes.
        void EndWithWorkerError(const NUtils::NWException& error);

        NMotionSystem* mSystem;
        const char* mDoError;
        const char* mTimeoutError;

    private:
        std::vector<NUtils::NObservable*> mObserved;
        bool mObservingWorker = false;
    };

    class NCommandMoveTo : public NMotionCommand {
    public:
        explicit NCommandMoveTo(NMotionSystem* system);
        void InitIfNeeded() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void PostExecution() override;
        uint32_t GetTimeoutValueMS() override;
    };

    class NCommandInitProfile : public NMotionCommand {
    public:
        explicit NCommandInitProfile(NMotionSystem* system);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void PostExecution() override;
        void ExecuteStop() override;
    };

    class NCommandStartProfile : public NMotionCommand {
    public:
        explicit NCommandStartProfile(NMotionSystem* system);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void PostExecution() override;
        void ExecuteStop() override;
        uint32_t GetTimeoutValueMS() override;
    };

    class NCommandStopProfile : public NMotionCommand {
    public:
        explicit NCommandStopProfile(NMotionSystem* system);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };

    NMotionSystem(NTechnosoftGroup* group, NTechnosoftMultiAxisMotionProfile* profile, NAxisPart* x, NAxisPart* z,
                  NAxisPart* c, bool shownInDiagnostics);
    ~NMotionSystem() override;

    void UpdateObserver(NUtils::NObservable*, void*) override {}

    // Keeps the profile (owned by its phase, which keeps it until the run
    // ends), its coordinate system and the boards that take part; gives it
    // a new identifier. Nothing goes to the drives yet.
    void SetPvtProfile(NMultiAxisPvtProfile* profile, NCoordinateSystem* system, const std::string& boardNames);
    // Filters and converts the profile of the last init, once, and returns it.
    NMultiAxisPvtProfile* GetConvertedProfile();
    void UpdateExpectedPVTDuration(uint64_t ms) { mExpectedDuration = ms; }
    uint64_t GetExpectedPVTDuration() const { return mExpectedDuration.load(); }
    bool IsAxisOverrun() const { return false; }

    NAxisPart* GetXAxis() const { return mX; }
    NAxisPart* GetZAxis() const { return mZ; }
    NAxisPart* GetCAxis() const { return mC; }
    NTechnosoftGroup* GetGroup() const { return mGroup; }
    NTechnosoftMultiAxisMotionProfile* GetMotionProfile() const { return mMotionProfile; }
    NMultiAxisPvtProfile* GetPvtProfile() const { return mProfile.load(); }
    NCoordinateSystem* GetProfileCoordinateSystem() const { return mCoordinateSystem.load(); }
    std::string GetBoardNames() const;
    const NUtils::NWLanguage& GetTexts() const { return mTexts; }
    // The limits the next init hands to the profile runner.
    MotionProfileLimits GetLimits() const;

    NUtils::NUIDoubleParam& GetMinTimePerPoint() { return mMinTimePerPoint; }
    NUtils::NUIDoubleParam& GetMaxTimePerPoint() { return mMaxTimePerPoint; }
    NUtils::NUIDoubleParam& GetMaxXVel() { return mMaxXVel; }
    NUtils::NUIDoubleParam& GetMaxYVel() { return mMaxYVel; }
    NUtils::NUIDoubleParam& GetMaxCVel() { return mMaxCVel; }
    NUtils::NUIBoolParam& GetPvt() { return mPvt; }

    // The identifier of the profile handed last, shared by the program.
    static NUtils::NIntParam& CurrentPvtProfileId();

    std::atomic<bool> mLowerProbeInUse{false};
    std::atomic<bool> mUpperProbeInUse{false};
    NCommandMoveTo* mMoveToCommand = nullptr;
    NCommandInitProfile* mInitProfileCommand = nullptr;
    NCommandStartProfile* mStartProfileCommand = nullptr;
    NCommandStopProfile* mStopProfileCommand = nullptr;

private:
    NAxisPart* mX;
    NAxisPart* mZ;
    NAxisPart* mC;
    NUtils::NUIDoubleParam mMinTimePerPoint;
    NUtils::NUIDoubleParam mMaxTimePerPoint;
    NUtils::NUIDoubleParam mMaxXVel;
    NUtils::NUIDoubleParam mMaxYVel;
    NUtils::NUIDoubleParam mMaxCVel;
    NUtils::NUIBoolParam mPvt;
    NUtils::NWLanguage mTexts;
    NTechnosoftGroup* mGroup;
    NTechnosoftMultiAxisMotionProfile* mMotionProfile;
    std::atomic<NMultiAxisPvtProfile*> mProfile{nullptr};
    std::atomic<NCoordinateSystem*> mCoordinateSystem{nullptr};
    mutable std::mutex mBoardNamesMutex;
    std::string mBoardNames;
    std::atomic<uint64_t> mExpectedDuration{0};
};
