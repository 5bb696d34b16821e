#pragma once
// One position-velocity-time point of one axis, as the drives take it: the
// axis position at the end of the segment, the velocity there and the
// segment's duration in milliseconds, with the two rotation offsets the X
// axis carries.

#include <cstdint>
#include <string>

class NPvt {
public:
    NPvt() = default;
    NPvt(double position, double velocity, int32_t time, double xRotationOffset, double zRotationOffset);
    explicit NPvt(const NPvt* other) : NPvt(*other) {}
    // One line of a PVT text file: position, velocity (decimal numbers) and
    // time (whole milliseconds) separated by white space; anything after them
    // is ignored. A line that does not give all three as finite numbers
    // yields a zero point and a message on standard output.
    explicit NPvt(const std::string& line);
    NPvt(const NPvt&) = default;
    NPvt& operator=(const NPvt&) = default;
    virtual ~NPvt() = default;

    double GetPosition() const { return mPosition; }
    double GetVelocity() const { return mVelocity; }
    int32_t GetTime() const { return mTime; }
    double GetXRotationOffset() const { return mXRotationOffset; }
    double GetZRotationOffset() const { return mZRotationOffset; }
    void SetPosition(double position) { mPosition = position; }
    void SetVelocity(double velocity) { mVelocity = velocity; }
    void SetTime(int32_t time) { mTime = time; }

private:
    double mPosition = 0.0;
    double mVelocity = 0.0;
    int32_t mTime = 0;
    double mXRotationOffset = 0.0;
    double mZRotationOffset = 0.0;
};
