/*
 * Carries values both ways between HMI records and parameters. Outward, Update stores a changed
 * value in its field and publishes it on the field's address. Inward, WatchValue registers
 * SetCheckedValue with the broker; it checks the text against the parameter's type and limits,
 * applies it and saves it, and puts the old value back when the save fails. Refusals and failed
 * saves reach the operator through one shared link, which ReportRefusalsTo sets, StopReportingTo
 * clears and gReportMutex guards.
 */
#include "ui/binding/widgets/NUxBinding.h"

#include "machine/users/NUserManagement.h"
#include "nutils/param/NParam.h"
#include "ui/binding/broker/HmiToParamBroker.h"
#include "ui/binding/broker/ParamToHmiBroker.h"

#include "nutils/geometry/NAngle.h"
#include "nutils/file/NSerialPort.h"
#include "nutils/param/NAngleParam.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NListParam.h"
#include "nutils/param/NStringParam.h"
#include "nutils/param/NUIParam.h"
#include "nutils/file/NSafeFile.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/text/NShownText.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "ui/binding/widgets/NUxAccess.h"
#include "ui/pages/common/NHmiCycleLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// Built on first use, so it does not depend on the order in which static objects are set up.
NLogSource& WriteLog()
{
    static NLogSource source{"NUxBinding"};
    return source;
}

// The texts the operator reads when a write is refused.
class NUxBinding_Language : public NUtils::NWLanguageDefinition {
public:
    // LoadText is called in this constructor's body, where a virtual call already reaches this
    // class's DefineText; from the base constructor it would not.
    NUxBinding_Language() : NWLanguageDefinition("Kv4", "NUxBinding") { LoadText(); }
    void DefineText() override
    {
        // The names between percent signs must match those TellRefusal and TellSaveFailure set.
        SetText("SETTING_OUTSIDE_RANGE", "%SETTING% was not changed: %VALUE% is outside its range, %MIN% to %MAX%.");
        SetText("SETTING_NOT_A_NUMBER",
                "%SETTING% was not changed: \"%VALUE%\" is not a finite number. Its range is %MIN% to %MAX%.");
        SetText("SETTING_NOT_A_WHOLE_NUMBER",
                "%SETTING% was not changed: \"%VALUE%\" is not a whole number within its range, %MIN% to %MAX%.");
        SetText("SETTING_NOT_A_CHOICE", "%SETTING% was not changed: \"%VALUE%\" is none of its choices.");
        SetText("SETTING_NOT_YES_OR_NO", "%SETTING% was not changed: \"%VALUE%\" is neither yes nor no.");
        SetText("SETTING_NOT_A_SERIAL_DEVICE",
                "%SETTING% was not changed: \"%VALUE%\" is no serial device (a character device such as /dev/ttyS0).");
        // %MIN% carries the length of the written text here and %MAX% the limit, so a text of 1500
        // bytes reads as 1500 against 1024.
        SetText("SETTING_TOO_LONG",
                "%SETTING% was not changed: the text written (\"%VALUE%\") has %MIN% characters, more than the %MAX% "
                "a setting takes.");
        SetText("SETTING_NOT_A_HOST_ADDRESS",
                "%SETTING% was not changed: \"%VALUE%\" is neither an IPv4 address (such as 192.168.0.10) nor a host "
                "name.");
        SetText("SETTING_LOCKED",
                "%SETTING% was not changed: it is disabled now or needs a higher user level.");
        SetText("FILE_NOT_SAVED",
                "%VALUE% could not be saved: %REASON%. The file keeps what it held; it is written again at the next "
                "save.");
        SetText("SETTING_NOT_SAVED",
                "%SETTING% was not changed: \"%VALUE%\" could not be saved (%REASON%). It keeps its saved value.");
    }
};

// Guards gReportLink and stays held during the call into the link, so a link cannot be withdrawn
// while a report uses it.
std::mutex gReportMutex;
NHmiCycleLink* gReportLink = nullptr;

