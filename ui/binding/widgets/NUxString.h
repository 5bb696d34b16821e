#pragma once
// A text entry over a text parameter (UxDataString).
//
// Write-only (a password): the typed text is never put in the record nor sent
// back to the HMI; only an emptied parameter is sent, as the empty text, so
// that the HMI clears its field.

#include "nutils/param/NStringParam.h"
#include "ui/binding/widgets/NUxValueWidget.h"

#include "DataWidget_types.h"

class NUxString : public NUxValueWidget<UxDataString, NUtils::NStringParam> {
public:
    NUxString() = default;
    NUxString(NUtils::NStringParam* param, const std::string& prefix, bool writeOnly = false)
    {
        mWriteOnly = writeOnly;
        Bind(param, prefix);
    }
    NUxString(const NUxString& other) : NUxValueWidget()
    {
        mWriteOnly = other.mWriteOnly;
        Bind(other.mParam, other.mPrefix);
    }
    NUxString& operator=(const NUxString& other)
    {
        if (&other != this) {
            mWriteOnly = other.mWriteOnly;
            Rebind(other);
        }
        return *this;
    }
    ~NUxString() override { Unbind(); }

    void Initialize(const std::string& baseAddress) override;

protected:
    void Refresh() override;
    // The value shown: nothing for a write-only entry.
    std::string Shown() const;
    bool mWriteOnly = false;
};
