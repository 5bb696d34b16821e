/*
 * Defines the texts and constructors of the exceptions that steer the cycle. Each class has its
 * own text table, whose class id goes to the NWLanguage base; the NWException base then takes
 * either a default text from that table or what the caller passes in. The type thus stays the same
 * whatever text is carried.
 */
#include "machine/part/NCycleExceptions.h"

using NUtils::NWException;
using NUtils::NWLanguage;
using NUtils::NWStringID;
using NUtils::NWStringIdVar;

void NCycleStopException_Language::DefineText() { SetText("CYCLE_STOP_EXCEPTION", ""); }
void NCycleExitException_Language::DefineText() { SetText("CYCLE_EXIT_EXCEPTION", "A cycle exit has been requested."); }
void NMachineInitException_Language::DefineText()
{
    SetText("PART_INIT_EXCEPTION", "Initialization state of parts do not match, reset required");
}
void NCalibrationToolChangeException_Language::DefineText()
{
    SetText("UPDATE_TOOL_LOCATIONS", "Please Update Tool Locations on the Tool Screen");
}
void NCalibrationStartEdgingException_Language::DefineText()
{
    SetText("CYCLE_START_EXCEPTION", "A cycle start has been requested.");
}

namespace {
// Each constructor registers its class's text on first use and takes the
// class id from the text table.
template <typename Table>
NUtils::NWClassID ClassIdOf()
{
    // The temporary table loads its texts in its constructor, so they are loaded before the id is
    // returned.
    return Table().GetClassID();
}
} // namespace

// The order of the bases matters: GetStringID belongs to NWLanguage, which must be constructed
// before its result can be given to NWException. Bases are built in the order of the class
// declaration, so swapping them there would break this.
NCycleStopException::NCycleStopException()
    : NWLanguage(ClassIdOf<NCycleStopException_Language>()),
      NWException(GetStringID("CYCLE_STOP_EXCEPTION"))
{
}

NCycleStopException::NCycleStopException(const NWStringID& id)
    : NWLanguage(ClassIdOf<NCycleStopException_Language>()), NWException(id)
{
}

// Turns any NWException into a stop, so that handlers which select by type see a stop. Given
// another NCycleStopException, the copy constructor is chosen instead.
NCycleStopException::NCycleStopException(const NWException& error)
    : NWLanguage(ClassIdOf<NCycleStopException_Language>()), NWException(error)
{
}

NCycleStopException::~NCycleStopException() = default;

NCycleExitException::NCycleExitException()
    : NWLanguage(ClassIdOf<NCycleExitException_Language>()), NWException(GetStringID("CYCLE_EXIT_EXCEPTION"))
{
}

// Wraps another exception as an exit; the default exit text is not used then.
NCycleExitException::NCycleExitException(const NWException& error)
    : NWLanguage(ClassIdOf<NCycleExitException_Language>()), NWException(error)
{
}

NCycleExitException::~NCycleExitException() = default;

NMachineInitException::NMachineInitException()
    : NWLanguage(ClassIdOf<NMachineInitException_Language>()), NWException(GetStringID("PART_INIT_EXCEPTION"))
{
}

// The caller's id replaces the default text about mismatched parts, while the type still says that
// initialisation failed.
NMachineInitException::NMachineInitException(const NWStringIdVar& id)
    : NWLanguage(ClassIdOf<NMachineInitException_Language>()), NWException(id)
{
}

NMachineInitException::~NMachineInitException() = default;

NCalibrationToolChangeException::NCalibrationToolChangeException()
    : NWLanguage(ClassIdOf<NCalibrationToolChangeException_Language>()),
      NWException(GetStringID("UPDATE_TOOL_LOCATIONS"))
{
}

NCalibrationToolChangeException::NCalibrationToolChangeException(const NWStringIdVar& id)
    : NWLanguage(ClassIdOf<NCalibrationToolChangeException_Language>()), NWException(id)
{
}

NCalibrationToolChangeException::~NCalibrationToolChangeException() = default;

// The text is fixed, since no constructor takes another id or exception.
NCalibrationStartEdgingException::NCalibrationStartEdgingException()
    : NWLanguage(ClassIdOf<NCalibrationStartEdgingException_Language>()),
      NWException(GetStringID("CYCLE_START_EXCEPTION"))
{
}

NCalibrationStartEdgingException::~NCalibrationStartEdgingException() = default;
