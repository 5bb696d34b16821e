/*
 * Checks a text read from a setup file against the kind and range of the parameter it is meant
 * for, then sets it, brings it to a limit or refuses it. Apply picks the checks by the parameter's
 * run-time type and ends in one of three ways: the plain set at its end, Clamp or Refuse. Clamp
 * and Refuse both log a warning that names the file and the parameter. Apart from this, a name per
 * thread tells which file is being read; FileScope sets and restores it, and Apply does not
 * consult it but takes the file as an argument.
 */
#include "nutils/setup/NSetupValue.h"

#include "nutils/geometry/NAngle.h"
#include "nutils/param/NAngleParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NListParam.h"
#include "nutils/text/NShownText.h"
#include "nutils/thread/NLog.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// One name for each thread, so threads reading different files at the same time do not see each
// other's.
thread_local std::string tFile;

const NLogSource& SetupLog()
{
    // Built on the first call, so the log source exists whenever a value is first refused or
    // clamped.
    static const NLogSource source("NSetupValue");
    return source;
}

// An integer written as one whose value lies beyond the int range: the
// direction it lies in (-1 below, 1 above), 0 for any other text.
int BeyondInt(const std::string& text)
{
    // Blanks around the number are allowed, but after the digits nothing else may follow: "
    // -99999999999 " gives -1, while "12abc" and "1.5" give 0.
    std::size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string::npos)
        return 0;
    int sign = 1;
    if (text[at] == '+' || text[at] == '-')
        sign = text[at++] == '-' ? -1 : 1;
    const std::size_t digits = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
        ++at;
    if (at == digits || text.find_first_not_of(" \t\r\n", at) != std::string::npos)
        return 0;
    // Only digits are left here, so a failed ReadInt means that the number is too large for an
    // int. One that fits gives 0.
    return NUtils::NParam::ReadInt(text) ? 0 : sign;
}

// A value brought to the nearer limit of a parameter that says so.
bool Clamp(NUtils::NParam& param, const std::string& text, const std::string& limit, const std::string& file)
{
    // The text comes from a file, so it goes through ShownText before it reaches the log.
    NLog::Log(&SetupLog(), NLog::LOG_SYS, NLog::LEVEL_WRN, "Setup file %s: %s \"%s\" is outside its range; set to %s.",
              file.empty() ? "(unnamed)" : file.c_str(), param.GetName().c_str(), NUtils::ShownText(text).c_str(),
              limit.c_str());
    // Unlike Refuse, this counts as success: the parameter has taken a value from the file's text,
    // if not the one written.
    param.SetValueAsString(limit, false, nullptr, true);
    return true;
}

std::string Exact(double value)
{
    // 17 significant digits bring a double back unchanged when it is read again, so a limit set
    // through its text is exactly the limit and not a rounded neighbour of it.
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

bool Refuse(NUtils::NParam& param, const std::string& text, const std::string& why, const std::string& file)
{
    NLog::Log(&SetupLog(), NLog::LOG_SYS, NLog::LEVEL_WRN,
              "Setup file %s: %s \"%s\" refused, %s; kept %s.", file.empty() ? "(unnamed)" : file.c_str(),
              param.GetName().c_str(), NUtils::ShownText(text).c_str(), why.c_str(), param.ToString().c_str());
    // The file is written again with the value kept.
    param.SetValueChanged(true);
    // Handed on by Apply as its own result, so each refusal there is a single return.
    return false;
}

} // namespace

