#pragma once
// The operator's corrections to what the laboratory host sends, applied to a
// received packet before it becomes a job:
//   suppress  drop every record of a label
//   equate    copy the values of a source label's record into a record of
//             the destination label (replacing the first one there)
//   override  force the values of a label's record to a fixed text
// The rules live in the version-2 setup file "setup/DCSInterpreter.xml" and
// are shown as three list parameters, each with an add and a remove button.
// Edits and ApplyInterpreter are serialised by the interpreter's lock; the
// setup file's own lock guards the autosave writes.

#include "dcs/protocol/NDcsPacket.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nutils/setup/NDynamicSetupFile.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NStringParam.h"
#include "nutils/param/NUIParam.h"

// ---------------------------------------------------------------- rules

class NDcsSuppressLabel {
public:
    explicit NDcsSuppressLabel(std::string label);
    virtual ~NDcsSuppressLabel() = default;
    NDcsSuppressLabel(const NDcsSuppressLabel&) = delete;
    NDcsSuppressLabel& operator=(const NDcsSuppressLabel&) = delete;

    static void ConvertToUppercase(std::string& text);
    bool IsLabel(std::string text) const;
    std::string GetKey() const { return Label.GetValue(); }
    NUtils::NParamGroup& GetGroup() { return mGroup; }

    NUtils::NStringParam Label;

private:
    NUtils::NParamGroup mGroup{"DCSField"};
};

class NDcsOverrideValue {
public:
    NDcsOverrideValue(std::string label, std::string value);
    virtual ~NDcsOverrideValue() = default;
    NDcsOverrideValue(const NDcsOverrideValue&) = delete;
    NDcsOverrideValue& operator=(const NDcsOverrideValue&) = delete;

    static void ConvertToUppercase(std::string& text) { NDcsSuppressLabel::ConvertToUppercase(text); }
    bool IsLabel(std::string text) const;
    std::string GetKey() const { return Label.GetValue(); }
    NUtils::NParamGroup& GetGroup() { return mGroup; }

    NUtils::NStringParam Label;
    NUtils::NStringParam Value;

private:
    NUtils::NParamGroup mGroup{"DCSField"};
};

class NDcsEquateValue {
public:
    NDcsEquateValue(std::string source, std::string destination);
    virtual ~NDcsEquateValue() = default;
    NDcsEquateValue(const NDcsEquateValue&) = delete;
    NDcsEquateValue& operator=(const NDcsEquateValue&) = delete;

    static void ConvertToUppercase(std::string& text) { NDcsSuppressLabel::ConvertToUppercase(text); }
    // destination + "_EQU_TO_" + source, upper-cased.
    static std::string MakeKey(std::string source, std::string destination);
    bool IsLabel(std::string text) const;
    std::string GetKey() const { return Name.GetValue(); }
    // Source and destination name the same label: such a rule would remove
    // the record it copies, so it is never made.
    static bool IsSelfEquate(const std::string& source, const std::string& destination);
    NUtils::NParamGroup& GetGroup() { return mGroup; }

    NUtils::NStringParam Source;
    NUtils::NStringParam Destination;
    NUtils::NStringParam Name;

private:
    NUtils::NParamGroup mGroup{"DCSField"};
};

// ---------------------------------------------------------------- rule lists

// What the three lists share: the rules in order, their rows, their group in
// the setup file and the two buttons.
template <class Rule>
class NDcsRuleList : public NUtils::NObserver {
public:
    static constexpr int kRowCount = 10;

    struct Names {
        const char* list;
        const char* uiLabel;
        const char* add;
        const char* remove;
        const char* group;
        std::vector<std::string> data; // read from each stored rule on load
    };

    NDcsRuleList(NDynamicSetupFile* file, std::recursive_mutex* lock, Names names);
    ~NDcsRuleList() override;
    NDcsRuleList(const NDcsRuleList&) = delete;
    NDcsRuleList& operator=(const NDcsRuleList&) = delete;

    void Load();
    void RemoveAllEntries();
    void EraseList();

