#pragma once
// The label of a DCS record: kept as given and in normalised form (trimmed,
// upper case); every comparison uses the normalised form.

#include "dcs/protocol/NDcsElement.h"

#include <string>

class NDcsLabel : public NDcsElement {
public:
    NDcsLabel() = default;
    explicit NDcsLabel(const std::string& text) { Set(text); }

    void Set(const std::string& text)
    {
        mRawLabel = text;
        mLabel = Ucase(Trim(text));
    }
    const std::string& Get() const { return mLabel; }
    const std::string& GetRaw() const { return mRawLabel; }
    // The normalised label equals the given text trimmed and upper-cased.
    bool Is(const std::string& text) const { return mLabel == Ucase(Trim(text)); }

private:
    std::string mRawLabel;
    std::string mLabel;
};
