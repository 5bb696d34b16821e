#pragma once
// The drive's status and error registers, kept per board as 16-bit drive
// variables with named bits: SRL and SRH (status), SR32 (both at once, as the
// drive reports them), MER (motion errors), CER (communication errors), MSR
// (motion status), INSTATUS (inputs) and PVTSTS (point buffer status).
//
// A register's copy changes by a read from the drive or by a drive message
// when a watched bit changes; the named accessors test the held copy only.
// Error bits become child errors of the boards' readiness and error checks.

#include "drive/access/NTechnosoftVariable.h"

#include <map>

class NTechnosoftRegisterBit {
public:
    NTechnosoftRegisterBit();
    NTechnosoftRegisterBit(unsigned char bit, const NUtils::NWStringID& text, bool error);
    NTechnosoftRegisterBit(const NTechnosoftRegisterBit&) = default;
    NTechnosoftRegisterBit& operator=(const NTechnosoftRegisterBit&) = default;
    virtual ~NTechnosoftRegisterBit() = default;

    // 255 in an entry made by default, which so never reports.
    unsigned char GetBit() const { return mBit; }
    bool IsError() const { return mError; }
    void SetError(bool error) { mError = error; }
    const NUtils::NWStringID& GetText() const { return mText; }

private:
    unsigned char mBit;
    bool mError;
    NUtils::NWStringID mText;
};

// A register with a table of named bits.
class NTechnosoftRegister : public NTechnosoftIntVariable {
public:
    NTechnosoftRegister(NTechnosoftBoardSettings* settings, const std::string& name, const std::string& textsClass,
                        uint16_t address);

    // The entry of that bit becomes (bit, text, error).
    void DefineBit(unsigned char bit, const NUtils::NWStringID& text, bool error);
    void DefineBit(unsigned char bit, const char* key, bool error) { DefineBit(bit, mTexts.GetStringID(key), error); }
    // Clear or set the error flag of the bit's entry (made by default when missing).
    void DisableErroBit(unsigned char bit);
    void EnableErroBit(unsigned char bit);
    // Adds a child (the entry's text alone) for every error entry whose bit is
    // set in the held value, in ascending bit order.
    void AddErrorToException(NUtils::NWException* error) const;
    bool IsInError() const;

protected:
    NUtils::NWLanguage mTexts;

private:
    bool IsReported(const NTechnosoftRegisterBit& entry) const;

    std::map<unsigned char, NTechnosoftRegisterBit> mBits;
};

class NTechnosoftRegister_SRL : public NTechnosoftIntVariable {
public:
    static constexpr uint16_t kAddress = 0x010E;
    static constexpr unsigned char kFunctionCallsInExecution = 8;
    explicit NTechnosoftRegister_SRL(NTechnosoftBoardSettings* settings);

    // Adds "SRL_ERR_15_AXISST" when checkAxisOn and the axis is off.
    void AddErrorToException(NUtils::NWException* error, bool checkAxisOn) const;

    bool IsAxisOn() const { return GetBit(15); }
    bool IsLastEventReach() const { return GetBit(14); }
    bool IsMotionComplete() const { return GetBit(10); }
    bool IsFunctionCallsInExecution() const { return GetBit(kFunctionCallsInExecution); }
    static bool IsFunctionCallsInExecution(int16_t srl)
    {
        return (static_cast<uint16_t>(srl) >> kFunctionCallsInExecution) & 1u;
    }
    bool IsFunctionCallsWarning() const { return GetBit(7); }

private:
    NUtils::NWLanguage mTexts;
};

class NTechnosoftRegister_SRH : public NTechnosoftIntVariable {
public:
    static constexpr uint16_t kAddress = 0x010F;
    // Each trigger's value is the SRH bit it tests.
    enum TRIGGER_INDEX : unsigned char {
        TRIGGER_LIMIT_SWITCH_POSITIVE = 6,
        TRIGGER_LIMIT_SWITCH_NEGATIVE = 7,
        TRIGGER_CAPTURE = 8,
        TRIGGER_TARGET_REACHED = 9,
    };

    explicit NTechnosoftRegister_SRH(NTechnosoftBoardSettings* settings);

    // First "SRH_ERR_0_ENDINIT" (checkEndInit, bit 0 clear), then
    // "SRH_ERR_15_MOTORFAULT" (checkFault, bit 15 set).
    void AddErrorToException(NUtils::NWException* error, bool checkFault, bool checkEndInit) const;
    bool IsPositionTrigger(TRIGGER_INDEX index) const { return GetBit(index); }

    bool IsDriveMotorInFault() const { return GetBit(15); }
    bool IsRefPosionInAbsoluteElectronicCammingModeReached() const { return GetBit(14); }
    bool IsGearRatioInElectronicGearingModeReached() const { return GetBit(12); }
    bool IsDriveI2tProtectionWarningLimitReached() const { return GetBit(11); }
    bool IsMotorI2tProtectionWarningLimitReached() const { return GetBit(10); }
    bool IsTargetCommandReach() const { return GetBit(9); }
    bool IsCaptureEventInterruptTriggered() const { return GetBit(8); }
    bool IsLimitSwitchNegativeEventInterruptTriggered() const { return GetBit(7); }
    bool IsLimitSwitchPositiveEventInterruptTriggered() const { return GetBit(6); }
    bool IsAutorunEnabled() const { return GetBit(5); }
    bool IsEndInitPerformed() const { return GetBit(0); }

private:
    NUtils::NWLanguage mTexts;
};