// The setting as the page names it: its label, or its name.
std::string RefusedSettingName(NUtils::NParam* param)
{
    const NUtils::NUIParam* ui = NUtils::NUIParam::FromParam(param);
    // An undecorated parameter passes an empty label, which LabelOrName turns into the name.
    return NUxBinding::LabelOrName(ui != nullptr ? ui->GetUILabel() : std::string(), param->GetName());
}

// A refusal: the keyed text with the setting, the written text and the
// range filled in, to the operator through the link, on the page it shows.
void TellRefusal(NUtils::NParam* param, const char* key, const std::string& text, const std::string& minimum = "",
                 const std::string& maximum = "", const std::string& reason = "")
{
    static const NUxBinding_Language table;
    NUtils::NWStringVar vars;
    vars.Set("SETTING", RefusedSettingName(param));
    vars.Set("VALUE", NUtils::ShownText(text));
    vars.Set("MIN", minimum);
    vars.Set("MAX", maximum);
    vars.Set("REASON", reason);
    const std::string message =
        vars.ReplaceVariables(NUtils::NWLanguage(table.GetClassID()).GetTranslatedText(key).Str());
    // Taken only once the message is ready, which keeps the translation outside the lock. Without
    // a link the message is dropped.
    std::lock_guard<std::mutex> lock(gReportMutex);
    if (gReportLink == nullptr)
        return;
    // A std::exception from the link ends here, so a caller still gets to throw its own refusal.
    try {
        gReportLink->ReportPageError(gReportLink->GetCurrentPage(), message);
    } catch (const std::exception& error) {
        std::cout << "HMI write refusal could not be shown: " << error.what() << std::endl;
    }
}

// A setting the HMI writes tells its own failed save (SETTING_NOT_SAVED).
thread_local bool gSavingAWrite = false;

// How often the same file's failed saves are told: the autosave tries again every few seconds.
constexpr auto kSaveFailureRepeat = std::chrono::minutes(1);

// A save that failed, told to the operator through the link on the page it
// shows: once a minute per file at most. Runs on the thread that saved,
// under its locks: it only queues the text.
void TellSaveFailure(const std::string& path, const std::string& why)
{
    // SetCheckedValue sets the flag around its own save and tells that failure itself; without
    // this test the operator would read two messages for one write. The flag is per thread, so an
    // autosave failing on another thread meanwhile is still told.
    if (gSavingAWrite)
        return;
    static std::mutex toldMutex;
    static std::map<std::string, std::chrono::steady_clock::time_point> told;
    // A steady clock, as a change of the system time would otherwise stretch or cut the pause.
    const auto now = std::chrono::steady_clock::now();
    {
        // Test and update share one lock, so two threads failing on the same file at once give one
        // message. After a message at 0 s, a failure at 40 s is dropped and one at 60 s is told. A
        // dropped failure does not move the stored time, so a lasting fault is repeated and not
        // silenced for good.
        std::lock_guard<std::mutex> lock(toldMutex);
        const auto last = told.find(path);
        if (last != told.end() && now - last->second < kSaveFailureRepeat)
            return;
        // Noted before the link is looked at, so a failure that finds no link starts the minute
        // too.
        told[path] = now;
    }
    static const NUxBinding_Language table;
    NUtils::NWStringVar vars;
    vars.Set("VALUE", path);
    vars.Set("REASON", why);
    const std::string message =
        vars.ReplaceVariables(NUtils::NWLanguage(table.GetClassID()).GetTranslatedText("FILE_NOT_SAVED").Str());
    std::lock_guard<std::mutex> lock(gReportMutex);
    if (gReportLink == nullptr)
        return;
    try {
        gReportLink->ReportPageError(gReportLink->GetCurrentPage(), message);
    } catch (const std::exception& error) {
        std::cout << "Failed save could not be shown: " << error.what() << std::endl;
    }
}

