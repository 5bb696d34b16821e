// Which finishing bevel tools may finish a lens that is polished afterwards:
// on each installed three-axis assembly, only the finishing bevel whose UID
// lies 200 below the assembly's polishing bevel (the wheel cut to the same
// bevel shape), checked for CR-39.

#include "cycle/tests/HostStatesFixture.h"
#include "tooling/NProcessData.h"
#include "tooling/NProcessDataLibrary.h"
#include "tooling/NTool.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NToolStore.h"

#include <map>

using namespace HostTest;

namespace {

// A tool whose UID the test chooses (the tool files set it otherwise).
template <class Base>
class NumberedTool : public Base {
public:
    // The name mUID comes from a base class that depends on the template parameter, so it is found
    // only through this->.
    NumberedTool(const std::string& name, int uid) : Base(name) { this->mUID.SetValue(uid); }
};

// Each value is a key into the fixture's map of tool types and stands for one material with one
// phase. FINISH and POLISH are for CR-39, while the two POLY values give a tool the same sort of
// work on Poly only.
enum class Can { FINISH, POLISH, FINISH_POLY, POLISH_POLY };
// MATCH and NO_MATCH name the flag the limit must leave whatever stood there before. UNTOUCHED
// means the flag must still equal the preset, which shows only when both presets are tried.
enum class Expect { MATCH, NO_MATCH, UNTOUCHED };

struct ToolCase {
    bool bevel; // else a cylinder
    int uid;
    Can can;
    Expect expect;
};

// The order of the tools is part of the case: they are added in this order, and where two
// polishing bevels are present the later one decides.
struct AssemblyCase {
    const char* name;
    bool fourAxes;
    bool installed;
    std::vector<ToolCase> tools;
};

} // namespace

class PolishLimit : public HostStates {
protected:
    // Builds one tool type for each Can value, with a single material and a single phase, so that
    // a tool can do exactly what its case says and nothing more.
    PolishLimit()
    {
        const std::string folderPath = folder.Path().string() + "/types/";
        const std::pair<Can, std::pair<const char*, const char*>> kinds[] = {
            {Can::FINISH, {"CR-39", "Finishing"}},
            {Can::POLISH, {"CR-39", "DryPolishing"}},
            {Can::FINISH_POLY, {"Poly", "Finishing"}},
            {Can::POLISH_POLY, {"Poly", "WetPolishing"}},
        };
        int n = 0;
        for (const auto& [can, phase] : kinds) {
            // The counter gives each type a file name of its own, 0.xml to 3.xml, below the test's
            // folder.
            auto type = std::make_unique<NProcessToolType>(folderPath + std::to_string(n++) + ".xml", "");
            type->AddMaterial(phase.first);
            type->AddNewPhase(phase.first, phase.second);
            types[can] = std::move(type);
        }
    }

    // Adds the assembly to the machine's tool store; its tools keep the
    // flag `preset` until the limit is applied.
    NToolAssembly* Add(const AssemblyCase& c, bool preset)
    {
        NProcessData* data = machine->GetProcessData();
        NToolStore* store = data->GetToolStore(false);
        NToolAssembly source(data->GetProcessDataLibrary(false), data->GetMaterialLibrary(false));
        store->AddNewTool(source, false);
        // The local source ends with this method, so everything below edits the store's own
        // assembly, taken from the last index.
        NToolAssembly* assembly = store->GetToolAssembly(store->GetNumberOfTools() - 1);
        assembly->mFourAxes.SetValue(c.fourAxes);
        for (const ToolCase& t : c.tools) {
            // The two tool classes are different template instances without a common pointer type,
            // so the conditional needs the casts to NTool.
            NTool* tool = t.bevel ? static_cast<NTool*>(new NumberedTool<NBevelTool>("B", t.uid))
                                  : static_cast<NTool*>(new NumberedTool<NCylinderTool>("C", t.uid));
            assembly->AddTool(tool);
            // The tool is handed a raw pointer; the fixture's map keeps ownership of the type,
            // which several tools may share.
            tool->GetProcessDataUnsafeCalibrationOnly().SetProcessData(types.at(t.can).get());
            tool->SetMatchesPolishGeometry(preset);
        }
        // An assembly without these steps stays not installed, which the case for left-alone
        // assemblies relies on.
        if (c.installed) {
            // On the main spindle, or the aux one.
            NToolStoreLocation* location = store->GetLocation(c.fourAxes ? 1 : 0);
            assembly->SetInstallLocation(location);
            assembly->SetLocation(location);
        }
        return assembly;
    }

