// Production page of the Helvo tracer.

include "BaseTypes.thrift"
include "DataEntry.thrift"
include "DataWidget.thrift"

struct UxHelvoEye {
  1: required DataEntry.UxWidgetGroup eyeSizes
  2: required DataWidget.UxImage liveFeed
}

struct UxHelvoProductionPage {
  1: required DataWidget.UxDataString stringJobEntry
  2: required DataWidget.UxDataInt intJobEntry
  3: required DataWidget.UxDataDouble frameDBL
  4: required BaseTypes.UxInteger showEyeEnum
  5: required UxHelvoEye rightEye
  6: required UxHelvoEye leftEye
  7: required DataWidget.UxImage liveFeed
  8: required DataEntry.UxWidgetGroup rightButtons
  9: required BaseTypes.UxString selectedTab
  10: required DataWidget.UxDataString rightSize
  11: required DataWidget.UxDataString leftSize
}