// Ends a failed check: the reason goes to the logs and the exception, the key picks the operator's
// text. The throw comes last, since nothing after it would run. As the function does not return,
// code behind a check may rely on it, as the reading of *read in SetCheckedValue does.
[[noreturn]] void Refuse(NUtils::NParam* param, const std::string& text, const std::string& why, const char* key,
                         const std::string& minimum, const std::string& maximum)
{
    std::cout << "HMI write refused: \"" << NUtils::ShownText(text) << "\" " << why << " for " << param->GetName()
              << std::endl;
    NLog::Log(&WriteLog(), NLog::LOG_MACHINE, NLog::LEVEL_WRN, "HMI write \"%s\" for %s refused: %s",
              NUtils::ShownText(text).c_str(), param->GetName().c_str(), why.c_str());
    TellRefusal(param, key, text, minimum, maximum);
    throw std::invalid_argument(why);
}

std::string RangeText(const std::string& minimum, const std::string& maximum)
{
    return "outside " + minimum + " to " + maximum;
}

// The words a yes/no setting takes: those its parameter reads as yes, and
// their opposites.
bool IsYesOrNo(const std::string& text)
{
    // Only the opposites are listed; the yes words are asked of the parameter class, so the two
    // cannot drift apart. The comparison is exact, so "No" does not match "no".
    static const char* const kNo[] = {"0", "false", "no", "non", "nein"};
    if (NUtils::NBoolParam::IsTrueText(text))
        return true;
    for (const char* word : kNo)
        if (text == word)
            return true;
    return false;
}

// The HMI writes an item's id, not its position, so the items are searched: with ids 10 and 20, 20
// is found and 1 is not.
bool HasItem(const NUtils::NListParam& list, int id)
{
    for (unsigned i = 0; i < list.GetItemCount(); ++i)
        if (list.GetListItem(static_cast<int>(i))->GetId() == id)
            return true;
    return false;
}

} // namespace

namespace NUxBinding {

// Tries the text as an IPv4 address, then walks the labels between the dots; it looks no name up.
// "cell-1.lab" ends in a label with letters and is taken. "10.1.1" is no full address, ends in the
// all-digit label "1" and is refused.
bool IsHostAddress(const std::string& text)
{
    constexpr std::size_t kMaxName = 253;
    constexpr std::size_t kMaxLabel = 63;
    if (text.empty() || text.size() > kMaxName)
        return false;
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) == 1)
        return true;
    std::size_t start = 0;
    bool lastAllDigits = false;
    // Each pass takes the label from start to the next dot or the end. A leading, doubled or
    // trailing dot gives an empty label, so "host." is refused in its second pass.
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::size_t end = dot == std::string::npos ? text.size() : dot;
        const std::string_view label(text.data() + start, end - start);
        // Emptiness is tested first, as front and back may not be called on an empty view.
        if (label.empty() || label.size() > kMaxLabel || label.front() == '-' || label.back() == '-')
            return false;
        // Set anew for each label, so after the loop it speaks for the last one alone: "4.lab"
        // passes, "lab.4" does not.
        lastAllDigits = true;
        for (char c : label) {
            // Plain character ranges do not depend on the locale, and the bytes of accented
            // letters fall outside them.
            const bool digit = c >= '0' && c <= '9';
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!digit && !letter && c != '-')
                return false;
            lastAllDigits = lastAllDigits && digit;
        }
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // All-digit last label: a mistyped address such as 999.999.1.1 or 10.1.1.
    return !lastAllDigits;
}

