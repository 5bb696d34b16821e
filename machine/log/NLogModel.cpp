/*
 * Builds the list of log files once, in the constructor: it scans the folder, then drops every
 * path that matches no kept name. The readers then work on that filtered list.
 */
#include "machine/log/NLogModel.h"

#include "nutils/file/NFolder.h"

#include <algorithm>

// There are labels for more categories than KeptLogNames has files: "JOB" and "ROBOT", for
// example, have no kept file.
void NLogModel_Language::DefineText()
{
    SetText("AUTOMATION", "automation");
    SetText("BLOCKLESS", "blockless");
    SetText("CALIBRATION", "calibration");
    SetText("COMM", "comm");
    SetText("CYCLE", "cycle");
    SetText("DCS", "dcs");
    SetText("INIT", "init");
    SetText("IO", "io");
    SetText("JOB", "job");
    SetText("MACHINE", "machine");
    SetText("PARAMS", "params");
    SetText("REGISTRY", "registry");
    SetText("ROBOT", "robot");
    SetText("SYS", "sys");
    SetText("TEST_SCREEN", "test screen");
    SetText("THROUGHPUT", "throughput");
    SetText("TOOLS", "tools");
    SetText("TPL", "tpl");
    SetText("UI", "ui");
}

const std::vector<std::string>& NLogModel::KeptLogNames()
{
    static const std::vector<std::string> names{"automation.log", "calibration.log", "comm.log", "cycle.log",
                                                "dcs.log",        "init.log",        "io.log",   "machine.log",
                                                "sys.log",        "tools.log",       "tpl.log",  "ui.log"};
    return names;
}

NLogModel::NLogModel() : NWLanguage(NLogModel_Language().GetClassID())
{
    NFolder folder("./logs");
    mFileNames = folder.GetFileList(false);
    FilterLogNames();
}

std::string NLogModel::GetName(int index) const
{
    // A negative index is refused before the cast to an unsigned type; at() refuses one that is
    // too large. With three files, 0 to 2 are valid and 3 throws.
    if (index < 0)
        throw std::out_of_range("NLogModel::GetName");
    return mFileNames.at(static_cast<size_t>(index));
}

void NLogModel::FilterLogNames()
{
    const auto& kept = KeptLogNames();
    // The remaining paths keep their order, and a second call changes nothing.
    mFileNames.erase(std::remove_if(mFileNames.begin(), mFileNames.end(),
                                    [&kept](const std::string& path) {
                                        // The name may stand anywhere in the path, so
                                        // "./logs/io.log" is kept because it contains "io.log".
                                        return std::none_of(kept.begin(), kept.end(), [&path](const std::string& name) {
                                            return path.find(name) != std::string::npos;
                                        });
                                    }),
                     mFileNames.end());
}
