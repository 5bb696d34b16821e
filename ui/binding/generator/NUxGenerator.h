#pragma once
// Turns a parameter into the HMI widget that shows it, by the parameter's
// type code. The pages build their groups, tabs and dialogs from parameter
// groups whose members they do not know one by one.
//
// The generator creates the binding widget on the heap and keeps it in the
// registry of its class, so that it stays bound to its parameter, observing
// it and publishing its changes, after the page has copied the record. Each
// Convert operation returns a copy of the kept widget (a second binding of
// the same parameter under the same prefix; the first registration of an
// address stays in force): callers take its record and drop it. Combo
// widgets are kept in no registry. Only Clear deletes kept widgets.

#include "DataEntry_types.h"

#include <string>
#include <vector>

namespace NUtils {
class NAngleParam;
class NBoolParam;
class NDoubleParam;
class NIntParam;
class NListParam;
class NParam;
class NStringParam;
class NUIButtonParam;
} // namespace NUtils
class NCycleStatus;
class NUxAngle;
class NUxBool;
class NUxComboEntryList;
class NUxCommand;
class NUxCycleControl;
class NUxDouble;
class NUxImage;
class NUxInteger;
class NUxList;
class NUxString;
struct CycleControlParams;

// The widgets the generator keeps, one registry per class. Changed only
// under the generator's own lock.
extern std::vector<NUxAngle*> gCreatedAngles;
extern std::vector<NUxBool*> gCreatedBools;
extern std::vector<NUxDouble*> gCreatedDoubles;
extern std::vector<NUxImage*> gCreatedImages;
extern std::vector<NUxInteger*> gCreatedInts;
extern std::vector<NUxList*> gCreatedLists;
extern std::vector<NUxString*> gCreatedStrings;
extern std::vector<NUxCommand*> gCreatedCommands;
// Cycle-control widgets are owned by their pages: this one stays empty.
extern std::vector<NUxCycleControl*> gCreatedControls;

class NUxGenerator {
public:
    NUxGenerator() = default;
    virtual ~NUxGenerator() = default;

    // The widget for the parameter's type code (0-5 plain, 6-11 the HMI
    // kinds, 12 a button); an empty UxWidget for any other code.
    static UxWidget ConvertParamToWidget(NUtils::NParam* param, const std::string& prefix);
    // One widget per parameter, in order, with index 0, 1, ...
    static UxWidgetGroup ConvertListToWidgetGroup(const std::vector<NUtils::NParam*>& params,
                                                  const std::string& prefix);

    static NUxAngle ConvertAngle(NUtils::NAngleParam* param, const std::string& prefix);
    static NUxInteger ConvertInteger(NUtils::NIntParam* param, const std::string& prefix);
    static NUxDouble ConvertDouble(NUtils::NDoubleParam* param, const std::string& prefix);
    static NUxBool ConvertBool(NUtils::NBoolParam* param, const std::string& prefix);
    static NUxString ConvertString(NUtils::NStringParam* param, const std::string& prefix);
    static NUxImage ConvertImage(NUtils::NStringParam* param, const std::string& prefix);
    static NUxList ConvertList(NUtils::NListParam* param, const std::string& prefix);
    static NUxCommand ConvertCommand(NUtils::NUIButtonParam* button, const std::string& prefix, NUxString* text);
    // A cycle-control widget in the full form, kept in no registry.
    static NUxCycleControl ConvertCycleControl(CycleControlParams* params, NCycleStatus* status,
                                               const std::string& prefix, const std::string& commandAddress);

    // A combo entry in the value form over the value and its choices.
    static UxWidget ConvertParamsToWidget(NUtils::NParam* value, NUtils::NListParam* list, const std::string& prefix);
    // Integer, double or text value (HMI kinds too); an unbound combo widget
    // for a missing value or list or another kind.
    static NUxComboEntryList ConvertParamsToComboEntryList(NUtils::NParam* value, NUtils::NListParam* list,
                                                           const std::string& prefix);
    static UxWidget ConvertToComboEntryList(NUtils::NListParam* list, const std::string& prefix);

    // Deletes every kept widget, last created first within each registry.
    static void Clear();
};
