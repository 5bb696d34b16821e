#pragma once
// A working folder with the setup files the counters read: a tool store of
// assemblies in setup/toolstore/, a material library, the factory lifetimes,
// and a clock the test moves by hand.

#include "machine/counters/NCounters.h"

#include "nutils/setup/NDynamicSetupFile.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/TempFolder.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NToolStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CounterTest {

inline std::string Tool(const std::string& name, int uid, const std::string& counterId)
{
    return "<tool><name>" + name + "</name><geometry>CYLINDER</geometry><uid>" + std::to_string(uid) +
           "</uid><processData>NONE</processData><counterID>" + counterId +
           "</counterID><dimensions><radius>9</radius></dimensions></tool>";
}

inline std::string Assembly(const std::string& id, const std::string& uid, bool fourAxes, const std::string& tools)
{
    return "<?xml version=\"1.0\"?>\n<root><id>" + id + "</id><uid>" + uid + "</uid><name>" + id +
           "</name><CanDoFourAxes>" + (fourAxes ? "true" : "false") + "</CanDoFourAxes><toolAssembly>" + tools +
           "</toolAssembly></root>\n";
}

inline std::string Material(const std::string& name, int type)
{
    return "<Material><name>" + name + "</name><Default_Name>" + name + "</Default_Name><dcs_lmattype>" +
           std::to_string(type) + "</dcs_lmattype></Material>";
}

// A version-2 document without checksum (read as written by hand).
inline std::string V2(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<root>" + body + "</root>\n";
}

inline std::string LifeTime(const std::string& name, int cycles)
{
    return "<counter><name>" + name + "</name><lifeTime>" + std::to_string(cycles) + "</lifeTime></counter>";
}

class CountersTest : public testing::Test {
protected:
    CountersTest()
    {
        NUtils::NSetupSystem::SetPath("./setup/");
        mFolder.WriteFile("defaults/toolsLifeTime.xml",
                          V2("<toolsLifeTime>" + LifeTime("WHEEL", 100) + LifeTime("GROOVER", 50) +
                             "</toolsLifeTime>"));
        mFolder.WriteFile("defaults/materials.xml",
                          V2(Material("CR-39", 1) + Material("Poly", 2) + Material("Trivex", 3)));
    }

    // The tool store: "ROUGH" (main spindle, installed) with two wheels that
    // share the counter "WHEEL" and one tool without counter; "SPARE" (main
    // spindle kind, not installed) with a wheel; "DRILLS" (four axes,
    // installed on the auxiliary spindle) with a groover.
    void WriteToolStore()
    {
        mFolder.WriteFile("setup/toolstore/rough.xml",
                          Assembly("ROUGH", "1001", false,
                                   Tool("Wheel A", 1, "WHEEL") + Tool("Wheel B", 2, "WHEEL") + Tool("Plain", 3, "")));
        mFolder.WriteFile("setup/toolstore/spare.xml", Assembly("SPARE", "1002", false, Tool("Wheel S", 4, "WHEEL")));
        mFolder.WriteFile("setup/toolstore/drills.xml",
                          Assembly("DRILLS", "1003", true, Tool("Groover 1", 5, "GROOVER")));
        mFolder.WriteFile("setup/toolsInstalled.xml",
                          "<?xml version=\"1.0\"?>\n<root><MainSpindleUID valid=\"yes\" empty=\"no\">1001"
                          "</MainSpindleUID><AuxSpindleUID valid=\"yes\" empty=\"no\">1003</AuxSpindleUID></root>\n");
    }

    NToolStore& Store()
    {
        if (!mStore) {
            mStore = std::make_unique<NToolStore>("./setup/toolstore/", nullptr, nullptr, "./defaults/toolCatalog/");
            mStore->Load();
        }
        return *mStore;
    }

    NMaterialLibrary& Library()
    {
        if (!mLibrary) {
            mLibrary = std::make_unique<NMaterialLibrary>("./setup/materials.xml", "./defaults/materials.xml");
            mLibrary->Load();
        }
        return *mLibrary;
    }

    NToolAssembly* AssemblyById(const std::string& id)
    {
        for (unsigned i = 0; i < Store().GetNumberOfTools(); ++i)
            if (Store().GetToolAssembly(i)->GetAssemblyID() == id)
                return Store().GetToolAssembly(i);
        ADD_FAILURE() << "no assembly " << id;
        return nullptr;
    }

    NTool* ToolByName(const std::string& assembly, const std::string& tool)
    {
        return AssemblyById(assembly)->GetTool(tool);
    }

    std::unique_ptr<NCounters> MakeCounters(bool withStore = true, bool withLibrary = true,
                                            std::chrono::milliseconds phaseRecordPeriod = NCounters::kPhaseRecordPeriod)
    {
        return std::make_unique<NCounters>(withStore ? &Store() : nullptr, withLibrary ? &Library() : nullptr,
                                           [this] { return mNow.load(); }, phaseRecordPeriod);
    }

    // What the version-2 autosave does on its next pass.
    static void AutoSave() { NDynamicSetupSystem::GetSetup()->Save(true); }

    std::string Read(const std::string& name) const { return mFolder.ReadFile(name); }

    std::shared_ptr<NUtils::NFakeCommandRunner> mRunner = std::make_shared<NUtils::NFakeCommandRunner>();
    NUtils::NScopedCommandRunner mScoped{mRunner};
    WorkingFolder mFolder;
    std::atomic<uint64_t> mNow{5000}; // read by the counters' own thread too
    std::unique_ptr<NMaterialLibrary> mLibrary;
    std::unique_ptr<NToolStore> mStore;
};

} // namespace CounterTest
