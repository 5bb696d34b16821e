#pragma once
// The plain pieces the pages fill their structures with: fields holding a
// value (a flag may carry the address the HMI writes it back to), a widget
// appended to a group at a given index, and the icon of the command buttons.

#include "ui/binding/widgets/NUxBinding.h"

#include "BaseTypes_types.h"
#include "DataEntry_types.h"

#include <string>
#include <utility>

namespace NPageFields {

inline UxString Text(const std::string& value)
{
    return NUxBinding::Make<UxString>(value);
}

inline UxBool Flag(bool value, const std::string& address = {})
{
    return NUxBinding::Make<UxBool>(value, address);
}

inline void Append(UxWidgetGroup& group, UxWidget widget, int index)
{
    widget.__set_index(static_cast<int16_t>(index));
    group.widgets.push_back(std::move(widget));
}

inline const char* const kManualIcon = "file://icons/manual.svg";

} // namespace NPageFields