// Works in three steps: check the text, set it, save it. The checks come before the parameter is
// touched, so Refuse has nothing to undo; only a failed save has to restore the old value. The
// parameter must not be null.
void SetCheckedValue(NUtils::NParam* param, const std::string& text)
{
    // Before anything else is done with it: a text beyond the bound, whatever it was written to.
    if (text.size() > kMaxTextLength)
        Refuse(param, text, "is longer than " + std::to_string(kMaxTextLength) + " characters", "SETTING_TOO_LONG",
               std::to_string(text.size()), std::to_string(kMaxTextLength));
    switch (param->GetType()) {
    case NUtils::NParam::DOUBLE_PARAM:
    case NUtils::NParam::UI_DOUBLE_PARAM: {
        const std::optional<double> read = NUtils::NParam::ReadReal(text);
        // If the object is not of this class, number is null: the range test is skipped and the
        // limits in the message stay empty.
        const auto* number = dynamic_cast<const NUtils::NDoubleParam*>(param);
        const std::string minimum = number != nullptr ? NUtils::ShownNumber(number->GetMin()) : "";
        const std::string maximum = number != nullptr ? NUtils::ShownNumber(number->GetMax()) : "";
        if (!read)
            Refuse(param, text, "is no finite decimal number", "SETTING_NOT_A_NUMBER", minimum, maximum);
        const double value = *read;
        // Both limits belong to the range. Written as a negated test, it also refuses when a limit
        // is NaN, as comparisons with NaN are false.
        if (number != nullptr && !(number->GetMin() <= value && value <= number->GetMax()))
            Refuse(param, text, RangeText(minimum, maximum), "SETTING_OUTSIDE_RANGE", minimum, maximum);
        break;
    }
    case NUtils::NParam::ANGLE_PARAM:
    case NUtils::NParam::UI_ANGLE_PARAM: {
        const std::optional<double> degrees = NUtils::NParam::ReadReal(text);
        const auto* angle = dynamic_cast<const NUtils::NAngleParam*>(param);
        const std::string minimum = angle != nullptr ? NUtils::ShownNumber(angle->GetMinAngle().GetDegrees()) : "";
        const std::string maximum = angle != nullptr ? NUtils::ShownNumber(angle->GetMaxAngle().GetDegrees()) : "";
        if (!degrees)
            Refuse(param, text, "is no finite decimal number", "SETTING_NOT_A_NUMBER", minimum, maximum);
        // The text and the limits shown are in degrees, the comparison is in radians, the
        // parameter's unit: 90 becomes about 1.5708 before it is held against GetMin and GetMax.
        const double radians = NAngle(*degrees, NAngle::DEGREES).GetRadians();
        if (angle != nullptr && !(angle->GetMin() <= radians && radians <= angle->GetMax()))
            Refuse(param, text, RangeText(minimum, maximum), "SETTING_OUTSIDE_RANGE", minimum, maximum);
        break;
    }
    case NUtils::NParam::INT_PARAM:
    case NUtils::NParam::UI_INT_PARAM: {
        const auto* number = dynamic_cast<const NUtils::NIntParam*>(param);
        const std::string minimum = number != nullptr ? std::to_string(number->GetMinRange()) : "";
        const std::string maximum = number != nullptr ? std::to_string(number->GetMaxRange()) : "";
        // A field that takes decimals (a DCS field the lab may send as 20.00)
        // rounds them as it does from every other source.
        const std::optional<int> value = number != nullptr ? number->ReadValue(text) : NUtils::NParam::ReadInt(text);
        if (!value)
            Refuse(param, text, "is no whole number within the int range", "SETTING_NOT_A_WHOLE_NUMBER", minimum,
                   maximum);
        // Tested on the number as read, so after any rounding.
        if (number != nullptr && !(number->GetMinRange() <= *value && *value <= number->GetMaxRange()))
            Refuse(param, text, RangeText(minimum, maximum), "SETTING_OUTSIDE_RANGE", minimum, maximum);
        break;
    }
    case NUtils::NParam::BOOL_PARAM:
    case NUtils::NParam::UI_BOOL_PARAM:
        if (!IsYesOrNo(text))
            Refuse(param, text, "is neither yes nor no", "SETTING_NOT_YES_OR_NO", "", "");
        break;
    case NUtils::NParam::STRING_PARAM:
    case NUtils::NParam::UI_STRING_PARAM: {
        const auto* textParam = dynamic_cast<const NUtils::NStringParam*>(param);
        // Without the string class there are no choices or naming rules to ask, and the length
        // limit is the only one.
        if (textParam == nullptr)
            break;
        const std::vector<std::string>& choices = textParam->GetChoices();
        // An empty list means free text, not that nothing is allowed. The match is exact, upper
        // and lower case included.
        if (!choices.empty() && std::find(choices.begin(), choices.end(), text) == choices.end())
            Refuse(param, text, "is none of its choices", "SETTING_NOT_A_CHOICE", "", "");
        // The rules add up: a parameter with choices that also names a host must pass both. An
        // empty text is no host address and is refused here.
        if (textParam->NamesHost() && !IsHostAddress(text))
            Refuse(param, text, "is no IPv4 address or host name", "SETTING_NOT_A_HOST_ADDRESS", "", "");
        if (textParam->NamesSerialDevice()) {
            // The answer is the cause in words; an empty one means there is no problem.
            const std::string problem = NUtils::NSerialPort::SerialDeviceProblem(text);
            if (!problem.empty())
                Refuse(param, text, problem + ", no serial device", "SETTING_NOT_A_SERIAL_DEVICE", "", "");
        }
        break;
    }
    case NUtils::NParam::LIST_PARAM:
    case NUtils::NParam::UI_LIST_PARAM: {
        const auto* list = dynamic_cast<const NUtils::NListParam*>(param);
        const std::optional<int> id = NUtils::NParam::ReadInt(text);
        // The test for a missing id comes first, as *id may be read only when there is one.
        // Without the list class any whole number passes.
        if (!id || (list != nullptr && !HasItem(*list, *id)))
            Refuse(param, text, "is the id of none of its items", "SETTING_NOT_A_CHOICE", "", "");
        break;
    }
    // Other types have no rule here beyond the length limit.
    default:
        break;
    }
    // Both are read before the write, which may change them: the text to go back to, and whether
    // an earlier change was still waiting to be saved.
    const std::string kept = param->ToString();
    const bool keptUnsaved = param->HasValueChanged();
    NUtils::NParam::StaticSetValueAsString(param, text);
    // A write that leaves the text form as it was ends here and costs no disk access.
    if (param->ToString() == kept)
        return;
    // A setting is on the disk before the page shows it changed: one that
    // cannot be saved (a full disk) goes back to what its file keeps.
    std::string why;
    // The destructor clears the flag even when the save throws. Left set, it would silence
    // TellSaveFailure on this thread from then on.
    struct Saving {
        Saving() { gSavingAWrite = true; }
        ~Saving() { gSavingAWrite = false; }
    };
    std::optional<bool> saved;
    {
        const Saving saving;
        saved = NSetupSystem::SaveFileOf(param, &why);
    }
    // False is a failed save. No value means that no registered file holds the parameter; it
    // counts as done, so that such a parameter can still be changed.
    if (saved.value_or(true))
        return;
    // The value goes back first and the mark second, so whatever mark the setter leaves is
    // replaced by the earlier one. A change that was already waiting for a save keeps waiting.
    NUtils::NParam::StaticSetValueAsString(param, kept);
    param->SetValueChanged(keptUnsaved);
    std::cout << "HMI write not saved: \"" << NUtils::ShownText(text) << "\" for " << param->GetName() << ": " << why
              << std::endl;
    NLog::Log(&WriteLog(), NLog::LOG_MACHINE, NLog::LEVEL_ERR, "HMI write \"%s\" for %s not saved, value kept: %s",
              NUtils::ShownText(text).c_str(), param->GetName().c_str(), why.c_str());
    // Told with its own key and the cause; the throw below then gives the caller the same
    // exception type as a refused text.
    TellRefusal(param, "SETTING_NOT_SAVED", text, "", "", why);
    throw std::invalid_argument("not saved: " + why);
}

