// Production, inspection and station pages of the Ilvar machine.

include "BaseTypes.thrift"
include "Actions.thrift"
include "Cycle.thrift"
include "DataEntry.thrift"
include "DataWidget.thrift"
include "Handling.thrift"
include "ProductionPage.thrift"
include "Trays.thrift"

struct UxIlvarProductionPage {
  1: optional Cycle.UxCycleControl cycleControl
  2: optional list<Trays.UxJobtray> jobTrays
  3: optional list<Trays.UxLenstray> lensTrays
  4: optional Handling.UxHandlingLoadingUnloading handlingLoadingUnloading
  5: optional ProductionPage.UxRoundtable roundtable
}

struct UxIlvarInspectionOverviewPage {
  1: optional DataWidget.UxImage imageCI
  2: optional DataWidget.UxImage imageAR
  3: optional DataEntry.UxWidgetGroup resultInfo
  4: optional BaseTypes.UxString captionCI
  5: optional BaseTypes.UxString captionAR
  6: optional DataWidget.UxDataBool result
  7: optional Cycle.UxCycleControl cycleControl
  8: optional BaseTypes.UxString poweredBy
  9: optional DataWidget.UxImage imageVessik
}

struct UxIlvarProductionLastJobsListHeader {
  1: optional BaseTypes.UxString jobId
  2: optional BaseTypes.UxString val1
  3: optional BaseTypes.UxString val2
  4: optional BaseTypes.UxString val3
  5: optional BaseTypes.UxString status
}

struct UxIlvarProductionTableLastJobs {
  1: optional UxIlvarProductionLastJobsListHeader header
  2: optional BaseTypes.UxString initialCiLastJobsRows
  3: optional BaseTypes.UxString initialArLastJobsRows
  4: optional BaseTypes.UxString newCiLastJobsRow
  5: optional BaseTypes.UxString newArLastJobsRow
  6: optional Actions.UxCommand prevLens
  7: optional Actions.UxCommand nextLens
  8: optional BaseTypes.UxString txtSortingRatio
  9: optional BaseTypes.UxBool showImagesSortingRatio
  10: optional DataWidget.UxDataDouble resultSortingRatio
  11: optional Actions.UxCommand selectLens
}

struct UxIlvarProductionStationCIARGeneral {
  1: optional UxIlvarProductionTableLastJobs tableLastJobs
  2: optional list<DataWidget.UxDataBool> connectionStatuses
  3: optional DataWidget.UxImage imageCIAR
  4: optional DataEntry.UxDataTreeListItem subTabs
  5: optional BaseTypes.UxString poweredBy
  6: optional DataWidget.UxImage imageVessik
  7: optional Cycle.UxCycleControl cycleControl
}

struct UxIlvarProductionStationCITab {
  1: required string tabUid
  2: optional i16 tabIndex
  3: optional UxIlvarProductionStationCIARGeneral ciArGeneral
  4: optional BaseTypes.UxString tabLabel
}

struct UxIlvarProductionStationARTab {
  1: required string tabUid
  2: optional i16 tabIndex
  3: optional UxIlvarProductionStationCIARGeneral ciArGeneral
  4: optional BaseTypes.UxString tabLabel
}

struct UxIlvarProductionStationPage {
  1: optional BaseTypes.UxString selectedTab = {"value": ""}
  2: required UxIlvarProductionStationCITab ciTab
  3: required UxIlvarProductionStationARTab arTab
}
