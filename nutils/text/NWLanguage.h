#pragma once
// The two classes every text-showing class builds on.
//
// For a class X there is X_Language, derived from NWLanguageDefinition, whose
// DefineText registers X's English texts; X derives from NWLanguage and
// initialises it with X_Language().GetClassID(), so the texts are registered
// by the first X that is constructed.

#include "nutils/text/NWString.h"
#include "nutils/text/NWTranslator.h"

namespace NUtils {

class NWLanguageDefinition {
public:
    NWLanguageDefinition(const std::string& project, const std::string& className);

    // Registers the English text of (own class, key), replacing an earlier one.
    void SetText(const char* key, const char* text);
    // Calls DefineText unless the class's texts are registered already. The
    // check and the registration run under the store's lock, so threads that
    // construct the first objects of a class at once see all texts or none.
    void LoadText();
    const NWClassID& GetClassID() const { return mClassID; }

    virtual void DefineText() = 0;

protected:
    ~NWLanguageDefinition() = default;

private:
    NWClassID mClassID;
};

class NWLanguage {
public:
    explicit NWLanguage(const NWClassID& classId) : mClassID(classId) {}
    NWLanguage(const NWLanguage&) = default;
    NWLanguage& operator=(const NWLanguage&) = default;
    virtual ~NWLanguage() = default;

    NWString GetText(const std::string& key) const;
    NWString GetTranslatedText(const std::string& key) const;
    NWStringID GetStringID(const char* key) const { return NWStringID(mClassID, key); }
    NWStringID GetStringID(const std::string& key) const { return NWStringID(mClassID, key.c_str()); }

    NWString GetText(const NWLanguageDefinition* table, const std::string& key) const;
    NWString GetTranslatedText(const NWLanguageDefinition* table, const std::string& key) const;
    NWStringID GetStringID(const NWLanguageDefinition* table, const char* key) const;
    NWStringID GetStringID(const NWLanguageDefinition* table, const std::string& key) const;

    const NWClassID& GetLanguageClassID() const { return mClassID; }

private:
    NWClassID mClassID;
};

} // namespace NUtils
