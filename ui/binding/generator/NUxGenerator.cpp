/*
 * Builds binding widgets from parameters and keeps the heap originals in one registry per class.
 * The single-kind Convert operations go through Keep, which registers the original and hands out a
 * copy; ConvertParamToWidget picks one of them by type code and wraps the record in a UxWidget,
 * and the group conversion repeats that for a whole list. Combo widgets take their own path into a
 * registry private to this file, and the cycle control is handed to the caller without being kept.
 * The registries own their widgets until Clear deletes them, and every change to them here happens
 * under one lock.
 */
#include "ui/binding/generator/NUxGenerator.h"

#include "nutils/param/NUIParam.h"
#include "ui/binding/cycle/NUxCycleControl.h"
#include "ui/binding/widgets/NUxAngle.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxComboEntryList.h"
#include "ui/binding/widgets/NUxCommand.h"
#include "ui/binding/widgets/NUxDouble.h"
#include "ui/binding/widgets/NUxImage.h"
#include "ui/binding/widgets/NUxInteger.h"
#include "ui/binding/widgets/NUxList.h"
#include "ui/binding/widgets/NUxString.h"

#include <cstdio>
#include <memory>
#include <mutex>

std::vector<NUxAngle*> gCreatedAngles;
std::vector<NUxBool*> gCreatedBools;
std::vector<NUxDouble*> gCreatedDoubles;
std::vector<NUxImage*> gCreatedImages;
std::vector<NUxInteger*> gCreatedInts;
std::vector<NUxList*> gCreatedLists;
std::vector<NUxString*> gCreatedStrings;
std::vector<NUxCommand*> gCreatedCommands;
std::vector<NUxCycleControl*> gCreatedControls;

namespace {

// Pages build their content on more than one thread: the registries are
// changed under this lock.
std::recursive_mutex& RegistryMutex()
{
    // Built on first use, which the language makes safe when several threads arrive together.
    // Being recursive, it may be taken again by a thread that already holds it.
    static std::recursive_mutex mutex;
    return mutex;
}

// The combo widgets the generator made: kept so that they stay bound (and
// are released by Clear like the others).
std::vector<NUxComboEntryList*> gCreatedCombos;

// Creates the widget, keeps it and returns a copy of it.
template <class Widget, class... Args>
Widget Keep(std::vector<Widget*>& registry, Args&&... args)
{
    // Constructed before the lock is taken, so a widget's own set-up does not hold up other
    // threads. Until release() the pointer still owns it, so a failing push_back deletes the
    // widget and leaves no entry behind.
    auto widget = std::make_unique<Widget>(std::forward<Args>(args)...);
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    registry.push_back(widget.get());
    // The copy is made before the lock is given up, so a Clear on another thread cannot delete the
    // original while it is being copied.
    return Widget(*widget.release());
}

template <class Widget>
void Empty(std::vector<Widget*>& registry)
{
    while (!registry.empty()) {
        delete registry.back();
        registry.pop_back();
    }
}

} // namespace

NUxAngle NUxGenerator::ConvertAngle(NUtils::NAngleParam* param, const std::string& prefix)
{
    return Keep(gCreatedAngles, param, prefix);
}

NUxInteger NUxGenerator::ConvertInteger(NUtils::NIntParam* param, const std::string& prefix)
{
    return Keep(gCreatedInts, param, prefix);
}

NUxDouble NUxGenerator::ConvertDouble(NUtils::NDoubleParam* param, const std::string& prefix)
{
    return Keep(gCreatedDoubles, param, prefix);
}

NUxBool NUxGenerator::ConvertBool(NUtils::NBoolParam* param, const std::string& prefix)
{
    return Keep(gCreatedBools, param, prefix);
}

NUxString NUxGenerator::ConvertString(NUtils::NStringParam* param, const std::string& prefix)
{
    return Keep(gCreatedStrings, param, prefix);
}

NUxImage NUxGenerator::ConvertImage(NUtils::NStringParam* param, const std::string& prefix)
{
    return Keep(gCreatedImages, param, prefix);
}

NUxList NUxGenerator::ConvertList(NUtils::NListParam* param, const std::string& prefix)
{
    return Keep(gCreatedLists, param, prefix);
}

NUxCommand NUxGenerator::ConvertCommand(NUtils::NUIButtonParam* button, const std::string& prefix, NUxString* text)
{
    // The cast gives Keep the pointer type to forward, since a template cannot convert it later on
    // its own. A null text stays null, which is how ConvertParamToWidget calls this.
    return Keep(gCreatedCommands, button, prefix, static_cast<UxDataString*>(text));
}

NUxCycleControl NUxGenerator::ConvertCycleControl(CycleControlParams* params, NCycleStatus* status,
                                                  const std::string& prefix, const std::string& commandAddress)
{
    std::printf("Convert CycleControl\n");
    std::fflush(stdout);
    // Not registered, so Clear never touches it: the caller owns the returned control and has to
    // keep it for as long as it is to stay bound. The last argument selects the full form, not the
    // message form.
    NUxCycleControl control(params, status, prefix, commandAddress, false);
    return control;
}