    NUtils::NUIListParam* GetList() { return &mList; }
    NUtils::NUIButtonParam* GetAddButton() { return &mAddButton; }
    NUtils::NUIButtonParam* GetRemoveButton() { return &mRemoveButton; }
    const std::vector<std::unique_ptr<Rule>>& GetRules() const { return mRules; }
    NDynamicSetupGroup* GetListGroup() const { return mListGroup; }

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

protected:
    Rule* Find(const std::string& key) const;
    Rule* Append(std::unique_ptr<Rule> rule, bool loading);
    void Remove(Rule* rule);
    virtual Rule* LoadRule(const std::vector<std::string>& data) = 0;
    virtual bool RemovesGroupWhenCleared() const { return false; }

    std::recursive_mutex* mLock;

private:
    void DropListGroup();

    std::vector<std::unique_ptr<Rule>> mRules;
    NDynamicSetupGroup* mListGroup = nullptr;
    NDynamicSetupFile* mFile;
    NUtils::NUIListParam mList;
    NUtils::NUIButtonParam mAddButton;
    NUtils::NUIButtonParam mRemoveButton;
    Names mNames;
};

class NDcsSuppressLabelList : public NDcsRuleList<NDcsSuppressLabel> {
public:
    NDcsSuppressLabelList(NDynamicSetupFile* file, std::recursive_mutex* lock);
    ~NDcsSuppressLabelList() override { EraseList(); }
    NDcsSuppressLabel* GetDcsSuppressValue(std::string label, bool create, bool loading);
    void RemoveDcsSuppressValue(NDcsSuppressLabel* rule) { Remove(rule); }

protected:
    NDcsSuppressLabel* LoadRule(const std::vector<std::string>& data) override;
};

class NDcsOverrideValueList : public NDcsRuleList<NDcsOverrideValue> {
public:
    NDcsOverrideValueList(NDynamicSetupFile* file, std::recursive_mutex* lock);
    ~NDcsOverrideValueList() override { EraseList(); }
    NDcsOverrideValue* GetDcsOverrideValue(std::string label, std::string value, bool create, bool loading);
    void RemoveDcsOverrideValue(NDcsOverrideValue* rule) { Remove(rule); }

protected:
    NDcsOverrideValue* LoadRule(const std::vector<std::string>& data) override;
};

class NDcsEquateValueList : public NDcsRuleList<NDcsEquateValue> {
public:
    NDcsEquateValueList(NDynamicSetupFile* file, std::recursive_mutex* lock);
    ~NDcsEquateValueList() override { EraseList(); }
    // None for a source that is its own destination (refused).
    NDcsEquateValue* GetDcsEquateValue(std::string source, std::string destination, bool create, bool loading);
    void RemoveDcsEquateValue(NDcsEquateValue* rule) { Remove(rule); }

protected:
    NDcsEquateValue* LoadRule(const std::vector<std::string>& data) override;
    bool RemovesGroupWhenCleared() const override { return true; }
};

// ---------------------------------------------------------------- interpreter

class NDcsInterpreter : public NUtils::NParamGroup {
public:
    static constexpr const char* kDefaultPath = "setup/DCSInterpreter.xml";

    explicit NDcsInterpreter(const std::string& path = kDefaultPath);
    ~NDcsInterpreter() override;
    NDcsInterpreter(const NDcsInterpreter&) = delete;
    NDcsInterpreter& operator=(const NDcsInterpreter&) = delete;

    void Load();
    // Suppress, then equate, then override, on the packet in place.
    void ApplyInterpreter(NDcsPacket* packet);
    void ApplySuppression(NDcsPacket* packet);
    void ApplyEquate(NDcsPacket* packet);
    void ApplyOverride(NDcsPacket* packet);

    NDcsSuppressLabelList* GetSupressionList() { return &mSuppress; }
    NDcsOverrideValueList* GetOverrideList() { return &mOverride; }
    NDcsEquateValueList* GetEquateList() { return &mEquate; }

    void UpdateSupressionList(NUtils::NListParam& list);
    void UpdateOverrideList(NUtils::NListParam& list);
    void UpdateEquateList(NUtils::NListParam& list);

    NDynamicSetupFile& GetSetupFile() { return mFile; }

private:
    template <class List>
    void FillRows(const List& rules, NUtils::NListParam& list);

    std::recursive_mutex mLock;
    NDynamicSetupFile mFile;
    NDcsSuppressLabelList mSuppress;
    NDcsOverrideValueList mOverride;
    NDcsEquateValueList mEquate;
};
