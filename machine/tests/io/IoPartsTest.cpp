// What the five I/O-daemon parts share: the topics they exchange with the
// daemon (M: the application's master value, L: listened to, T: handed over
// on the link's time-critical lane), and texts for every key their commands
// raise.
#include "IoTestSupport.h"

#include "machine/io/clamp/NLensClamp_RevA.h"
#include "machine/io/clamp/NLensClamp_Simulated.h"
#include "machine/io/door/NOperatorDoor_RevA.h"
#include "machine/io/door/NOperatorDoor_Simulated.h"
#include "machine/io/mister/NMister_RevA.h"
#include "machine/io/mister/NMister_Simulated.h"
#include "machine/io/safety/NSafety_RevA.h"
#include "machine/io/safety/NSafety_Simulated.h"
#include "machine/io/vacuum/NVacuum_RevA.h"
#include "machine/io/vacuum/NVacuum_Simulated.h"
#include "machine/part/NPartCommand.h"
#include "nutils/text/NWTranslator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

// Goes depth first: a group's subgroups are written before its own values. With the prefix "" the
// root "kv4" gives the path "kv4/", its subgroup "logic" gives "kv4/logic/", and a value x there
// that is master and time-critical but not listened to becomes "kv4/logic/x [M-T]".
void Walk(const DataGroup& group, const std::string& prefix, std::vector<std::string>& lines)
{
    const std::string path = prefix + group.GetName() + "/";
    for (auto it = group.GetDataGroupBegin(); it != group.GetDataGroupEnd(); ++it)
        Walk(*it->second, path, lines);
    for (auto it = group.GetDataValueBegin(); it != group.GetDataValueEnd(); ++it) {
        const DataValue& value = *it->second;
        lines.push_back(path + value.GetName() + " [" + (value.IsMaster() ? "M" : "-") +
                        (value.IsListeningToRemoteChanges() ? "L" : "-") + (value.IsTimeCritical() ? "T" : "-") + "]");
    }
}

// A file that can't be opened gives an empty string and no error, so callers have to check for
// that themselves.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The member order matters. setup points the setup path to the test's own folder before the parts
// are constructed, and is destroyed after them. door takes the addresses of safety.m24vOk and
// clamp, so both are declared before it.
struct HardwareParts {
    IoTest::SetupFolder setup;
    DataGroup root{"kv4"};
    DataGroup logic{"logic"};
    NIoDaemonWatch watch;
    NSafety_RevA safety{nullptr};
    NLensClamp_RevA clamp{nullptr};
    NOperatorDoor_RevA door{&safety.m24vOk, &clamp};
    NMister_RevA mister{nullptr};
    NVacuum_RevA vacuum{nullptr};

    HardwareParts()
    {
        root.AddGroup(&logic);
        root.AddGroup(&watch);
        // The element type is spelled out because the five pointers differ in type, and no common
        // one could be deduced from them.
        for (DataGroup* group : std::initializer_list<DataGroup*>{&safety, &clamp, &door, &mister, &vacuum})
            logic.AddGroup(group);
    }
};

TEST(IoParts, ExchangeExactlyTheDaemonsTopics)
{
    HardwareParts parts;
    std::vector<std::string> lines;
    Walk(parts.root, "", lines);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    // Compares the whole text at once, so a missing, extra or reordered topic fails just as a
    // changed flag does.
    EXPECT_EQ(text, ReadFile(std::string(ARVEX_TEST_DATA) + "/io_topics.txt"));

    // Every topic is one the daemon has (its own golden topic tree).
    const std::string daemon = ReadFile(std::string(ARVEX_SOURCE_DIR) + "/plc/tests/data/topic_tree.txt");
    ASSERT_FALSE(daemon.empty());
    for (const std::string& line : lines) {
        // Cuts the flags off again: "kv4/logic/x [M-T]" becomes "kv4/logic/x". The search below
        // adds " [" so that the name must end there; x is not found in a line for xy.
        const std::string topic = line.substr(0, line.find(' '));
        EXPECT_NE(daemon.find(topic + " ["), std::string::npos) << topic << " is not one of the daemon's";
    }
}

