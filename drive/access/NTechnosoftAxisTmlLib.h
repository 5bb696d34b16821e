#pragma once
// Base of every object that acts on one drive board (board, axis, drive
// memory, TML function, drive variable, profile sender).
//
// The motion library keeps its axis selection per thread, so every call on a
// board first selects the board's axis in the calling thread. A failed library
// call is logged with the library's own error text and raised as a keyed
// error carrying the board's variables (AXIS_ID, AXIS_NAME, THREAD_NAME,
// THREAD_ID, ERROR). Keys given to TryWithThrow and LogException are looked
// up in the texts of the derived class that raises them.

#include "nutils/text/NWException.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <string>

class NTechnosoftBoardSettings;

class NTechnosoftAxisTmlLib_Language : public NUtils::NWLanguageDefinition {
public:
    NTechnosoftAxisTmlLib_Language() : NWLanguageDefinition("NTechnosoft", "NTechnosoftAxisTmlLib") { LoadText(); }
    void DefineText() override;
};

class NTechnosoftAxisTmlLib {
public:
    // keyTexts: the texts of the derived class (its own NWLanguage base);
    // without them the keys are this class's.
    explicit NTechnosoftAxisTmlLib(NTechnosoftBoardSettings* settings, const NUtils::NWLanguage* keyTexts = nullptr);
    NTechnosoftAxisTmlLib(const NTechnosoftAxisTmlLib&) = delete;
    NTechnosoftAxisTmlLib& operator=(const NTechnosoftAxisTmlLib&) = delete;
    virtual ~NTechnosoftAxisTmlLib() = default;

    // Selects the board's axis in the calling thread; TS_FAILED_SELECT_AXIS.
    void SelectAxis() const;
    // Selects the axis and runs one TML text; UNABLE_TO_CALL_EXECUTE.
    void ExecuteTML(const std::string& text) const;
    // Nothing for a nonzero result; for 0 logs the library's error text and
    // throws LogException(key, none).
    void TryWithThrow(int result, const char* key) const;
    // Logs the key's English text with the error variables (prefixed "--->"
    // with a cause) and returns the error, the cause stacked as its child.
    NUtils::NWException LogException(const char* key, const NUtils::NWException* cause) const;
    virtual NUtils::NWStringVar GetErrorStringVar() const;

    NTechnosoftBoardSettings* GetBoardSettings() const { return mBoardSettings; }
    const NLogSource* GetAxisLogSource() const { return &mAxisLogSource; }

protected:
    NUtils::NWException LogException(const NUtils::NWLanguage& texts, const char* key,
                                     const NUtils::NWException* cause) const;

    NTechnosoftBoardSettings* mBoardSettings;
    NLogSource mAxisLogSource;
    NUtils::NWLanguage mAxisTexts;
    const NUtils::NWLanguage* mKeyTexts;
};