namespace NSetupValue {

bool Apply(NUtils::NParam& param, const std::string& text, const std::string& file)
{
    // The file holds degrees, while the range check below is made in radians. The range is put
    // into words first because both refusals quote it.
    if (auto* angle = dynamic_cast<NUtils::NAngleParam*>(&param)) {
        const std::optional<double> degrees = NUtils::NParam::ReadReal(text);
        const std::string range = NUtils::ShownNumber(angle->GetMinAngle().GetDegrees()) + " to " +
                                  NUtils::ShownNumber(angle->GetMaxAngle().GetDegrees()) + " degrees";
        // Infinities and NaN stop here even for a parameter that clamps, so only finite numbers
        // are compared with the limits.
        if (!degrees || !std::isfinite(*degrees))
            return Refuse(param, text, "not a finite number (range " + range + ")", file);
        const double radians = NAngle(*degrees, NAngle::DEGREES).GetRadians();
        // The value already held passes even outside the range. With a range of 0 to 90 degrees,
        // "120" becomes about 2.094 against a maximum of about 1.571, so it is clamped to 90 or
        // refused.
        if (!(angle->GetMin() <= radians && radians <= angle->GetMax()) && radians != angle->GetRawValue()) {
            if (param.IsClampedOnRead()) {
                const NAngle limit = radians < angle->GetMin() ? angle->GetMinAngle() : angle->GetMaxAngle();
                return Clamp(param, text, Exact(limit.GetDegrees()), file);
            }
            return Refuse(param, text, "outside its range, " + range, file);
        }
    } else if (auto* real = dynamic_cast<NUtils::NDoubleParam*>(&param)) {
        const std::optional<double> value = NUtils::NParam::ReadReal(text);
        const std::string range = NUtils::ShownNumber(real->GetMin()) + " to " + NUtils::ShownNumber(real->GetMax());
        if (!value || !std::isfinite(*value))
            return Refuse(param, text, "not a finite number (range " + range + ")", file);
        // A value the parameter holds already (a default outside the range
        // that marks a setting as unset) is no change.
        if (!(real->GetMin() <= *value && *value <= real->GetMax()) && *value != real->GetRawValue()) {
            // Clamping comes after the finite check, so "inf" is refused and does not become the
            // maximum.
            if (param.IsClampedOnRead())
                return Clamp(param, text, Exact(*value < real->GetMin() ? real->GetMin() : real->GetMax()), file);
            return Refuse(param, text, "outside its range, " + range, file);
        }
    } else if (auto* whole = dynamic_cast<NUtils::NIntParam*>(&param)) {
        // The parameter's own reader is used here, not the general ReadInt, so the texts that
        // count as a number are its choice.
        const std::optional<int> value = whole->ReadValue(text);
        const std::string range = std::to_string(whole->GetMinRange()) + " to " + std::to_string(whole->GetMaxRange());
        const int low = whole->GetMinRange();
        const int high = whole->GetMaxRange();
        if (!value) {
            // No value was read, but a whole number too large for an int still shows which limit
            // is nearer. With a range of 0 to 9999, "3000000000" is set to 9999 and "-3000000000"
            // to 0, while "abc" is refused.
            if (param.IsClampedOnRead() && BeyondInt(text) != 0)
                return Clamp(param, text, std::to_string(BeyondInt(text) < 0 ? low : high), file);
            return Refuse(param, text, "not a whole number within its range, " + range, file);
        }
        if (!(low <= *value && *value <= high) && *value != whole->GetRawValue()) {
            if (param.IsClampedOnRead())
                return Clamp(param, text, std::to_string(*value < low ? low : high), file);
            return Refuse(param, text, "outside its range, " + range, file);
        }
    } else if (auto* list = dynamic_cast<NUtils::NListParam*>(&param)) {
        const std::optional<int> id = NUtils::NParam::ReadInt(text);
        if (!id)
            return Refuse(param, text, "not an item id", file);
        // A list without items has nothing to compare with, so any integer is taken as its id.
        if (list->GetItemCount() > 0) {
            bool known = false;
            // Compares ids, not positions: the id in the file need not be the item's index. The
            // search stops at the first match.
            for (unsigned i = 0; i < list->GetItemCount() && !known; ++i)
                known = list->GetListItem(static_cast<int>(i))->GetId() == *id;
            if (!known)
                return Refuse(param, text, "no item of the list has that id", file);
        }
    }
    // Reached by values that passed their checks and by parameters of other types, which are not
    // checked here. The parameter gets the text itself, not the number parsed above.
    param.SetValueAsString(text, false, nullptr, true);
    return true;
}

// The old name is saved before the new one replaces it, so scopes nest: when an inner scope ends,
// CurrentFile gives the outer file again. Scopes must end in reverse order, on the thread that
// made them.
FileScope::FileScope(const std::string& file) : mPrevious(tFile) { tFile = file; }

FileScope::~FileScope() { tFile = mPrevious; }

// Returns a copy, which stays valid after the scope has ended.
std::string CurrentFile() { return tFile; }

} // namespace NSetupValue
