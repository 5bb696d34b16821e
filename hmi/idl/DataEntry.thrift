// Data-entry tree: widgets, widget groups, tabs, list entries and the
// data-tree page.

include "BaseTypes.thrift"
include "Actions.thrift"
include "DataWidget.thrift"

enum widgetGroupUseCol {
  FIRST_COL = 1
  SECOND_COL = 2
  THIRD_COL = 3
}

// One widget of a group; carries one widget kind (fields 2 to 16). The kinds
// are held by pointer ("&"): holding all fifteen by value made every widget
// several kilobytes to build and destroy. The wire form does not change.
struct UxWidget {
  1: optional i16 index
  2: optional DataWidget.UxDataBool & boolWidget
  3: optional DataWidget.UxDataString & stringWidget
  4: optional DataWidget.UxDataInt & intWidget
  5: optional DataWidget.UxDataDouble & doubleWidget
  6: optional DataWidget.UxImage & imageWidget
  7: optional Actions.UxCommand & actionWidget
  8: optional DataWidget.UxDataSelection & selectionWidget
  9: optional DataWidget.UxDataBoolControl & boolControlWidget
  10: optional Actions.UxMultipleCommands & multipleActionWidgets
  11: optional DataWidget.UxDataTable & tableWidget
  12: optional DataWidget.UxDataText & textWidget
  13: optional DataWidget.UxComboEntryList & comboEntryWidget
  14: optional DataWidget.UxProgressBar & progressBarWidget
  15: optional DataWidget.UxStringList & stringSelectionWidget
  16: optional DataWidget.UxMultiStringList & multiStringSelectWidget
}

struct UxWidgetGroup {
  1: required list<UxWidget> widgets
  2: required string groupUid
  3: optional i16 groupIndex
  4: optional BaseTypes.UxString groupLabel
  5: optional BaseTypes.UxBool groupVisible
  6: optional BaseTypes.UxBool groupEnabled
  7: optional widgetGroupUseCol col
}

struct UxDataTreeTab {
  1: required list<UxWidgetGroup> groups
  2: required string tabUid
  3: optional i16 tabIndex
  4: optional BaseTypes.UxString tabLabel
  5: optional BaseTypes.UxBool tabVisible
  6: optional BaseTypes.UxBool tabEnabled
}

struct UxDataTreeListItem {
  1: required list<UxDataTreeTab> tabs
  2: optional BaseTypes.UxString selectedTabUid
  3: required string itemUid
  4: optional i16 itemIndex
  5: optional BaseTypes.UxString itemLabel
  6: optional BaseTypes.UxBool itemVisible
  7: optional BaseTypes.UxBool itemEnabled
}

struct UxPageDataTree {
  1: required list<UxDataTreeListItem> listItems
  2: optional BaseTypes.UxString selectedItemUid
}
