// Alarm pages: the alarm page with its list and chart tabs, the chart
// configuration page and the report page of one alarm.

include "BaseTypes.thrift"
include "Actions.thrift"
include "DataEntry.thrift"
include "DataWidget.thrift"

struct UxAlarmType {
  1: optional BaseTypes.UxBool criticalType
  2: optional BaseTypes.UxBool fatalType
  3: optional BaseTypes.UxBool errorType
  4: optional BaseTypes.UxBool warningType
  5: optional BaseTypes.UxBool messageType
  6: optional BaseTypes.UxBool infoType
  7: optional BaseTypes.UxBool debugType
  8: optional BaseTypes.UxBool traceType
}

struct UxStatusType {
  1: required BaseTypes.UxBool isSolved
  2: optional BaseTypes.UxString unsolvedName
  3: optional BaseTypes.UxString solvedName
}

struct UxBarChart {
  1: required BaseTypes.UxString label
  2: required UxStatusType statusType
  3: required UxAlarmType alarmType
  4: required BaseTypes.UxInteger msgID
  5: optional BaseTypes.UxInteger number
}

struct UxAlarmChartConfigSelection {
  1: required BaseTypes.UxInteger msgID
  2: required BaseTypes.UxBool visible
  3: optional BaseTypes.UxBool itemIsSelected
  4: optional BaseTypes.UxString information
}

struct UxAlarmChartConfigPage {
  1: optional list<UxAlarmChartConfigSelection> items
  2: optional Actions.UxCommand btnSelectAll
  3: optional Actions.UxCommand btnDeselectAll
  4: optional Actions.UxCommand btnOkay
  5: optional Actions.UxCommand btnCancel
  6: optional list<DataEntry.UxWidgetGroup> filter
  7: optional BaseTypes.UxString header
  8: optional BaseTypes.UxString selectedItemStateJson
}

struct UxAlarmListReportPage {
  1: required UxAlarmType alarmType
  2: required DataWidget.UxDataString type
  3: optional DataWidget.UxDataString number
  4: optional DataWidget.UxDataString date
  5: optional DataWidget.UxDataString batch
  6: optional DataWidget.UxDataString time
  7: optional BaseTypes.UxString caption
  8: optional BaseTypes.UxString message
  9: optional BaseTypes.UxString details
}

struct UxAlarmListRow {
  1: required UxStatusType statusType
  2: required UxAlarmType alarmType
  3: required BaseTypes.UxInteger msgID
  4: required BaseTypes.UxBool isDismissed
  5: required i16 rowID
  6: optional BaseTypes.UxString date
  7: optional BaseTypes.UxString time
  8: optional BaseTypes.UxLong number
  9: optional BaseTypes.UxString info
  10: optional BaseTypes.UxInteger batch
}

struct UxAlarmListHeader {
  1: optional BaseTypes.UxString alarmType
  2: optional BaseTypes.UxString date
  3: optional BaseTypes.UxString time
  4: optional BaseTypes.UxString statusType
  5: optional BaseTypes.UxString number
  6: optional BaseTypes.UxString information
  7: optional BaseTypes.UxString batch
}

struct UxInfiniteScroll {
  1: optional BaseTypes.UxLong lastItemId
  2: optional BaseTypes.UxBool isLoading
}

// No field has id 10.
struct UxAlarmListTab {
  1: required string tabUid
  2: optional i16 tabIndex
  3: optional BaseTypes.UxString tabLabel
  4: optional BaseTypes.UxBool tabVisible
  5: optional BaseTypes.UxBool tabEnabled
  6: optional Actions.UxCommand btnDismiss
  7: optional Actions.UxCommand btnDismissAll
  8: optional Actions.UxCommand btnReport
  9: optional UxAlarmListHeader header
  11: optional UxInfiniteScroll infiniteScroll
  12: optional Actions.UxCommand btnNewAlarmAvailable
  13: optional BaseTypes.UxString updateAlarmListJson
  14: optional BaseTypes.UxString initialAlarmListJson
}

// No field has id 8.
struct UxAlarmChartTab {
  1: required string tabUid
  2: optional i16 tabIndex
  3: optional BaseTypes.UxString tabLabel
  4: optional BaseTypes.UxBool tabVisible
  5: optional BaseTypes.UxBool tabEnabled
  6: optional Actions.UxCommand btnConfig
  7: optional BaseTypes.UxString header
  9: optional BaseTypes.UxInteger minFreq
  10: optional BaseTypes.UxInteger maxFreq
  11: optional BaseTypes.UxString initialAlarmChartJson
}

struct UxAlarmPageTab {
  1: optional UxAlarmListTab alarmListTab
  2: optional UxAlarmChartTab alarmChartTab
}

struct UxAlarmPage {
  1: optional list<UxAlarmPageTab> tabs
  2: optional BaseTypes.UxString selectedTab = {"value": ""}
  3: optional list<DataEntry.UxWidgetGroup> filter
  4: optional Actions.UxCommand btnApply
  5: optional Actions.UxCommand btnRevert
}
