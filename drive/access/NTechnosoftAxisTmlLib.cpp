/*
 * Selects a board's axis, runs TML text on it and turns library failures into logged, translated
 * exceptions. ExecuteTML goes through SelectAxis first, and failures end in LogException, which
 * fills the text for a key with the variables from GetErrorStringVar. Two sets of texts are in
 * play: this class's own for its own keys, and the derived class's for keys passed in from
 * outside.
 */
#include "drive/access/NTechnosoftAxisTmlLib.h"

#include "drive/access/NTechnosoftBoardSettings.h"
#include "drive/lib/TmlLib.h"
#include "nutils/text/NWTranslator.h"
#include "nutils/thread/NThread.h"

void NTechnosoftAxisTmlLib_Language::DefineText()
{
    SetText("TS_FAILED_SELECT_AXIS",
            "Axis %AXIS_NAME%, Thread %THREAD_NAME% {%THREAD_ID%} - Failed to select axis. [Error: %ERROR%]");
    SetText("UNABLE_TO_CALL_EXECUTE", "Axis %AXIS_ID%: Unable to call execute.");
}

namespace {

// Cuts the log source name to 127 characters; the prefix takes 18, which leaves 109 for the board
// name.
std::string AxisSourceName(const NTechnosoftBoardSettings* settings)
{
    std::string name = "Technosoft Axis - " + settings->GetName();
    if (name.size() > 127)
        name.resize(127);
    return name;
}

} // namespace

// Both settings and keyTexts are kept as plain pointers, so they must outlive this object, and
// settings must not be null.
NTechnosoftAxisTmlLib::NTechnosoftAxisTmlLib(NTechnosoftBoardSettings* settings, const NUtils::NWLanguage* keyTexts)
    : mBoardSettings(settings),
      mAxisLogSource("TechnosoftBoard"),
      mAxisTexts(NTechnosoftAxisTmlLib_Language().GetClassID()),
      mKeyTexts(keyTexts ? keyTexts : &mAxisTexts)
{
    mAxisLogSource.Rename(AxisSourceName(settings).c_str());
}

void NTechnosoftAxisTmlLib::SelectAxis() const
{
    const int result = TS_SelectAxis(mBoardSettings->GetId()) ? 1 : 0;
    if (result == 0) {
        NLog::Log(&mAxisLogSource, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Last Error Text = %s", TS_GetLastErrorText());
        // Names mAxisTexts explicitly because the key is defined in this class; mKeyTexts may
        // belong to a derived class that lacks it.
        throw LogException(mAxisTexts, "TS_FAILED_SELECT_AXIS", nullptr);
    }
}

void NTechnosoftAxisTmlLib::ExecuteTML(const std::string& text) const
{
    // If this throws, the text never reaches the library.
    SelectAxis();
    if (!TS_Execute(text.c_str())) {
        NLog::Log(&mAxisLogSource, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Last Error Text = %s", TS_GetLastErrorText());
        throw LogException(mAxisTexts, "UNABLE_TO_CALL_EXECUTE", nullptr);
    }
}

void NTechnosoftAxisTmlLib::TryWithThrow(int result, const char* key) const
{
    if (result != 0)
        return;
    NLog::Log(&mAxisLogSource, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Last Error Text = %s", TS_GetLastErrorText());
    throw LogException(key, nullptr);
}

// The exception is returned, not thrown, so the caller has to write the throw itself.
NUtils::NWException NTechnosoftAxisTmlLib::LogException(const char* key, const NUtils::NWException* cause) const
{
    return LogException(*mKeyTexts, key, cause);
}

NUtils::NWException NTechnosoftAxisTmlLib::LogException(const NUtils::NWLanguage& texts, const char* key,
                                                        const NUtils::NWException* cause) const
{
    // GetErrorStringVar is virtual, so variables added by a derived class reach the message too.
    const NUtils::NWStringIdVar id(texts.GetStringID(key), GetErrorStringVar());
    std::string message = NUtils::NWTranslator::GetText(id, NUtils::NWTranslator::ENGLISH).GetUTF8();
    if (cause)
        message = "--->" + message;
    // The arrow prefix appears only in the log; the exception carries the plain id and its
    // variables.
    NLog::Log(&mAxisLogSource, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "%s", message.c_str());
    if (cause)
        return NUtils::NWException(*cause, id);
    return NUtils::NWException(id);
}

NUtils::NWStringVar NTechnosoftAxisTmlLib::GetErrorStringVar() const
{
    NUtils::NWStringVar vars;
    vars.Set("AXIS_ID", static_cast<int>(mBoardSettings->GetId()));
    vars.Set("AXIS_NAME", mBoardSettings->GetName());
    vars.Set("THREAD_NAME", NThread::GetCurrentThreadName());
    vars.Set("THREAD_ID", std::to_string(NThread::GetCurrentThreadId()));
    // Read when the variables are built, so it shows the library's last error at that moment.
    vars.Set("ERROR", std::string(TS_GetLastErrorText()));
    return vars;
}
