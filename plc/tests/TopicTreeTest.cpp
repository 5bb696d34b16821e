// The daemon's topic tree is the contract with the edger application: every
// topic with its first payload and its roles (M: published at connection,
// L: takes remote writes), compared with a golden file. Set
// ARVEX_UPDATE_GOLDEN=1 to rewrite the file after an intended change.
#include "SimSystemSupport.h"

#include "data/DataLog.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void Dump(DataGroup& aGroup, const std::string& aPrefix, std::ostringstream& aOut) {
    const std::string prefix = aPrefix + aGroup.GetName() + "/";
    for (auto it = aGroup.GetDataGroupBegin(); it != aGroup.GetDataGroupEnd(); ++it) Dump(*it->second, prefix, aOut);
    for (auto it = aGroup.GetDataValueBegin(); it != aGroup.GetDataValueEnd(); ++it) {
        DataValue& v = *it->second;
        aOut << prefix << v.GetName() << " [" << (v.IsMaster() ? "M" : "-") << (v.IsListeningToRemoteChanges() ? "L" : "-")
             << "] " << v.SerializeForRemote() << "\n";
    }
}

std::vector<std::string> gRefused;

TEST(TopicTree, MatchesTheGoldenFile) {
    // Every group of the tree has a name of its own: none is refused.
    gRefused.clear();
    DataLog::SetSink([](const std::string& aText) { gRefused.push_back(aText); });
    SimSystem s;
    DataLog::SetSink(nullptr);
    EXPECT_TRUE(gRefused.empty()) << gRefused.front();
    std::ostringstream tree;
    Dump(s.system->GetIoSystem(), "", tree);
    const std::string path = std::string(ARVEX_TEST_DATA) + "/topic_tree.txt";
    if (std::getenv("ARVEX_UPDATE_GOLDEN")) {
        std::ofstream(path) << tree.str();
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(tree.str(), golden.str());
}

}  // namespace
