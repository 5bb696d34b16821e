// Small parts shared by pages: status display, header alarm button, station
// and alarm states.

include "BaseTypes.thrift"
include "Actions.thrift"

enum machineStationStatus {
  STATION_RUNNING = 0
  STATION_FINISHED = 1
  STATION_WARNING = 2
  STATION_ERROR = 3
}

enum alarmStatus {
  ALARM_STATUS_DEFAULT = 0
  ALARM_STATUS_WARNING = 1
  ALARM_STATUS_ERROR = 2
}

struct UxShowStatus {
  1: required BaseTypes.UxBool currentValue
  2: optional BaseTypes.UxString label
  3: optional BaseTypes.UxBool defaultValue
  4: optional BaseTypes.UxBool visible
}

struct UxHeaderAlarm {
  1: required Actions.UxCommand buttonAlarm = {
    "commandType": Actions.UxCommandType.CHANGE_PAGE,
    "iconDisabled": {"value": "file://icons/alarms_dis.svg"},
    "iconNormal": {"value": "file://icons/alarms.svg"},
    "iconTouched": {"value": "file://icons/alarms_touch.svg"},
    "newPageId": "alarm"
  }
  2: optional BaseTypes.UxInteger status
  3: optional BaseTypes.UxBool isBlinking
}
