/*
 * Turns a parameter into the HMI widget of its kind and keeps the binding behind it. Widget
 * chooses the binding class by the type code, Add stores the new binding, and a copy of its record
 * goes into the returned widget.
 */
#include "ui/pages/common/PageWidgets.h"

#include "nutils/param/NUIParam.h"
#include "ui/binding/widgets/NUxAngle.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxCommand.h"
#include "ui/binding/widgets/NUxDouble.h"
#include "ui/binding/widgets/NUxInteger.h"
#include "ui/binding/widgets/NUxList.h"
#include "ui/binding/widgets/NUxString.h"

#include <stdexcept>

using namespace NUtils;

namespace NPage {

UxWidget NWidgetSet::Widget(NParam* param, const std::string& prefix)
{
    if (param == nullptr)
        throw std::invalid_argument("a widget needs a parameter");
    UxWidget widget;
    // The casts below are unchecked, so a type code must be reported only by parameters of the
    // matching class.
    switch (param->GetType()) {
    case NParam::BOOL_PARAM:
    case NParam::UI_BOOL_PARAM:
        widget.__set_boolWidget(Add<NUxBool>(static_cast<NBoolParam*>(param), prefix)->GetRecord());
        break;
    case NParam::DOUBLE_PARAM:
    case NParam::UI_DOUBLE_PARAM:
        widget.__set_doubleWidget(Add<NUxDouble>(static_cast<NDoubleParam*>(param), prefix)->GetRecord());
        break;
    case NParam::ANGLE_PARAM:
    // An angle shares the double widget's slot but has a binding class of its own.
    case NParam::UI_ANGLE_PARAM:
        widget.__set_doubleWidget(Add<NUxAngle>(static_cast<NAngleParam*>(param), prefix)->GetRecord());
        break;
    case NParam::STRING_PARAM:
    case NParam::UI_STRING_PARAM:
        widget.__set_stringWidget(Add<NUxString>(static_cast<NStringParam*>(param), prefix)->GetRecord());
        break;
    case NParam::LIST_PARAM:
    case NParam::UI_LIST_PARAM:
        widget.__set_selectionWidget(Add<NUxList>(static_cast<NListParam*>(param), prefix)->GetRecord());
        break;
    case NParam::UI_BUTTON_PARAM:
        widget.__set_actionWidget(Add<NUxCommand>(static_cast<NUIButtonParam*>(param), prefix)->GetRecord());
        break;
    // Codes not listed above are bound as integers; a new kind of another class needs its own
    // case.
    default:
        widget.__set_intWidget(Add<NUxInteger>(static_cast<NIntParam*>(param), prefix)->GetRecord());
        break;
    }
    return widget;
}

void NWidgetSet::Clear()
{
    // Popping from the back fixes the order, which the vector's own clear does not promise.
    // Pointers handed out by Add are invalid afterwards.
    while (!mBindings.empty())
        mBindings.pop_back();
}

} // namespace NPage