// The drive's 32-bit status message: SRH in the high, SRL in the low half.
class NTechnosoftRegister_SR32 : public NTechnosoftIntVariable {
public:
    static constexpr uint16_t kAddress = 0x090E;
    NTechnosoftRegister_SR32(NTechnosoftBoardSettings* settings, NTechnosoftRegister_SRH* srh,
                             NTechnosoftRegister_SRL* srl);

    // Passes bits 16 to 31 to SRH, then bits 0 to 15 to SRL; its own value stays.
    void SetFromEvent(long value) override;

private:
    NTechnosoftRegister_SRH* mSRH;
    NTechnosoftRegister_SRL* mSRL;
};

class NTechnosoftRegister_MER : public NTechnosoftRegister {
public:
    static constexpr uint16_t kAddress = 0x08FC;
    explicit NTechnosoftRegister_MER(NTechnosoftBoardSettings* settings);

    // An inactive enable input no longer counts as an error.
    void DisableEnableInput() { DisableErroBit(15); }

    bool IsCanBusError() const { return GetBit(0); }
    bool IsShortCircuit() const { return GetBit(1); }
    bool IsSetupTableInvalid() const { return GetBit(2); }
    bool IsControlError() const { return GetBit(3); }
    bool IsCommunicationError() const { return GetBit(4); }
    bool IsPositionWrapAround() const { return GetBit(5); }
    bool IsLspActive() const { return GetBit(6); }
    bool IsLsnActive() const { return GetBit(7); }
    bool IsOverCurrent() const { return GetBit(8); }
    bool IsI2tProtectionError() const { return GetBit(9); }
    bool IsMotorOverTemparature() const { return GetBit(10); }
    bool IsDriveOverTemperature() const { return GetBit(11); }
    bool IsOverVoltage() const { return GetBit(12); }
    bool IsUnderVoltage() const { return GetBit(13); }
    bool IsCommandError() const { return GetBit(14); }
    bool IsDriveDisabled() const { return GetBit(15); }
};

class NTechnosoftRegister_CER : public NTechnosoftRegister {
public:
    static constexpr uint16_t kAddress = 0x0301;
    explicit NTechnosoftRegister_CER(NTechnosoftBoardSettings* settings);
};

class NTechnosoftRegister_MSR : public NTechnosoftRegister {
public:
    static constexpr uint16_t kAddress = 0x0308;
    explicit NTechnosoftRegister_MSR(NTechnosoftBoardSettings* settings);

    bool IsMotionModeUpdated() const { return GetBit(15); }
    bool IsEvent() const { return GetBit(14); }
    bool IsAxisOn() const { return GetBit(13); }
    bool IsLastEventReach() const { return GetBit(11); }
    bool IsContourSegment() const { return GetBit(10); }
    bool IsMotionComplete() const { return GetBit(9); }
    bool IsPositionCaptureTriggered() const { return GetBit(8); }
    bool IsNegativeLimitSwitch() const { return GetBit(7); }
    bool IsPositiveLimitSwitch() const { return GetBit(6); }
    bool IsPositionWrapAroundTriggered() const { return GetBit(5); }
    bool IsControlErrorTriggered() const { return GetBit(3); }
    bool IsSoftwareProtectionTriggered() const { return GetBit(2); }
    bool IsScurveUpdateDenied() const { return GetBit(1); }
    bool IsEndInitPerformed() const { return GetBit(0); }
};

class NTechnosoftRegister_INSTATUS : public NTechnosoftIntVariable {
public:
    static constexpr uint16_t kAddress = 0x01DA;
    explicit NTechnosoftRegister_INSTATUS(NTechnosoftBoardSettings* settings);

    bool GetInput(unsigned char n) const { return GetBit(n); }
    bool GetIn0() const { return GetBit(0); }
    bool GetIn1() const { return GetBit(1); }
    bool GetLSP() const { return GetBit(2); }
    bool GetLSN() const { return GetBit(3); }
    bool GetEnable() const { return GetBit(4); }
};

// The point buffer's status. Its setters change the held bits only (no drive
// write, no notification): the profile senders preset their copy with them.
class NTechnosoftParameter_PVTSTS : public NTechnosoftIntVariable {
public:
    static constexpr uint16_t kAddress = 0x0863;
    explicit NTechnosoftParameter_PVTSTS(NTechnosoftBoardSettings* settings);

    bool IsBufferEmpty() const { return GetBit(15); }
    bool IsBufferLow() const { return GetBit(14); }
    bool IsBufferFull() const { return GetBit(13); }
    bool IsIntegrityCounterError() const { return GetBit(12); }
    bool IsBufferExhaustion() const { return GetBit(11); }
    unsigned short GetIntegrityCounter() const { return static_cast<unsigned short>(GetValue() & 0x7F); }

    void SetBufferEmpty(bool on) { SetBit(15, on); }
    void SetBufferLow(bool on) { SetBit(14, on); }
    void SetBufferFull(bool on) { SetBit(13, on); }
    void SetIntegrityCounterError(bool on) { SetBit(12, on); }
    void SetBufferExhaustion(bool on) { SetBit(11, on); }
    // Bits 0 to 6 from n's low 7 bits; bits 7 to 15 stay.
    void SetIntegrityCounter(unsigned short n);
};
