// Whether a power-off reaches the host comes from what the machine runs on:
// machine.xml's simulation, or a motion library that says it simulates the
// drives (this program's does; the drive maker's library says nothing).

#include "cycle/states/mode/NMachinePower.h"
#include "drive/lib/NMotionLibrary.h"
#include "machine/core/NMachine.h"
#include "machine/tests/core/CoreTestSupport.h"
#include "nutils/system/NApplicationExit.h"
#include "nutils/text/NWException.h"
#include "sim/hardware/NSimulatedHardware.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(HostPower, OnlyAMachineOnTheDriveMakersLibraryPowersOffItsHost)
{
    // The declaration is held by the library itself and not by a machine, so it outlives each
    // case. It is read here first and put back after every case, because later tests in this
    // program start from it too.
    const bool declared = NMotionLibrary::IsSimulated();
    ASSERT_TRUE(declared) << "the tests run on the simulated motion library, which says so";
    const struct {
        const char* what;
        bool librarySimulated;
        std::map<std::string, std::string> settings;
        bool hostSimulated;
    } cases[] = {
        {"real machine on the maker's library", false, {}, false},
        {"real machine.xml on the simulated library", true, {}, true},
        {"machine.xml's simulated hardware", false, {{"SimulatedHardware", "true"}, {"Spindle_Rev", "Sim"}}, true},
        {"machine.xml's simulation", false, {{"SimulationMode", "true"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CoreTest::MachineFolder folder;
        std::map<std::string, std::string> settings{{"Safety_Rev", "A"},   {"LensClamp_Rev", "Sim"},
                                                    {"OperatorDoor_Rev", "A"}, {"Mister_Rev", "A"},
                                                    {"Vacuum_Rev", "A"},   {"DrillRevision", "A"}};
        // The case's own settings go in after the common ones and replace those with the same key.
        for (const auto& [key, value] : c.settings)
            settings[key] = value;
        settings["MqttAddr"] = "tcp://127.0.0.1:9"; // nothing listens: the link keeps trying
        folder.WriteRealMachine(settings);
        NMotionLibrary::DeclareSimulated(c.librarySimulated);
        // Starts as the opposite of the expected answer: a machine that throws before it can
        // answer then fails the comparison below as well and cannot match by chance.
        bool hostSimulated = !c.hostSimulated;
        std::vector<std::vector<std::string>> calls;
        try {
            NMachine machine(false, NSimulatedHardware::Maker());
            hostSimulated = machine.IsHostSimulated();
            // PowerOff would otherwise run the installed close-setup step. It is exchanged for an
            // empty one around this single call.
            auto previous = NMachinePower::ReplaceCloseSetup([] {});
            // Commands run while the machine started are left out: with 3 calls recorded here and
            // 5 afterwards, only the last two are looked at.
            const size_t before = folder.Runner().Calls().size();
            NMachinePower::PowerOff(hostSimulated);
            NMachinePower::ReplaceCloseSetup(previous);
            const auto all = folder.Runner().Calls();
            calls.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        } catch (const NUtils::NWException& error) {
            ADD_FAILURE() << "the machine did not start: " << error.ToString();
        }
        // Stands behind the try block, so it also runs when the machine could not be made and the
        // next case starts from the declared value.
        NMotionLibrary::DeclareSimulated(declared);
        NUtils::NApplicationExit::Reset();
        EXPECT_EQ(hostSimulated, c.hostSimulated);
        const std::vector<std::string> shutdown{"shutdown", "now"};
        EXPECT_EQ(std::find(calls.begin(), calls.end(), shutdown) != calls.end(), !c.hostSimulated)
            << "commands run: " << testing::PrintToString(calls);
    }
}

} // namespace
