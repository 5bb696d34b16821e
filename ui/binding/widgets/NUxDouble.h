#pragma once
// A number entry over a real parameter (UxDataDouble), with its limits, unit,
// entry option and decimals; an empty label shows the parameter's name.

#include "nutils/param/NDoubleParam.h"
#include "ui/binding/widgets/NUxValueWidget.h"

#include "DataWidget_types.h"

class NUxDouble : public NUxValueWidget<UxDataDouble, NUtils::NDoubleParam> {
public:
    NUxDouble() = default;
    NUxDouble(NUtils::NDoubleParam* param, const std::string& prefix)
    {
        Bind(param, prefix);
    }
    NUxDouble(const NUxDouble& other) : NUxValueWidget()
    {
        Bind(other.mParam, other.mPrefix);
    }
    NUxDouble& operator=(const NUxDouble& other)
    {
        Rebind(other);
        return *this;
    }
    ~NUxDouble() override { Unbind(); }

    void Initialize(const std::string& baseAddress) override;

protected:
    void Refresh() override;
};
