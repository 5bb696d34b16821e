#pragma once
// The exceptions that steer the cycle instead of reporting a fault: a stop,
// an exit, a mismatch of the parts' initialisation, a tool change during
// calibration and a request to edge a calibration job. The cycle thread tells
// them apart by type; every one is also an NUtils::NWException, so a handler
// that must let them pass catches them before it catches NWException.

#include "nutils/text/NWException.h"
#include "nutils/text/NWLanguage.h"

class NCycleStopException_Language : public NUtils::NWLanguageDefinition {
public:
    NCycleStopException_Language() : NWLanguageDefinition("Kv4", "NCycleStopException") { LoadText(); }
    void DefineText() override;
};

class NCycleExitException_Language : public NUtils::NWLanguageDefinition {
public:
    NCycleExitException_Language() : NWLanguageDefinition("Kv4", "NCycleExitException") { LoadText(); }
    void DefineText() override;
};

class NMachineInitException_Language : public NUtils::NWLanguageDefinition {
public:
    NMachineInitException_Language() : NWLanguageDefinition("Kv4", "NMachineInitException") { LoadText(); }
    void DefineText() override;
};

class NCalibrationToolChangeException_Language : public NUtils::NWLanguageDefinition {
public:
    NCalibrationToolChangeException_Language() : NWLanguageDefinition("Kv4", "NCalibrationToolChangeException")
    {
        LoadText();
    }
    void DefineText() override;
};

class NCalibrationStartEdgingException_Language : public NUtils::NWLanguageDefinition {
public:
    NCalibrationStartEdgingException_Language() : NWLanguageDefinition("Kv4", "NCalibrationStartEdgingException")
    {
        LoadText();
    }
    void DefineText() override;
};

// Both bases offer GetText; the exception's own (no argument) and the text
// accessor's (by key) stay reachable.
#define NCYCLE_EXCEPTION_TEXT_ACCESS                                                                           \
    using NUtils::NWException::GetText;                                                                       \
    using NUtils::NWLanguage::GetText;

// A stop of the running state. Its default text is empty: the cycle logs such
// a stop as a plain stop; one built from another id or exception carries the
// text of the failure that ends the cycle.
class NCycleStopException : public NUtils::NWLanguage, public NUtils::NWException {
public:
    NCycleStopException();
    explicit NCycleStopException(const NUtils::NWStringID& id);
    explicit NCycleStopException(const NUtils::NWException& error);
    NCycleStopException(const NCycleStopException& other) = default;
    ~NCycleStopException() override;
    NCYCLE_EXCEPTION_TEXT_ACCESS
};

class NCycleExitException : public NUtils::NWLanguage, public NUtils::NWException {
public:
    NCycleExitException();
    explicit NCycleExitException(const NUtils::NWException& error);
    NCycleExitException(const NCycleExitException& other) = default;
    ~NCycleExitException() override;
    NCYCLE_EXCEPTION_TEXT_ACCESS
};

class NMachineInitException : public NUtils::NWLanguage, public NUtils::NWException {
public:
    NMachineInitException();
    explicit NMachineInitException(const NUtils::NWStringIdVar& id);
    NMachineInitException(const NMachineInitException& other) = default;
    ~NMachineInitException() override;
    NCYCLE_EXCEPTION_TEXT_ACCESS
};

class NCalibrationToolChangeException : public NUtils::NWLanguage, public NUtils::NWException {
public:
    NCalibrationToolChangeException();
    explicit NCalibrationToolChangeException(const NUtils::NWStringIdVar& id);
    NCalibrationToolChangeException(const NCalibrationToolChangeException& other) = default;
    ~NCalibrationToolChangeException() override;
    NCYCLE_EXCEPTION_TEXT_ACCESS
};

class NCalibrationStartEdgingException : public NUtils::NWLanguage, public NUtils::NWException {
public:
    NCalibrationStartEdgingException();
    NCalibrationStartEdgingException(const NCalibrationStartEdgingException& other) = default;
    ~NCalibrationStartEdgingException() override;
    NCYCLE_EXCEPTION_TEXT_ACCESS
};

#undef NCYCLE_EXCEPTION_TEXT_ACCESS
