#pragma once
// What every widget shares.
//
// A widget is an HMI record (what the HMI server draws, published with its
// page) and an observer of what it shows. Each field that can change after
// publication carries its own value address: the widget's base address
// (prefix + "_" + parameter name + "_") followed by the property name. A
// change republishes only the fields whose values changed; the HMI writes
// back only to "Value" addresses (the parameter's value), never to limits,
// defaults or the decoration.

#include "nutils/param/NObservable.h"

#include "BaseTypes_types.h"

#include <cstddef>
#include <functional>
#include <string>

class NHmiCycleLink;
namespace NUtils {
class NParam;
}

// The four ways a widget changes a field of its record: an equal value (or no
// field) changes nothing; a new value is set, and sent to the HMI when the
// field has an address. Doubles compare exactly, so a NaN is sent every time.
class NUxFields {
public:
    static void CreateUpdateIfNeeded(UxBool* field, bool value);
    static void CreateUpdateIfNeeded(UxInteger* field, int value);
    static void CreateUpdateIfNeeded(UxDouble* field, double value);
    static void CreateUpdateIfNeeded(UxString* field, const std::string& value);

    // Sends the field's value as it is.
    static void Republish(const UxBool& field);
    static void Republish(const UxInteger& field);
    static void Republish(const UxDouble& field);
    static void Republish(const UxString& field);
};

// Lets a widget follow the current user level without changing how it
// observes its own parameter (an observer has one type for all it observes:
// the widget hears its parameter's decoration changes as an HMI observer,
// and this watch hears the user level as a plain one).
class NUxUserLevelWatch : public NUtils::NObserver {
public:
    explicit NUxUserLevelWatch(NUtils::NObserver* owner) : mOwner(owner) {}
    ~NUxUserLevelWatch() override { Leave(); }
    NUxUserLevelWatch(const NUxUserLevelWatch&) = delete;
    NUxUserLevelWatch& operator=(const NUxUserLevelWatch&) = delete;

    // Joins the current user-level parameter.
    void Watch();
    void Leave();
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

private:
    NUtils::NObserver* mOwner;
    NUtils::NObservable* mLevel = nullptr;
};

namespace NUxBinding {

// prefix + "_" + name + "_"
std::string BaseAddress(const std::string& prefix, const std::string& name);

// A fresh field holding the value, with the address (none when empty).
template <class Field, class Value>
Field Make(const Value& value, const std::string& address = std::string())
{
    Field field;
    field.__set_value(value);
    if (!address.empty())
        field.__set_value_URI(address);
    return field;
}

// Registers the HMI's writes to the address as values of the parameter
// (its own text rule), for the owner; the guard's decoration and required
// user level decide whether a write is applied; refused sends the field back.
// A refused write is also told to the operator (see ReportRefusalsTo).
void WatchValue(const std::string& address, NUtils::NParam* param, const void* owner, NUtils::NParam* guard,
                std::function<void()> refused);
// Withdraws the owner's registrations.
void Unwatch(const void* owner);

// The longest text the HMI may write to any setting, in bytes.
constexpr std::size_t kMaxTextLength = 1024;

// The HMI's write of a value as text. A value the parameter could not hold
// is refused and the parameter keeps its value: first, whatever the kind, a
// text longer than kMaxTextLength; then a real number or an angle whose
// whole text is no finite decimal number (NParam::ReadReal), an integer
// that is no whole number within the int range, any number outside the
// parameter's own range, a yes/no that is none of the words its parameter
// reads ("1", "true", "yes", "oui", "ja" and "0", "false", "no", "non",
// "nein"), a list choice that is no id of one of the list's items, and a
// text that is none of its parameter's choices (NStringParam::GetChoices),
// no serial device where it names one, or no host address (IsHostAddress)
// where it names a host. A refusal is logged, told to the operator and
// raised (std::invalid_argument). A value taken is saved at once when a
// registered setup file holds its parameter (NSetupSystem::SaveFileOf): one
// that cannot be saved (a full disk) is set back to what the file keeps and
// refused alike, the operator told why (the folder and the cause).
void SetCheckedValue(NUtils::NParam* param, const std::string& text);

// An IPv4 address in dotted decimal (four numbers 0 to 255, no leading
// zeros) or a host name (dot-separated labels of 1 to 63 letters, digits and
// hyphens, no hyphen first or last, 253 characters at most, the last label
// not all digits).
bool IsHostAddress(const std::string& text);

// Where refused HMI writes are told to the operator: the link's page error
// report, for the page the link shows, with a text that names the setting,
// what was refused and why (for numbers, the range). With no link a refusal
// is only logged. Every other save that fails (NSafeFile: the autosave, job
// and probe files, counters) is told there too, with the file and the cause,
// once a minute per file at most. Reporting runs under a lock that StopReportingTo takes, so
// a link that withdraws itself before it goes is never called afterwards.
void ReportRefusalsTo(NHmiCycleLink* link);
// Withdraws the link if it is the one refusals are told to.
void StopReportingTo(NHmiCycleLink* link);

// The label of the double and angle widgets: the UI label, or the name when
// the label is empty or "(none)".
std::string LabelOrName(const std::string& uiLabel, const std::string& name);

} // namespace NUxBinding
