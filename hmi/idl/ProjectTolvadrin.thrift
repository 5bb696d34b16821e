// Cycle page of the Tolvadrin project.

include "BaseTypes.thrift"
include "Cycle.thrift"
include "DataEntry.thrift"
include "DataWidget.thrift"

// tabUid, the one required field, has id 4.
struct UxTolvadrinQorCycleTab {
  1: optional DataWidget.UxImage image
  2: optional DataEntry.UxWidgetGroup jobInfo
  3: optional DataEntry.UxWidgetGroup resultInfo
  4: required string tabUid
  5: optional i16 tabIndex
  6: optional BaseTypes.UxString tabLabel
  7: optional BaseTypes.UxBool tabVisible
  8: optional BaseTypes.UxBool tabEnabled
}

struct UxTolvadrinQorCyclePage {
  1: optional Cycle.UxCycleControl cycleControl
  2: optional list<UxTolvadrinQorCycleTab> tabs
  3: optional BaseTypes.UxString selectedTab = {"value": ""}
}