void ReportRefusalsTo(NHmiCycleLink* link)
{
    {
        // The link is stored before the listener is set, so a failure arriving at once already
        // finds it. The lock is released in between, as the listener takes the same mutex. A null
        // link removes the listener as well.
        std::lock_guard<std::mutex> lock(gReportMutex);
        gReportLink = link;
    }
    NUtils::NSafeFile::SetFailureListener(link != nullptr ? NUtils::NSafeFile::FailureListener(&TellSaveFailure)
                                                          : NUtils::NSafeFile::FailureListener());
}

void StopReportingTo(NHmiCycleLink* link)
{
    bool stopped = false;
    {
        std::lock_guard<std::mutex> lock(gReportMutex);
        // Only the current link can withdraw itself. If link A was replaced by link B, a late call
        // for A changes nothing, and B keeps both its reports and the listener.
        if (gReportLink == link) {
            gReportLink = nullptr;
            stopped = true;
        }
    }
    if (stopped)
        NUtils::NSafeFile::SetFailureListener({});
}

} // namespace NUxBinding

namespace {
template <class Field, class Value>
void Update(Field* field, const Value& value)
{
    // The record itself remembers the last value, so setting 2.5 twice publishes it once.
    if (field == nullptr || field->value == value)
        return;
    field->__set_value(value);
    // A field made without an address changes in the record alone.
    if (field->__isset.value_URI && !field->value_URI.empty())
        ParamToHmiBroker::GetInstance()->PublishEvent(field->value_URI, value);
}

// Makes no comparison, unlike Update: after a refused write the field still equals the parameter
// while the HMI may show the written text, and Update would send nothing.
template <class Field>
void Send(const Field& field)
{
    if (field.__isset.value_URI && !field.value_URI.empty())
        ParamToHmiBroker::GetInstance()->PublishEvent(field.value_URI, field.value);
}
} // namespace

