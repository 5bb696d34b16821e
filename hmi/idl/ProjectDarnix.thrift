// Production page of the Darnix blocker.

include "BaseTypes.thrift"
include "Actions.thrift"
include "DataEntry.thrift"
include "DataWidget.thrift"

struct UxDarnixProductionPage {
  1: required DataWidget.UxImage liveFeed
  2: required DataEntry.UxWidgetGroup rightButtons
  3: required BaseTypes.UxBool bottomBarVisible
  4: required list<DataEntry.UxWidgetGroup> bottomDataEntry
  5: required Actions.UxCommand chuckBtn
  6: required Actions.UxCommand saveBtn
  7: required Actions.UxCommand clearBtn
}
