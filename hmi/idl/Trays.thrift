// Lenses, lens trays and job trays of the Ilvar machine's production page.

include "BaseTypes.thrift"
include "Actions.thrift"
include "DataEntry.thrift"

struct UxLens {
  1: required BaseTypes.UxInteger jobtrayID
  2: required BaseTypes.UxBool isLeftSide
  3: optional BaseTypes.UxString side
  4: optional BaseTypes.UxBool visible
  5: optional BaseTypes.UxBool showIDNext2Lens
  6: optional BaseTypes.UxString lensID
  7: optional BaseTypes.UxInteger position
}

struct UxJobtray {
  1: required BaseTypes.UxInteger id
  2: required Actions.UxCommand btnJobtray = {
    "commandType": Actions.UxCommandType.CHANGE_PAGE,
    "newPageId": "jobDetail"
  }
  3: optional list<UxLens> lenses
  4: optional DataEntry.UxWidgetGroup jobInfo
  5: optional DataEntry.UxWidgetGroup material
  6: optional BaseTypes.UxBool visible
}

struct UxLenstray {
  1: required BaseTypes.UxInteger id
  2: optional list<UxLens> lenses
  3: optional BaseTypes.UxBool visible
}

enum lensPositionIlvarMachine {
  POS1_LENSTRAY = 0
  POS2_LOADING = 1
  POS3_ROUNDTABLE = 2
  POS4_UNDLOADING = 3
  POS5_JOBTRAY = 4
}