UxWidget NUxGenerator::ConvertParamToWidget(NUtils::NParam* param, const std::string& prefix)
{
    using namespace NUtils;
    UxWidget widget;
    if (param == nullptr)
        return widget;
    // The type code says which kind the parameter is; the cast checks it, so
    // a parameter whose code does not match its class gives no widget.
    switch (param->GetType()) {
    case 0:
    case 6:
        // The copy returned by the conversion lives only to the end of this statement. The record
        // stays in the widget, and the registered original keeps the binding.
        if (auto* p = dynamic_cast<NBoolParam*>(param))
            widget.__set_boolWidget(ConvertBool(p, prefix).GetRecord());
        break;
    case 1:
    case 7:
        if (auto* p = dynamic_cast<NIntParam*>(param))
            widget.__set_intWidget(ConvertInteger(p, prefix).GetRecord());
        break;
    case 2:
    case 8:
        if (auto* p = dynamic_cast<NDoubleParam*>(param))
            widget.__set_doubleWidget(ConvertDouble(p, prefix).GetRecord());
        break;
    case 3:
    case 9:
        if (auto* p = dynamic_cast<NStringParam*>(param))
            widget.__set_stringWidget(ConvertString(p, prefix).GetRecord());
        break;
    case 4:
    case 10:
        if (auto* p = dynamic_cast<NListParam*>(param))
            widget.__set_selectionWidget(ConvertList(p, prefix).GetRecord());
        break;
    case 5:
    case 11:
        if (auto* p = dynamic_cast<NAngleParam*>(param))
            widget.__set_doubleWidget(ConvertAngle(p, prefix).GetRecord());
        break;
    case 12:
        if (auto* p = dynamic_cast<NUIButtonParam*>(param))
            widget.__set_actionWidget(ConvertCommand(p, prefix, nullptr).GetRecord());
        break;
    default:
        break;
    }
    return widget;
}

UxWidgetGroup NUxGenerator::ConvertListToWidgetGroup(const std::vector<NUtils::NParam*>& params,
                                                     const std::string& prefix)
{
    UxWidgetGroup group;
    std::vector<UxWidget> widgets;
    widgets.reserve(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        UxWidget widget = ConvertParamToWidget(params[i], prefix);
        // The index is the position in params, and nothing is skipped: for three parameters with a
        // null second one, the group holds indexes 0, 1 and 2, and widget 1 has no kind set. The
        // field is 16 bits wide, so positions up to 32767 fit.
        widget.__set_index(static_cast<int16_t>(i));
        widgets.push_back(std::move(widget));
    }
    group.__set_widgets(widgets);
    return group;
}

NUxComboEntryList NUxGenerator::ConvertParamsToComboEntryList(NUtils::NParam* value, NUtils::NListParam* list,
                                                              const std::string& prefix)
{
    using namespace NUtils;
    // Checked before GetType is called on the value. The widget returned here is bound to nothing
    // and is not registered.
    if (value == nullptr || list == nullptr)
        return NUxComboEntryList();
    // Stays empty unless a branch below matches both the code and the class, so one test after the
    // switch covers an unsupported kind as well as a failed cast.
    std::unique_ptr<NUxComboEntryList> combo;
    switch (value->GetType()) {
    case 1:
    case 7:
        if (auto* p = dynamic_cast<NIntParam*>(value))
            combo = std::make_unique<NUxComboEntryList>(p, list, prefix);
        break;
    case 2:
    case 8:
        if (auto* p = dynamic_cast<NDoubleParam*>(value))
            combo = std::make_unique<NUxComboEntryList>(p, list, prefix);
        break;
    case 3:
    case 9:
        if (auto* p = dynamic_cast<NStringParam*>(value))
            combo = std::make_unique<NUxComboEntryList>(p, list, prefix);
        break;
    // Bool, list, angle and button values end here. An angle therefore gets no bound combo,
    // although ConvertParamToWidget shows it through the double field.
    default:
        break;
    }
    if (!combo)
        return NUxComboEntryList();
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    // Same order as in Keep: register first, then release and copy while the lock is held, so that
    // the entry is owned at each step and cannot be cleared during the copy.
    gCreatedCombos.push_back(combo.get());
    return NUxComboEntryList(*combo.release());
}

UxWidget NUxGenerator::ConvertParamsToWidget(NUtils::NParam* value, NUtils::NListParam* list,
                                             const std::string& prefix)
{
    UxWidget widget;
    // Set in every case: a missing value or list still yields a widget with its combo field set,
    // holding the record of an unbound combo, whereas ConvertParamToWidget leaves all fields unset
    // for a null parameter.
    widget.__set_comboEntryWidget(ConvertParamsToComboEntryList(value, list, prefix).GetRecord());
    return widget;
}

UxWidget NUxGenerator::ConvertToComboEntryList(NUtils::NListParam* list, const std::string& prefix)
{
    auto combo = std::make_unique<NUxComboEntryList>(list, prefix);
    UxWidget widget;
    // Taken straight from the widget that is kept, so no second binding is made here. It has to be
    // read before release() below empties the pointer.
    widget.__set_comboEntryWidget(combo->GetRecord());
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    gCreatedCombos.push_back(combo.release());
    return widget;
}

void NUxGenerator::Clear()
{
    // Held across all the registries, so no other thread can add a widget halfway through. Copies
    // already handed out are separate objects and are not deleted; a conversion made afterwards
    // starts filling the registries again.
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    Empty(gCreatedAngles);
    Empty(gCreatedBools);
    Empty(gCreatedDoubles);
    Empty(gCreatedImages);
    Empty(gCreatedInts);
    Empty(gCreatedLists);
    Empty(gCreatedStrings);
    Empty(gCreatedCommands);
    Empty(gCreatedControls);
    Empty(gCreatedCombos);
}
