#pragma once
// Helpers shared by the record classes that convert structured job data
// (bevels, shelves, drills, lens types): safe reads of field values.

#include "dcs/protocol/NDcsRecord.h"

#include <string>

namespace NDcsCustom {

// The value's integer (GetInt); false when the value does not hold an int or
// the number does not fit (the caller then treats it as a code without row).
bool ReadCode(const NDcsRecord& record, unsigned index, int& code);
// The value's decimal (GetFloat); false when missing or beyond the range of double.
bool ReadDecimal(const NDcsRecord& record, unsigned index, double& value);
// The record's source line, or its rendered text when it has none (a copy).
std::string LineOf(const NDcsRecord& record);
// Degrees written as whole hundredths, rounded to the nearest hundredth.
long long DegreesToHundredths(double degrees);

} // namespace NDcsCustom
