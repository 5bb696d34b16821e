/*
 * Wraps one assembly list, filled by Load, and hands out pointers to its entries by index, uid or
 * id.
 */
#pragma once
// The read-only catalogue of tool-assembly types (defaults/toolCatalog/).

#include "nutils/param/NListParam.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWLanguage.h"
#include "tooling/NToolStoreListOfAssembly.h"

#include <string>

class NToolCatalog_Language : public NUtils::NWLanguageDefinition {
public:
    // LoadText runs in this constructor and not in the base's, where a virtual call could not yet
    // reach the DefineText below.
    NToolCatalog_Language() : NWLanguageDefinition("NTool", "NToolCatalog") { LoadText(); }
    void DefineText() override;
};

class NToolCatalog : public NUtils::NWLanguage {
public:
    explicit NToolCatalog(const std::string& folder);
    ~NToolCatalog() override = default;

    void Load();
    unsigned GetNumberOfTool() const { return mEntries.Size(); }
    NToolAssembly* GetTool(unsigned index) const { return mEntries.Get(index); }
    NToolAssembly* GetTool(const std::string& uid) const { return mEntries.Get(uid); }
    NToolAssembly* GetAssemblyID(const std::string& id) const;
    void GetListOfToolAssemblyTypes(NUtils::NListParam& list) const;

private:
    // Must stay declared before mEntries, whose constructor receives its address.
    NLogSource mLogSource{"ToolCatalog"};
    NToolStoreListOfAssembly mEntries;
};