    std::map<Can, std::unique_ptr<NProcessToolType>> types;
};

TEST_F(PolishLimit, OnlyTheFinishingBevelOfTheAssemblysPolishingBevelMatches)
{
    using E = Expect;
    // The wanted UID is the polishing UID less 200: 205 gives 5, so 5 matches and 6 does not. With
    // 205 and then 206 in the list, 206 counts, so 6 matches and 5 does not. Without a CR-39
    // polishing bevel there is no wanted UID, and CR-39 finishing bevels are cleared rather than
    // left as they were.
    const AssemblyCase cases[] = {
        {"polishing bevel 205, finishing bevels 5 and 6",
         false,
         true,
         {{true, 205, Can::POLISH, E::UNTOUCHED}, {true, 5, Can::FINISH, E::MATCH}, {true, 6, Can::FINISH, E::NO_MATCH}}},
        {"finishing bevels before the polishing one",
         false,
         true,
         {{true, 6, Can::FINISH, E::NO_MATCH}, {true, 5, Can::FINISH, E::MATCH}, {true, 205, Can::POLISH, E::UNTOUCHED}}},
        {"no polishing tool: no finishing bevel matches",
         false,
         true,
         {{true, 5, Can::FINISH, E::NO_MATCH}, {false, 1, Can::FINISH, E::UNTOUCHED}}},
        {"the last polishing bevel in list order counts",
         false,
         true,
         {{true, 205, Can::POLISH, E::UNTOUCHED},
          {true, 206, Can::POLISH, E::UNTOUCHED},
          {true, 5, Can::FINISH, E::NO_MATCH},
          {true, 6, Can::FINISH, E::MATCH}}},
        {"a polishing cylinder is no polishing bevel",
         false,
         true,
         {{false, 205, Can::POLISH, E::UNTOUCHED}, {true, 5, Can::FINISH, E::NO_MATCH}}},
        {"a finishing cylinder is left alone",
         false,
         true,
         {{true, 205, Can::POLISH, E::UNTOUCHED}, {false, 5, Can::FINISH, E::UNTOUCHED}}},
        {"polishing another material only",
         false,
         true,
         {{true, 205, Can::POLISH_POLY, E::UNTOUCHED}, {true, 5, Can::FINISH, E::NO_MATCH}}},
        {"finishing another material only",
         false,
         true,
         {{true, 205, Can::POLISH, E::UNTOUCHED}, {true, 5, Can::FINISH_POLY, E::UNTOUCHED}}},
        {"a four-axis assembly is left alone",
         true,
         true,
         {{true, 205, Can::POLISH, E::UNTOUCHED}, {true, 6, Can::FINISH, E::UNTOUCHED}}},
        {"an assembly that is not installed is left alone",
         false,
         false,
         {{true, 205, Can::POLISH, E::UNTOUCHED}, {true, 6, Can::FINISH, E::UNTOUCHED}}},
    };
    NToolStore* store = machine->GetProcessData()->GetToolStore(false);
    for (const AssemblyCase& c : cases) {
        // Each case twice, the tools' flags first all set, then all clear:
        // a tool the limit leaves alone keeps either.
        for (bool preset : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (preset ? ", flags set before" : ", flags clear before"));
            NToolAssembly* assembly = Add(c, preset);
            // These two checks guard the set-up: if the assembly were not installed as the case
            // says, the left-alone cases would pass for the wrong reason.
            ASSERT_EQ(assembly->IsInstalled(), c.installed);
            ASSERT_EQ(assembly->CanDoFourAxes(), c.fourAxes);
            // The job name is empty because no job is loaded; LimitPolish is called directly and
            // works on the machine's tool store.
            DOWNLOAD_JOB state(status.get(), machine.get(), "", false);
            Attach(state);
            state.LimitPolish();
            // Stops here on a different count, since the loop below uses the same index for the
            // case's tools and the assembly's.
            ASSERT_EQ(assembly->GetNumberOfTool(), c.tools.size());
            for (unsigned i = 0; i < c.tools.size(); ++i) {
                const ToolCase& t = c.tools[i];
                // An UNTOUCHED tool expects true in the first run and false in the second, while
                // MATCH expects true and NO_MATCH false in both.
                const bool expected = t.expect == Expect::MATCH || (t.expect == Expect::UNTOUCHED && preset);
                EXPECT_EQ(assembly->GetTool(i)->MatchesPolishGeometry(), expected) << "tool UID " << t.uid;
            }
            // The store belongs to the machine and serves every run, so the assembly is taken out
            // before the next one is added.
            store->RemoveTool(assembly);
        }
    }
}
