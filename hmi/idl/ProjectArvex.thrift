// The edger's production page: one tab per eye, the pause tab, the combined
// view, the selected tab and the cycle-control bar.

include "BaseTypes.thrift"
include "Actions.thrift"
include "Cycle.thrift"
include "DataEntry.thrift"
include "DataWidget.thrift"

struct UxArvexEyeTab {
  1: required string tabUid
  2: optional i16 tabIndex
  3: optional BaseTypes.UxString tabLabel
  4: optional BaseTypes.UxBool tabVisible
  5: optional BaseTypes.UxBool tabEnabled
  6: optional DataWidget.UxDataString jobNumberEntry
  7: optional DataWidget.UxDataInt jobNumberIntEntry
  8: optional DataWidget.UxDataSelection jobSourceList
  9: optional Actions.UxCommand downloadBtn
  10: optional Actions.UxCommand clampBtn
  11: optional DataWidget.UxDataBool linkEyes
  12: optional DataWidget.UxDataString abcSizes
  13: optional DataWidget.UxImage image
  14: optional list<DataEntry.UxDataTreeTab> dataEntryTabs
  15: optional BaseTypes.UxString selectedTab
}

struct UxArvexPauseTab {
  1: required string tabUid
  2: optional i16 tabIndex
  3: optional BaseTypes.UxString tabLabel
  4: optional BaseTypes.UxBool tabVisible
  5: optional BaseTypes.UxBool tabEnabled
  6: optional DataWidget.UxImage image
  7: optional DataEntry.UxWidgetGroup positionModifierGroup
}

struct UxArvexCombinedViewTab {
  1: required string tabUid
  2: optional i16 tabIndex
  3: optional BaseTypes.UxString tabLabel
  4: optional BaseTypes.UxBool tabVisible
  5: optional BaseTypes.UxBool tabEnabled
  6: optional DataWidget.UxImage combinedImage
}

struct UxArvexProductionPage {
  1: optional UxArvexEyeTab rightEye
  2: optional UxArvexEyeTab leftEye
  3: optional UxArvexPauseTab pause
  4: optional UxArvexCombinedViewTab combined
  5: optional BaseTypes.UxString selectedTab
  6: optional Cycle.UxCycleControl cycleControl
}