void NUxFields::CreateUpdateIfNeeded(UxBool* field, bool value) { Update(field, value); }
void NUxFields::CreateUpdateIfNeeded(UxInteger* field, int value) { Update(field, value); }
void NUxFields::CreateUpdateIfNeeded(UxDouble* field, double value) { Update(field, value); }
void NUxFields::CreateUpdateIfNeeded(UxString* field, const std::string& value) { Update(field, value); }

void NUxFields::Republish(const UxBool& field) { Send(field); }
void NUxFields::Republish(const UxInteger& field) { Send(field); }
void NUxFields::Republish(const UxDouble& field) { Send(field); }
void NUxFields::Republish(const UxString& field) { Send(field); }

void NUxUserLevelWatch::Watch()
{
    NUtils::NObservable* level = NUserManagement::GetInstance()->GetUserLevel();
    // Makes repeated calls harmless: the same level is not joined twice, and a different one is
    // joined only after the old one is left.
    if (level == mLevel)
        return;
    Leave();
    mLevel = level;
    mLevel->AddObserver(this, NUtils::OBSERVER_NORMAL);
}

// The level must still exist here, as the stored pointer is used. Clearing it lets the destructor
// call this again after an explicit Leave.
void NUxUserLevelWatch::Leave()
{
    if (mLevel != nullptr)
        mLevel->RemoveObserver(this);
    mLevel = nullptr;
}

void NUxUserLevelWatch::UpdateObserver(NUtils::NObservable* source, void* argument)
{
    // The source is passed on unchanged, so the owner can tell a change of level from one of its
    // own parameter.
    mOwner->UpdateObserver(source, argument);
}

namespace NUxBinding {

std::string BaseAddress(const std::string& prefix, const std::string& name)
{
    return prefix + "_" + name + "_";
}

void WatchValue(const std::string& address, NUtils::NParam* param, const void* owner, NUtils::NParam* guard,
                std::function<void()> refused)
{
    // The broker calls back for both kinds of refusal; one the value caused
    // was told already, one the access caused is told here.
    auto onRefused = [param, guard, refused = std::move(refused)] {
        // Access is asked afresh at the time of the refusal; with no guard there is no access rule
        // to report. The written text stays empty, as SETTING_LOCKED does not show it.
        if (guard != nullptr && !NUxAccess::MayWrite(guard))
            TellRefusal(param, "SETTING_LOCKED", "");
        if (refused)
            refused();
    };
    HmiToParamBroker::GetInstance()->WatchForEvent(address, param, &SetCheckedValue, owner, guard,
                                                   std::move(onRefused));
}

void Unwatch(const void* owner)
{
    // Uses the broker only if one exists, so a widget that goes away when there is none has
    // nothing to withdraw.
    if (HmiToParamBroker* broker = HmiToParamBroker::ExistingInstance())
        broker->Unwatch(owner);
}

std::string LabelOrName(const std::string& uiLabel, const std::string& name)
{
    // The conditional binds last, so either test selects the name: "(none)" with "Feed" gives
    // "Feed".
    return uiLabel.empty() || uiLabel == "(none)" ? name : uiLabel;
}

} // namespace NUxBinding