// Whether the key has an English text of its own.
bool HasText(const NUtils::NWStringID& id)
{
    // A text that begins with "MSG_ID#" counts as missing. rfind with position 0 tests the start
    // only, so the same characters further on don't matter.
    const std::string text = NUtils::NWTranslator::GetText(id, NUtils::NWTranslator::ENGLISH).Str();
    return text.rfind("MSG_ID#", 0) != 0;
}

TEST(IoParts, EveryKeyTheCommandsRaiseHasAText)
{
    // Constructed first, so its setup folder is already set when the simulated parts below are
    // built.
    HardwareParts hardware;
    NSimulator simulator(nullptr);
    NSafety_Simulated safety(&simulator);
    NLensClamp_Simulated clamp(&simulator, nullptr);
    NOperatorDoor_Simulated door(&safety.m24vOk, &clamp, &simulator);
    NMister_Simulated mister(&simulator);
    NVacuum_Simulated vacuum(&simulator);

    std::vector<NPartCommand*> commands;
    for (NPart* part : std::initializer_list<NPart*>{&hardware.safety, &hardware.clamp, &hardware.door,
                                                     &hardware.mister, &hardware.vacuum, &safety, &clamp, &door,
                                                     &mister, &vacuum})
        for (NPartCommand* command : part->GetAllCommands())
            commands.push_back(command);
    // These four are added by name; one that GetAllCommands returns too is merely checked twice.
    for (NPartCommand* command : {hardware.mister.mCommandTurnOn, hardware.mister.mCommandTurnOff,
                                  mister.mCommandTurnOn, mister.mCommandTurnOff})
        commands.push_back(command);
    for (NPartCommand* command : commands) {
        EXPECT_TRUE(HasText(command->GetName())) << command->GetName().ToString();
        EXPECT_TRUE(HasText(command->GetDoError())) << command->GetDoError().ToString();
        EXPECT_TRUE(HasText(command->GetTimeoutError())) << command->GetTimeoutError().ToString();
    }

    // The keys of the done tests and preconditions.
    const std::vector<std::pair<const NUtils::NWLanguage*, std::vector<const char*>>> raised{
        {&clamp, {"ERR_NOT_OPEN", "ERR_NOT_CLOSED", "ERR_NOT_FORCE_CHANGED", "ERR_NOT_RESET", "ERR_NOT_SOFT_CLOSED",
                  "ERR_NOT_SOFT_OPEN", "ERR_NOT_SOFT_OPEND"}},
        {&mister, {"WATER_NOT_ON", "WATER_NOT_OFF", "MISTER_NOT_RESET", "ERR_NOT_RESET", "WATER_LEVEL_IS_LOW"}},
        {&vacuum, {"VACUUM_NOT_ON", "VACUUM_NOT_OFF", "POWER_SUPPLY_NOT_READY", "ERR_NOT_RESET"}},
        {&door, {"ERR_DOOR_SAFETY_SWITCH", "ERR_DOOR_SAFETY_SWITCH_ON", "ERR_DOOR_NOT_RESET", "ERR_DOOR_NOT_OPEN",
                 "ERR_DOOR_NOT_CLOSED", "OPEN_SENSOR", "CLOSE_SENSOR", "SAFETY_SWITCH", "ERR_NOT_RESET",
                 "ERR_DOOR_OPEN_LOCKED"}},
        {&safety, {"LOGIC_NOT_ON", "SAFETY_NOT_ON", "SAFETY_NOT_READY", "ERR_NOT_RESET"}}};
    // The lists are kept by hand: a key newly raised by a done test or precondition is checked
    // only once it is added. Each key is looked up through its own part, so ERR_NOT_RESET is
    // tested five times.
    for (const auto& [texts, keys] : raised)
        for (const char* key : keys)
            EXPECT_TRUE(HasText(texts->GetStringID(key))) << texts->GetStringID(key).ToString();
}

} // namespace
