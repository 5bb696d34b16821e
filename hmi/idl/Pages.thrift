// Standard pages of the HMI and the page container UxPage, which carries a
// page identifier and the content of one page kind.

include "BaseTypes.thrift"
include "Actions.thrift"
include "Cycle.thrift"
include "CustomPages.thrift"
include "DataEntry.thrift"
include "DataWidget.thrift"
include "GeneralHMIParts.thrift"

// Login dialog of the home page.
struct UxUserManagement {
  1: optional BaseTypes.UxString header
  2: required DataWidget.UxDataSelection userSelection
  3: required DataWidget.UxDataString input
  4: required Actions.UxCommand buttonOk
  5: optional Actions.UxCommand buttonCancel
  6: optional BaseTypes.UxBool checkResult
  7: optional BaseTypes.UxString errorMessage
  8: optional BaseTypes.UxBool showErrorMessage
  9: optional BaseTypes.UxInteger currentUserLevel
}

// Home screen; its defaults make a usable home page whose buttons open
// "exit", "logs", "user", "support", "production", "manual", "maintenance"
// and "settings".
struct UxPageHome {
  1: required BaseTypes.UxString version = {"value": "v0.0.0.1 demo"}
  2: required Actions.UxCommand buttonPower = {
    "commandType": Actions.UxCommandType.CHANGE_PAGE,
    "newPageId": "exit",
    "iconNormal": {"value": "file://icons/shutDown.svg"},
    "iconTouched": {"value": "file://icons/shutDown_touch.svg"},
    "iconDisabled": {"value": "file://icons/shutDown_dis.svg"}
  }
  3: required Actions.UxCommand buttonA = {
    "commandType": Actions.UxCommandType.CHANGE_PAGE,
    "newPageId": "logs",
    "iconNormal": {"value": "file://icons/alarms.svg"},
    "iconTouched": {"value": "file://icons/alarms_touch.svg"},
    "iconDisabled": {"value": "file://icons/alarms_dis.svg"}
  }
  4: required Actions.UxCommand buttonB = {
    "commandType": Actions.UxCommandType.CHANGE_PAGE,
    "newPageId": "user",
    "iconNormal": {"value": "file://icons/user.svg"},
    "iconTouched": {"value": "file://icons/user_touch.svg"},
    "iconDisabled": {"value": "file://icons/user_dis.svg"}
  }
  5: required Actions.UxCommand buttonC = {
    "commandType": Actions.UxCommandType.CHANGE_PAGE,
    "newPageId": "support",
    "iconNormal": {"value": "file://icons/helpDesk.svg"},
    "iconTouched": {"value": "file://icons/helpDesk_touch.svg"},
    "iconDisabled": {"value": "file://icons/helpDesk_dis.svg"}
  }
  6: required Actions.UxCommand button1 = {
    "commandType": Actions.UxCommandType.CHANGE_PAGE,
    "newPageId": "production",
    "iconNormal": {"value": "file://icons/production.svg"},
    "iconTouched": {"value": "file://icons/production_touch.svg"},
    "iconDisabled": {"value": "file://icons/production_dis.svg"},
    "label": {"value": "Production"}
  }
  7: required Actions.UxCommand button2 = {
    "commandType": Actions.UxCommandType.CHANGE_PAGE,
    "newPageId": "manual",
    "iconNormal": {"value": "file://icons/manual.svg"},
    "iconTouched": {"value": "file://icons/manual_touch.svg"},
    "iconDisabled": {"value": "file://icons/manual_dis.svg"},
    "label": {"value": "Manual"}
  }
  8: optional Actions.UxCommand button3 = {
    "commandType": Actions.UxCommandType.CHANGE_PAGE,
    "newPageId": "maintenance",
    "iconNormal": {"value": "file://icons/maintenance.svg"},
    "iconTouched": {"value": "file://icons/maintenance_touch.svg"},
    "iconDisabled": {"value": "file://icons/maintenance_dis.svg"},
    "label": {"value": "Maintenance"}
  }
  9: optional Actions.UxCommand button4 = {
    "commandType": Actions.UxCommandType.CHANGE_PAGE,
    "newPageId": "settings",
    "iconNormal": {"value": "file://icons/materialEditor.svg"},
    "iconTouched": {"value": "file://icons/materialEditor.svg"},
    "iconDisabled": {"value": "file://icons/materialEditor.svg"},
    "label": {"value": "Settings"}
  }
  10: optional Actions.UxCommand button5
  11: optional Actions.UxCommand button6
  12: optional Actions.UxCommand button7
  13: optional Actions.UxCommand button8
  14: optional Actions.UxCommand button9
  15: optional DataWidget.UxDataSelection languageList
  16: optional BaseTypes.UxBool hideHeaderBar
  17: optional GeneralHMIParts.UxHeaderAlarm headerAlarm
  18: optional BaseTypes.UxInteger inactivityTimeout
  19: optional BaseTypes.UxBool inactivityStatus
  20: optional UxUserManagement userMgmt
  21: optional BaseTypes.UxInteger birdviewTimeout
}

struct UxPageMenu {
  1: required Actions.UxCommand button1
  2: required Actions.UxCommand button2
  3: optional Actions.UxCommand button3
  4: optional Actions.UxCommand button4
  5: optional Actions.UxCommand button5
  6: optional Actions.UxCommand button6
  7: optional Actions.UxCommand button7
  8: optional Actions.UxCommand button8
  9: optional Actions.UxCommand button9
}

struct UxPageSimpleCycle {
  1: required Cycle.UxCycleControl cycleControl
  2: required list<DataEntry.UxWidgetGroup> cycleInfo
  3: optional BaseTypes.UxString label
}

// Field 3 is spelled "intergerInput" on purpose: the HMI server knows it so.
struct UxPageMessage {
  1: optional DataWidget.UxImage image
  2: optional BaseTypes.UxString text
  3: optional DataWidget.UxDataInt intergerInput
  4: optional DataWidget.UxDataDouble doubleInput
  5: optional DataWidget.UxDataString stringInput
  6: optional DataWidget.UxDataSelection selectionInput
  7: optional Actions.UxCommand buttonYes
  8: optional Actions.UxCommand buttonNo
  9: optional Actions.UxCommand buttonOk
  10: optional Actions.UxCommand buttonCancel
  11: optional Cycle.UxCycleControl cycleControl
}

struct UxPageBirdView {
  1: required BaseTypes.UxString appName
  2: required BaseTypes.UxString appStatus
  3: required DataWidget.UxImage appImage
}

// One HMI screen: its identifier and the content of one page kind.
// The page kinds are held by pointer ("&"): a page carries one of them.
struct UxPage {
  1: required string id
  2: optional UxPageHome & pageHome
  3: optional UxPageMenu & pageMenu
  4: optional UxPageSimpleCycle & pageSimpleCycle
  5: optional DataEntry.UxPageDataTree & pageDataTree
  6: optional UxPageMessage & pageMessage
  7: optional CustomPages.UxCustomPage & pageCustom
  8: optional BaseTypes.UxString header
  9: optional BaseTypes.UxBool disableBackBtn
  10: optional UxPageBirdView & pageBirdView
}
