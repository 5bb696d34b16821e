#pragma once
// The current log files of the main log categories, as found in logs/ when
// the model is built (a snapshot: later files are not seen).

#include "nutils/text/NWLanguage.h"

#include <string>
#include <vector>

class NLogModel_Language : public NUtils::NWLanguageDefinition {
public:
    NLogModel_Language() : NWLanguageDefinition("Kv4", "NLogModel") { LoadText(); }
    void DefineText() override;
};

class NLogModel : public NUtils::NWLanguage {
public:
    // The file names that keep a log file in the list, in this order.
    static const std::vector<std::string>& KeptLogNames();

    // Lists "./logs" (created when missing) in the order of the folder scan
    // and keeps the current files of the main categories.
    NLogModel();
    ~NLogModel() override = default;

    // The kept path at that index; throws std::out_of_range beyond the list.
    std::string GetName(int index) const;
    std::vector<std::string> GetFileNames() const { return mFileNames; }
    // Drops every path that contains none of the kept file names.
    void FilterLogNames();

private:
    std::vector<std::string> mFileNames;
};
