/*
 * Fills the tables that turn a text key into what the operator reads, one for the probe and one
 * for its tips. Commands and errors pass their keys as plain strings, so the compiler does not
 * notice a misspelt one: a key renamed here has to be renamed wherever it is passed.
 */
#include "machine/probe/NProbeTexts.h"

void NProbe_Language::DefineText()
{
    SetText("TITLE", "Probe");
    SetText("REVISION", "Rev.");
    SetText("PROBE_READING", "probe reading (mm)");
    SetText("STATUS_UPPER_PROBE_READING", "Upper probe reading (mm)");
    SetText("STATUS_LOWER_PROBE_READING", "Lower probe reading (mm)");
    SetText("STATUS_THICKNESS", "Thickness reading (mm)");
    SetText("TRIGGER_AXIS", "Init Probe Trigger Axis");
    SetText("HAS_BEEN_CALIBRATED", "Has been Calibrated");
    // The operator knows the upper tip as the right one and the lower as the left.
    SetText("UPPER_CAL_X", "Right Y-Size ");
    // The operator's axis letters differ from those in the keys: X is shown as Y-Size, Y as the
    // probe height and Z as X-Bevel.
    SetText("UPPER_CAL_X2", "Right Y-Size Refinement");
    SetText("UPPER_CAL_Y", "Right Probe Height");
    SetText("UPPER_CAL_Z", "Right X-Bevel ");
    SetText("UPPER_DEADBAND", "Right Deadband");
    SetText("LOWER_CAL_X", "Left Y-Size");
    SetText("LOWER_CAL_X2", "Left Y-Size Refinement");
    SetText("LOWER_CAL_Y", "Left Probe Height ");
    SetText("LOWER_CAL_Z", "Left X-Bevel ");
    SetText("LOWER_DEADBAND", "Left Deadband");
    SetText("INITIAL_PROBE_SPEED", "Initial Probe Speed");
    SetText("PROBE_SPEED", "Probe Speed");
    SetText("PROBE_HYSTERESIS", "Probe Hysteresis");
    SetText("PROBE_TIPS_RADIUS", "Probe tips radius (mm)");
    SetText("NUM_AVOID_FLEX", "Number of pts to avoid lens flex");
    SetText("IDEAL_LOWER", "Ideal Lower (Left) Reading");
    SetText("IDEAL_UPPER", "Ideal Upper (Right) Reading");
    SetText("COMMAND_INIT", "Init");
    SetText("COMMAND_FIND_EDGE", "Find edge.");
    SetText("COMMAND_START_PROBING", "Start\nprobing");
    SetText("COMMAND_STOP_PROBING", "Stop\nprobing");
    SetText("COMMAND_LINEARTEST", "Linear Test");
    // Raised by both the edge search and the initial probing while no edge result has arrived.
    SetText("NO_EDGE_DETECTED", "No edge detected.");
    SetText("PROBING_FLAG_NOT_SET", "Probing flag not set.");
    SetText("ERR_UNABLE_TO_START_PROBING", "Unable to start probing.");
    SetText("TIMEOUT_TO_START_PROBING", "Timeout to start probing.");
    SetText("ERR_UNABLE_TO_STOP_PROBING", "Unable to stop probing.");
    SetText("TIMEOUT_TO_STOP_PROBING", "Timeout to stop probing.");
    // Shared by the init command and the linear test.
    SetText("ERR_UNABLE_INIT", "The probe is unable to initialize.");
    SetText("ERR_INIT_TIMEOUT", "Timeout initializing the probe.");
    // Reported through FireError from the update side, not thrown by a command.
    SetText("ERR_EVENT_KICK_OFF", "Probe kicked off.");
    // One drive with a zero counter is enough to raise this after a pass; the initial probing asks
    // the Z drive alone.
    SetText("ERR_NO_PROBE_DATA", "1 or more of the boards did not record any probe points");
    // Without these the operator would read a text id instead of the failure.
    SetText("COMMAND_INITIAL_PROBE", "Initial probe");
    SetText("ERR_UNABLE_TO_FIND_EDGE", "Unable to find the lens edge.");
    SetText("TIMEOUT_TO_FIND_EDGE", "Timeout to find the lens edge.");
    SetText("ERR_UNABLE_TO_INITIAL_PROBE", "Unable to run the initial probing.");
    SetText("TIMEOUT_TO_INITIAL_PROBE", "Timeout to run the initial probing.");
    SetText("ERR_NO_COORDINATE_SYSTEM_SELECTED", "No coordinate system selected.");
    SetText("ERR_COORDINATE_SYSTEM_DOESNT_EXIST", "The coordinate system selected doesn't exist.");
}

void NProbeTip_Language::DefineText()
{
    SetText("TITLE", "ProbeTip");
    SetText("ERR_PART_LEVEL", "NProbeTip should not be used directly, instead use NProbe");
    // Raised by the tip's coordinate system, which borrows this class's id for the lookup, so the
    // key has to stay in this table.
    SetText("ERR_NO_C_OFFSET", "The probe tip's C offset is not connected to the spindle.");
}
