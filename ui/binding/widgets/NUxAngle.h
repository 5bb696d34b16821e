#pragma once
// A number entry in degrees over an angle parameter (UxDataDouble); the HMI
// reads and writes degrees, the parameter keeps radians.

#include "nutils/param/NAngleParam.h"
#include "ui/binding/widgets/NUxValueWidget.h"

#include "DataWidget_types.h"

class NUxAngle : public NUxValueWidget<UxDataDouble, NUtils::NAngleParam> {
public:
    NUxAngle() = default;
    NUxAngle(NUtils::NAngleParam* param, const std::string& prefix)
    {
        Bind(param, prefix);
    }
    NUxAngle(const NUxAngle& other) : NUxValueWidget()
    {
        Bind(other.mParam, other.mPrefix);
    }
    NUxAngle& operator=(const NUxAngle& other)
    {
        Rebind(other);
        return *this;
    }
    ~NUxAngle() override { Unbind(); }

    void Initialize(const std::string& baseAddress) override;

protected:
    void Refresh() override;
};
