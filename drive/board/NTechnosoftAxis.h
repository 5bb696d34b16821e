#pragma once
// The axis of one drive board: power, positions, speed, moves, stop, limit
// and home switches, motion-complete and axis-on state, and the shift of a
// rotary axis's position value by whole turns. Positions are in load units
// (millimetres or degrees) and converted with the board's axis settings.
//
// Every operation selects the board's axis in the calling thread; a failure
// raises the operation's key with the lower error as its child.

#include "drive/access/NTechnosoftAxisTmlLib.h"

class NTechnosoftAxisSettings;
class NTechnosoftMemory;

class NTechnosoftAxis_Language : public NUtils::NWLanguageDefinition {
public:
    NTechnosoftAxis_Language() : NWLanguageDefinition("NTechnosoft", "NTechnosoftAxis") { LoadText(); }
    void DefineText() override;
};

class NTechnosoftAxis : public NUtils::NWLanguage, private NTechnosoftAxisTmlLib {
public:
    NTechnosoftAxis(NTechnosoftBoardSettings* settings, NTechnosoftMemory* memory);
    ~NTechnosoftAxis() override = default;

    void PrepareForAxisOn() const;
    void AxisOn() const;
    void AxisOff() const;
    bool IsAxisOn() const;
    bool IsMotionComplete() const;
    void SetActualPosition(double position) const;
    void SetTargetToActual() const;
    double GetActualPosition() const;
    double GetTargetPosition() const;
    double GetActualSpeed() const;
    // The fourth value is converted like the acceleration but not sent: the
    // drive's absolute move takes one acceleration.
    void MoveAbsolute(double position, double speed, double acceleration, double fourth) const;
    void MoveVelocity(double speed, double acceleration) const;
    bool IsOnLimitSwitch() const;
    bool IsOnHomeSwitch() const;
    void Stop() const;
    // Shifts the position value by whole turns to within half a turn of the
    // target, without moving (rotary axes in degrees).
    void Modulo(double target) const;

    const NTechnosoftAxisSettings& GetSettings() const;
    using NTechnosoftAxisTmlLib::GetBoardSettings;

private:
    // Runs one operation; any error becomes the operation's key with it as child.
    template <typename Body>
    auto Run(const char* operationKey, Body body) const;
    bool ReadInput(unsigned char input) const;
    static void CheckFinite(double value);

    NTechnosoftMemory* mMemory;
};
