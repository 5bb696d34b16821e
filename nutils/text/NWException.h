#pragma once
// The system's exception: a keyed text with variables and the lower-level
// failures it wraps (children), rendered in English with ids for logs and in
// the current language for the operator.

#include "nutils/text/NWLanguage.h"
#include "nutils/text/NWString.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace NUtils {

class NWException_Language : public NWLanguageDefinition {
public:
    NWException_Language() : NWLanguageDefinition("NUtils", "NWException") { LoadText(); }
    void DefineText() override;
};

class NWException : public std::exception {
public:
    NWException();
    explicit NWException(const std::string& message);
    explicit NWException(const char* message) : NWException(std::string(message ? message : "")) {}
    explicit NWException(const std::exception& error);
    explicit NWException(const NWStringID& id);
    NWException(const NWStringID& id, const NWStringVar& vars);
    explicit NWException(const NWStringIdVar& id);
    NWException(const NWLanguage* accessor, const char* key);
    NWException(const NWLanguage* accessor, const char* key, const NWStringVar& vars);
    NWException(const NWException& child, const NWStringIdVar& id);
    NWException(const NWException&) = default;
    NWException& operator=(const NWException&) = default;
    ~NWException() override = default;

    void AddChildException(const NWException& child) { mChildren.push_back(child); }
    NWStringIdVar GetErrorID() const { return mID; }
    unsigned GetNumberOfErrorStacked() const { return static_cast<unsigned>(mChildren.size()); }
    NWStringIdVar GetStackedErrorID(unsigned index) const { return mChildren.at(index).mID; }
    const std::vector<NWException>& GetChildren() const { return mChildren; }

    // English text of the id with its variables.
    NWString GetText() const;
    // English rendering with ids of this exception and every descendant, each
    // descendant on a line of its own starting with ">>>".
    std::string ToString() const;
    void DebugPrintException() const;
    void DebugPrint() const;

    // Rendering in the current language, at most ten levels deep.
    std::string GetStringTranslatedForUI(bool innermostFirst) const;
    static std::string GetStringTranslatedForUI(const NWException* error, uint16_t depth, bool innermostFirst);

    // Whether this exception or a descendant has the key of the given id.
    bool IsExceptionNestedInCurrentException(const NWStringIdVar& id) const;

private:
    std::vector<NWException> mChildren;
    NWStringIdVar mID;
};

class NWUtilsException : public NWException {
public:
    explicit NWUtilsException(const NWStringID& id) : NWException(id) {}
    explicit NWUtilsException(const NWStringIdVar& id) : NWException(id) {}
    NWUtilsException(const NWException& child, const NWStringID& id) : NWException(child, NWStringIdVar(id)) {}
    NWUtilsException(const NWLanguage* accessor, const char* key) : NWException(accessor, key) {}
    NWUtilsException(const NWLanguage* accessor, const char* key, const NWStringVar& vars)
        : NWException(accessor, key, vars)
    {
    }
};

} // namespace NUtils
