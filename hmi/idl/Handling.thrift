// Loading and unloading handling of the Ilvar machine.

include "DataWidget.thrift"
include "Trays.thrift"

struct UxHandlingLoadingUnloading {
  1: optional Trays.UxLens lensMachine2Tray
  2: optional Trays.UxLens lensTray2Machine
  3: optional DataWidget.UxDataInt posHandling
}
