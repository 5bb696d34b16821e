#pragma once
// The counters page ("counters"): the machine, tool and material usage
// counters as three tables, their counts and limits live, and a "Reset"
// button per counter.
//
// A reset button writes "RESET_COUNTER_<group>_<row>_<column>". The page
// remembers which counter each button showed when it was built and resets
// that counter only: when the counters have changed since (a tool installed
// or removed), the position may now hold another counter's row, and the
// page looks its counter up by identity instead of trusting the position.

#include "nutils/param/NStringParam.h"
#include "nutils/text/NWLanguage.h"
#include "ui/pages/common/PageWidgets.h"

#include "DataEntry_types.h"
#include "Pages_types.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class NCounterTable;
class NMachine;
class NUxString;

class PageCounters_Language : public NUtils::NWLanguageDefinition {
public:
    PageCounters_Language() : NWLanguageDefinition("Kv4", "PageCounters") { LoadText(); }
    void DefineText() override {}
};

class PageCounters : public UxPage, public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "counters";
    static constexpr const char* kPrefix = "amqp://pagecounters_";
    static constexpr const char* kCommandPrefix = "amqp://backuprestore";
    static constexpr const char* kResetWord = "RESET_COUNTER_";

    explicit PageCounters(NMachine* machine);
    ~PageCounters() override;
    PageCounters(const PageCounters&) = delete;
    PageCounters& operator=(const PageCounters&) = delete;

    // A reset word.
    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    NUtils::NStringParam& GetCommandParam() { return Command; }
    UxString GetCommandValue() const;

    // What identifies a counter's row whatever its position: the row's texts
    // and the counter objects behind its values.
    static std::string CounterId(const NCounterTable& table, unsigned row);

private:
    struct Shown {
        unsigned rows = 0;
        std::vector<unsigned> columns;                 // cells per row
        std::map<std::pair<unsigned, unsigned>, std::string> resets; // (row, column) to counter id
    };

    void CreatePage();
    void AddCountersForTab(UxDataTreeTab* tab, const NCounterTable* table, const std::string& prefix,
                           const std::string& group);
    void Reset(const std::string& word);

    NMachine* machine;
    NUtils::NStringParam Command;
    std::unique_ptr<NUxString> mCommandBinding;
    NPage::NWidgetSet mWidgets;
    // Per group, what its table showed when the page was built; fixed after.
    std::map<std::string, Shown> mShown;
};
