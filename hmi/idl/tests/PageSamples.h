#pragma once
// Filled pages as the edger application builds them, for golden files and the
// cross-check with the independent decoder.

#include "Pages_types.h"

#include <string>
#include <utility>
#include <vector>

namespace hmitest {

UxString Str(const std::string& value, const std::string& uri = "");
UxBool Flag(bool value, const std::string& uri = "");
UxInteger Int(int32_t value, const std::string& uri = "");
UxDouble Dbl(double value, const std::string& uri = "");

UxCycleControl SampleCycleControl(const std::string& prefix);
UxArvexProductionPage SampleArvexProductionPage();
// The diagnostics-style data tree: entries x tabs x groups of mixed widgets.
UxPageDataTree SampleDataTree(int entries, int tabsPerEntry, int widgetsPerGroup);

// One page per page kind and per custom slot, named.
std::vector<std::pair<std::string, UxPage>> SamplePages();

} // namespace hmitest
