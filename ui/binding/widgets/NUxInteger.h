#pragma once
// An integer entry over an integer parameter (UxDataInt), with its limits,
// unit and entry option.

#include "nutils/param/NIntParam.h"
#include "ui/binding/widgets/NUxValueWidget.h"

#include "DataWidget_types.h"

class NUxInteger : public NUxValueWidget<UxDataInt, NUtils::NIntParam> {
public:
    NUxInteger() = default;
    NUxInteger(NUtils::NIntParam* param, const std::string& prefix)
    {
        Bind(param, prefix);
    }
    NUxInteger(const NUxInteger& other) : NUxValueWidget()
    {
        Bind(other.mParam, other.mPrefix);
    }
    NUxInteger& operator=(const NUxInteger& other)
    {
        Rebind(other);
        return *this;
    }
    ~NUxInteger() override { Unbind(); }

    void Initialize(const std::string& baseAddress) override;

protected:
    void Refresh() override;
};
