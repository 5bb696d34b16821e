#pragma once
// A switch over a boolean parameter (UxDataBool).

#include "nutils/param/NBoolParam.h"
#include "ui/binding/widgets/NUxValueWidget.h"

#include "DataWidget_types.h"

class NUxBool : public NUxValueWidget<UxDataBool, NUtils::NBoolParam> {
public:
    NUxBool() = default;
    NUxBool(NUtils::NBoolParam* param, const std::string& prefix)
    {
        Bind(param, prefix);
    }
    NUxBool(const NUxBool& other) : NUxValueWidget()
    {
        Bind(other.mParam, other.mPrefix);
    }
    NUxBool& operator=(const NUxBool& other)
    {
        Rebind(other);
        return *this;
    }
    ~NUxBool() override { Unbind(); }

    void Initialize(const std::string& baseAddress) override;

protected:
    void Refresh() override;
};
