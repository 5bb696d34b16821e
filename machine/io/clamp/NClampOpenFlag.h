#pragma once
// What the lens clamp needs of the Z axis: a flag that tells the axis whether
// the clamp is open, so that the simulated axis can refuse moves that would
// take the open clamp into the ceiling.

class NClampOpenFlag {
public:
    virtual ~NClampOpenFlag() = default;
    virtual void SetClampOpen(bool open) = 0;
};
