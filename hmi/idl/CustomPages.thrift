// Holder of the pages that are not standard page kinds: one optional slot per
// custom page kind. The edger fills only _ArvexProductionPage.

include "CustomPageAlarm.thrift"
include "CustomPagesIlvar.thrift"
include "ProjectArvex.thrift"
include "ProjectDarnix.thrift"
include "ProjectHelvo.thrift"
include "ProjectTolvadrin.thrift"

// The custom pages are held by pointer ("&"): one slot is filled.
struct UxCustomPage {
  1: optional ProjectTolvadrin.UxTolvadrinQorCyclePage & tolvadrinCyclePage
  2: optional CustomPagesIlvar.UxIlvarProductionPage & ilvarProductionPage
  3: optional CustomPagesIlvar.UxIlvarInspectionOverviewPage & ilvarInspectionOverviewPage
  4: optional CustomPagesIlvar.UxIlvarProductionStationPage & ilvarProductionStationPage
  5: optional CustomPageAlarm.UxAlarmPage & alarmPage
  6: optional CustomPageAlarm.UxAlarmChartConfigPage & alarmChartConfigPage
  7: optional CustomPageAlarm.UxAlarmListReportPage & alarmListReportPage
  8: optional ProjectArvex.UxArvexProductionPage & _ArvexProductionPage
  9: optional ProjectDarnix.UxDarnixProductionPage & _DarnixProductionPage
  10: optional ProjectHelvo.UxHelvoProductionPage & _HelvoProductionPage
}
