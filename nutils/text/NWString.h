#pragma once
// Text identifiers, text variables and the text holder of the keyed texts.
//
// A text is addressed by (project, class, key). Texts may hold named variables
// written as %NAME%, filled in when the text is produced. All texts are UTF-8.

#include <cstdint>
#include <map>
#include <string>

namespace NUtils {

// Normalisation shared by keys, stored texts and texts read from translation
// files: CR LF pairs and lone LFs become one blank; blanks are trimmed at both
// ends (0x20 only).
void ChangeNewLineToSpace(std::string& text);
void TrimLeadingSpaces(std::string& text);
void TrimTrailingSpaces(std::string& text);
void NormaliseText(std::string& text);

class NWClassID {
public:
    NWClassID() = default;
    NWClassID(std::string project, std::string className);
    explicit NWClassID(const NWClassID* other);
    NWClassID(const NWClassID&) = default;
    NWClassID& operator=(const NWClassID&) = default;

    bool operator==(const NWClassID& other) const;
    bool operator!=(const NWClassID& other) const { return !(*this == other); }

    const std::string& GetProjectName() const { return mProjectName; }
    const std::string& GetClassName() const { return mClassName; }

private:
    std::string mProjectName;
    std::string mClassName;
};

class NWStringID {
public:
    NWStringID() = default;
    NWStringID(const std::string& project, const std::string& className, const std::string& key);
    NWStringID(const NWClassID* classId, const char* key);
    NWStringID(const NWClassID& classId, const char* key);
    NWStringID(const NWStringID& other);
    NWStringID& operator=(const NWStringID& other) = default; // copies the key unchanged

    // project_class_key: the form of ids in logs and exception strings.
    std::string ToString() const;

    const NWClassID& GetClassID() const { return mClassID; }
    const std::string& GetKey() const { return mKey; }

    static void ChangeNewLineToSpace(std::string& text) { NUtils::ChangeNewLineToSpace(text); }
    static void TrimLeadingSpaces(std::string& text) { NUtils::TrimLeadingSpaces(text); }
    static void TrimTrailingSpaces(std::string& text) { NUtils::TrimTrailingSpaces(text); }

private:
    NWClassID mClassID;
    std::string mKey;
};

class NWStringVar {
public:
    NWStringVar() = default;
    NWStringVar(const std::string& name, const std::string& value);
    NWStringVar(const std::string& name, const char* value);
    NWStringVar(const std::string& name, double value);
    NWStringVar(const std::string& name, int value);
    NWStringVar(const NWStringVar&) = default;
    NWStringVar& operator=(const NWStringVar&) = default;

    void Set(const std::string& name, const std::string& value);
    void Set(const std::string& name, const char* value) { Set(name, std::string(value)); }
    void Set(const std::string& name, double value);
    void Set(const std::string& name, int value);

    // Text variables first, then real, then integer ones, each in name order.
    std::string ReplaceVariables(const std::string& text) const;
    void ReplaceStringVariables(std::string& text) const;
    void ReplaceDoubleVariables(std::string& text) const;
    void ReplaceIntVariables(std::string& text) const;

    // Replaces every occurrence; the search continues behind each inserted text.
    static void ReplaceStringInPlace(std::string& text, const std::string& search, const std::string& replacement);
    static std::string GetVarName(const std::string& name) { return "%" + name + "%"; }
    static std::string GetNDecimalString(double value); // "%0.4f"

    // Value of the variable whose marker is the argument; numbers with four
    // decimals (integers too); empty when there is none.
    std::string GetVariableAsString(const std::string& marker) const;

    const std::map<std::string, std::string>& GetStringVariables() const { return mStrings; }
    const std::map<std::string, double>& GetDoubleVariables() const { return mDoubles; }
    const std::map<std::string, int32_t>& GetIntVariables() const { return mInts; }

private:
    std::map<std::string, std::string> mStrings;
    std::map<std::string, double> mDoubles;
    std::map<std::string, int32_t> mInts;
};

class NWString;

class NWStringIdVar {
public:
    NWStringIdVar() = default;
    NWStringIdVar(const NWStringID& id) : mID(id) {}  // NOLINT: ids convert freely
    NWStringIdVar(const NWStringID& id, const NWStringVar& vars) : mID(id), mVars(vars) {}
    NWStringIdVar(const NWClassID* classId, const char* key) : mID(classId, key) {}
    NWStringIdVar(const NWClassID* classId, const char* key, const std::string& name, const std::string& value);
    NWStringIdVar(const NWClassID* classId, const char* key, const std::string& name, const char* value);
    NWStringIdVar(const NWClassID* classId, const char* key, const std::string& name, double value);
    NWStringIdVar(const NWClassID* classId, const char* key, const std::string& name, int value);
    NWStringIdVar(const NWStringIdVar&) = default;
    NWStringIdVar& operator=(const NWStringIdVar&) = default;

    NWString ReplaceVariables(const NWString& text) const;

    const NWStringID& GetID() const { return mID; }
    const NWStringVar& GetVars() const { return mVars; }
    NWStringVar& GetVars() { return mVars; }

private:
    NWStringID mID;
    NWStringVar mVars;
};

// A text that is either unset (reads "(NO MESSAGE DEFINED)") or set to a
// normalised copy of what was given.
class NWString {
public:
    static constexpr const char* kNoMessage = "(NO MESSAGE DEFINED)";

    NWString() = default;
    NWString(const char* text) { SetText(text); }          // NOLINT
    NWString(const std::string& text) { SetText(text); }   // NOLINT
    NWString(const NWString&) = default;
    NWString(NWString&&) noexcept = default;
    NWString& operator=(const NWString&) = default;
    NWString& operator=(NWString&&) noexcept = default;
    virtual ~NWString() = default;

    void SetText(const char* text) { SetText(std::string(text ? text : "")); }
    void SetText(const std::string& text);

    const char* GetUTF8() const { return mOwn ? mText.c_str() : kNoMessage; }
    std::string Str() const { return GetUTF8(); }

    // True exactly while unset.
    bool IsEmpty() const { return !mOwn; }
    bool HasTranslatedText() const;

    // Text and one "position = byte" line per byte, on standard output.
    void DebugPrint() const;

    static void ChangeNewLineToSpace(std::string& text) { NUtils::ChangeNewLineToSpace(text); }
    static void RemoveLeadingSpaces(std::string& text) { NUtils::TrimLeadingSpaces(text); }
    static void RemoveTrailingSpaces(std::string& text) { NUtils::TrimTrailingSpaces(text); }

private:
    std::string mText;
    bool mOwn = false;
};

} // namespace NUtils
