/*
 * Carries one cycle's settings from the code that fills them in to the code that reads them back.
 * Setters write only their own field or pair, so calls may come in any order and the last value
 * stands. A new object starts from the initialisers at the end of the class: zero or false, but
 * for trigger axis 1, side 'R' and shelving before finishing switched on. Nothing records whether
 * a setting was ever stored, so a reader cannot tell a default from the same value set on purpose.
 */
#pragma once
// The settings that hold for one lens's cycle: probe speeds and order, the
// initial probe's trigger axis, blank and groove dimensions, the side, size
// adjustments of the traced outline and the switches that change which phases
// the planner creates and in which order. A plain record: setters store
// without checking, getters return.

#include <cstdint>

class NCycleParams {
public:
    NCycleParams() = default;
    // Virtual so that a derived record can be deleted through a pointer to this class. Declaring
    // it also means there is no implicit move: moving a record copies its fields.
    virtual ~NCycleParams() = default;

    // Both speeds are kept as float and widened to double when read, so a decimal comes back
    // slightly changed: 0.1 returns as about 0.1000000015. Compare a speed read back with a float
    // or within a tolerance, not with a double literal.
    void SetInitialProbeSpeed(float speed) { mInitialProbeSpeed = speed; }
    double GetInitialProbeSpeed() const { return mInitialProbeSpeed; }
    void SetProbeSpeed(float speed) { mProbeSpeed = speed; }
    double GetProbeSpeed() const { return mProbeSpeed; }
    void SetCycleOrder(int32_t order) { mCycleOrder = order; }
    int32_t GetCycleOrder() const { return mCycleOrder; }
    // 0: initial probing when needed and probing after roughing; 1: probing
    // before roughing; 2: before roughing and, when roughing runs, after it.
    void SetProbeOrder(int32_t order) { mProbeOrder = order; }
    int32_t GetProbeOrder() const { return mProbeOrder; }
    void SetOperationMode(int32_t mode) { mOperationMode = mode; }
    int32_t GetOperationMode() const { return mOperationMode; }
    void SetProbeBlankOffset(bool probe) { mProbeBlankOffset = probe; }
    bool GetProbeBlankOffset() const { return mProbeBlankOffset; }
    void SetProbeBlankSize(bool probe) { mProbeBlankSize = probe; }
    bool GetProbeBlankSize() const { return mProbeBlankSize; }
    void SetInitialProbeTriggerAxis(int32_t axis) { mInitialProbeTriggerAxis = axis; }
    int32_t GetInitialProbeTriggerAxis() const { return mInitialProbeTriggerAxis; }
    void SetSimulatedProbing(bool simulated) { mSimulatedProbing = simulated; }
    bool GetSimulatedProbing() const { return mSimulatedProbing; }
    // Replaces both adjustments together. They share a type, so swapped arguments still compile:
    // the edge comes first, then the shelf.
    void SetTraceSizeAdjustments(double edge, double shelf)
    {
        mEdgeSizeAdjustment = edge;
        mShelfSizeAdjustment = shelf;
    }
    double GetEdgeSizeAdjustment() const { return mEdgeSizeAdjustment; }
    double GetShelfSizeAdjustment() const { return mShelfSizeAdjustment; }
    void SetBlockDimensions(double width, double height)
    {
        mBlockWidth = width;
        mBlockHeight = height;
    }
    double GetBlockWidth() const { return mBlockWidth; }
    double GetBlockHeight() const { return mBlockHeight; }
    void SetDontSafetyBevelSmallB(bool dont) { mDontSafetyBevelSmallB = dont; }
    bool GetDontSafetyBevelSmallB() const { return mDontSafetyBevelSmallB; }
    void SetGrooveWidth(double width) { mGrooveWidth = width; }
    double GetGrooveWidth() const { return mGrooveWidth; }
    void SetGrooveDepth(double depth) { mGrooveDepth = depth; }
    double GetGrooveDepth() const { return mGrooveDepth; }
    // The side character ('R' or 'L') as a number.
    void SetSide(int32_t side) { mSide = side; }
    int32_t GetSide() const { return mSide; }
    void SetCanInitialProbeInsideShape(bool can) { mCanInitialProbeInsideShape = can; }
    bool GetCanInitialProbeInsideShape() const { return mCanInitialProbeInsideShape; }
    void SetSBBeforePolish(bool before) { mSBBeforePolish = before; }
    bool GetSBBeforePolish() const { return mSBBeforePolish; }
    void SetShelveBeforeFinish(bool before) { mShelveBeforeFinish = before; }
    // Reads the field that SetShelveBeforeFinish stores; true unless it was switched off.
    bool GetCanShelveBeforeFinish() const { return mShelveBeforeFinish; }
    void SetCleanGroove(bool clean) { mCleanGroove = clean; }
    bool GetCanCleanGroove() const { return mCleanGroove; }
    void SetAvoidLensFlexNumPts(int32_t count) { mAvoidLensFlexNumPts = count; }
    int32_t GetAvoidLensFlexNumPts() const { return mAvoidLensFlexNumPts; }
    void SetAllowSlowdown(bool allow) { mAllowSlowdown = allow; }
    bool AllowSlowdown() const { return mAllowSlowdown; }

private:
    float mInitialProbeSpeed = 0.0f;
    float mProbeSpeed = 0.0f;
    int32_t mCycleOrder = 0;
    int32_t mProbeOrder = 0;
    int32_t mOperationMode = 0;
    bool mProbeBlankOffset = false;
    bool mProbeBlankSize = false;
    int32_t mInitialProbeTriggerAxis = 1;
    bool mSimulatedProbing = false;
    double mEdgeSizeAdjustment = 0.0;
    double mShelfSizeAdjustment = 0.0;
    double mBlockWidth = 0.0;
    double mBlockHeight = 0.0;
    bool mDontSafetyBevelSmallB = false;
    double mGrooveWidth = 0.0;
    double mGrooveDepth = 0.0;
    // A character literal held as its number (82 in ASCII); compare it with 'R' or 'L'.
    int32_t mSide = 'R';
    bool mCanInitialProbeInsideShape = false;
    bool mSBBeforePolish = false;
    bool mShelveBeforeFinish = true;
    bool mCleanGroove = false;
    int32_t mAvoidLensFlexNumPts = 0;
    bool mAllowSlowdown = false;
};
