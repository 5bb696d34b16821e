#include "dcs/convert/NDcsInterpreter.h"

#include "dcs/protocol/NDcsElement.h"

#include <algorithm>
#include <cctype>

#include "nutils/text/NWException.h"

// ---------------------------------------------------------------- rules

void NDcsSuppressLabel::ConvertToUppercase(std::string& text)
{
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
}

NDcsSuppressLabel::NDcsSuppressLabel(std::string label)
{
    ConvertToUppercase(label);
    Label.Init(label, "Label");
    mGroup.Add(Label);
}

bool NDcsSuppressLabel::IsLabel(std::string text) const
{
    ConvertToUppercase(text);
    return text == GetKey();
}

NDcsOverrideValue::NDcsOverrideValue(std::string label, std::string value)
{
    ConvertToUppercase(label);
    ConvertToUppercase(value);
    Label.Init(label, "Label");
    Value.Init(value, "Value");
    mGroup.Add(Label);
    mGroup.Add(Value);
}

bool NDcsOverrideValue::IsLabel(std::string text) const
{
    ConvertToUppercase(text);
    return text == GetKey();
}

std::string NDcsEquateValue::MakeKey(std::string source, std::string destination)
{
    ConvertToUppercase(source);
    ConvertToUppercase(destination);
    return destination + "_EQU_TO_" + source;
}

bool NDcsEquateValue::IsSelfEquate(const std::string& source, const std::string& destination)
{
    // Labels match trimmed and upper-cased (NDcsLabel).
    return NDcsElement::Ucase(NDcsElement::Trim(source)) == NDcsElement::Ucase(NDcsElement::Trim(destination));
}

NDcsEquateValue::NDcsEquateValue(std::string source, std::string destination)
{
    ConvertToUppercase(source);
    ConvertToUppercase(destination);
    Source.Init(source, "Source");
    Destination.Init(destination, "Destination");
    Name.Init(MakeKey(source, destination), "Name");
    mGroup.Add(Name);
    mGroup.Add(Source);
    mGroup.Add(Destination);
}

bool NDcsEquateValue::IsLabel(std::string text) const
{
    ConvertToUppercase(text);
    return text == GetKey();
}

// ---------------------------------------------------------------- rule lists

template <class Rule>
NDcsRuleList<Rule>::NDcsRuleList(NDynamicSetupFile* file, std::recursive_mutex* lock, Names names)
    : mLock(lock), mFile(file), mNames(std::move(names))
{
    mList.SetName(mNames.list);
    mList.SetUILabel(mNames.uiLabel);
    for (int id = 1; id <= kRowCount; ++id) {
        mList.AddItem(std::make_unique<NUtils::NListItem>("", "", id, false));
    }
    mList.GoToIndex(1, NUtils::NListParam::CURRENT_MOVED);
    for (auto [button, text] : {std::pair{&mAddButton, mNames.add}, std::pair{&mRemoveButton, mNames.remove}}) {
        button->SetName(text);
        button->SetUILabel(text);
        button->SetActionValue(text);
    }
    mList.AddObserver(this);
}

template <class Rule>
NDcsRuleList<Rule>::~NDcsRuleList()
{
    mList.RemoveObserver(this);
    EraseList();
}

template <class Rule>
Rule* NDcsRuleList<Rule>::Find(const std::string& key) const
{
    for (const auto& rule : mRules) {
        if (rule->IsLabel(key)) {
            return rule.get();
        }
    }
    return nullptr;
}

template <class Rule>
Rule* NDcsRuleList<Rule>::Append(std::unique_ptr<Rule> rule, bool loading)
{
    Rule* added = rule.get();
    mRules.push_back(std::move(rule));
    const int position = static_cast<int>(mRules.size());
    // A list shows nine rules in its ten rows; further rules get rows of
    // their own rather than being dropped.
    while (static_cast<int>(mList.GetItemCount()) <= position) {
        mList.AddItem(std::make_unique<NUtils::NListItem>("", "", static_cast<int>(mList.GetItemCount()) + 1, false));
    }
    NUtils::NListItem* row = mList.GetListItem(position);
    row->SetLabel(added->GetKey());
    row->SetItem(added);
    row->SetEnabled(true);
    row->SetDisplayed(true);
    added->GetGroup().SetIndex(static_cast<unsigned>(position - 1));

    if (loading) {
        mListGroup->Merge(added->GetGroup());
        return added;
    }
    if (!mListGroup) {
        mListGroup = new NDynamicSetupGroup(mNames.group, 0);
        mFile->AddGroup(mListGroup);
    }
    mListGroup->Add(added->GetGroup());
    mFile->Save(false);
    return added;
}

template <class Rule>
void NDcsRuleList<Rule>::DropListGroup()
{
    try {
        if (NDynamicSetupGroup* group = mFile->GetGroup(mNames.group, 0, false)) {
            mFile->Remove(group);
        }
    } catch (const std::exception&) {
        // Not in the file: nothing to remove.
    }
    mListGroup = nullptr;
}

template <class Rule>
void NDcsRuleList<Rule>::Remove(Rule* rule)
{
    std::lock_guard<std::recursive_mutex> guard(*mLock);
    if (!rule) {
        return;
    }
    auto it = std::find_if(mRules.begin(), mRules.end(), [rule](const auto& r) { return r.get() == rule; });
    if (it == mRules.end()) {
        return;
    }
    if (mListGroup) {
        mListGroup->Remove(rule->GetGroup());
    }
    mList.HideItem(rule);
    mRules.erase(it);
    if (mRules.empty()) {
        DropListGroup();
    }
    mFile->Save(false);
}

template <class Rule>
void NDcsRuleList<Rule>::RemoveAllEntries()
{
    std::lock_guard<std::recursive_mutex> guard(*mLock);
    while (!mRules.empty()) {
        Rule* rule = mRules.back().get();
        if (mListGroup) {
            mListGroup->Remove(rule->GetGroup());
        }
        for (const auto& r : mRules) {
            mList.HideItem(r.get());
        }
        mRules.pop_back();
    }
    if (RemovesGroupWhenCleared()) {
        DropListGroup();
    }
    mFile->Save(false);
}

template <class Rule>
void NDcsRuleList<Rule>::EraseList()
{
    while (!mRules.empty()) {
        mRules.pop_back();
    }
    mList.ClearItems();
}

template <class Rule>
void NDcsRuleList<Rule>::Load()
{
    std::lock_guard<std::recursive_mutex> guard(*mLock);
    mListGroup = nullptr;
    try {
        mListGroup = mFile->GetGroup(mNames.group, 0, false);
    } catch (const std::exception&) {
        mListGroup = nullptr;
    }
    if (mListGroup) {
        for (unsigned i = 0; i < mListGroup->GetNbrOfGroup("DCSField"); ++i) {
            NDynamicSetupGroup* field = nullptr;
            try {
                field = mListGroup->GetGroup("DCSField", i, false);
            } catch (const std::exception&) {
                break;
            }
            if (!field) {
                break;
            }
            std::vector<std::string> data;
            for (const auto& name : mNames.data) {
                NDynamicSetupData* datum = field->GetData(name);
                if (!datum) {
                    break;
                }
                data.push_back(datum->GetData());
            }
            if (data.size() != mNames.data.size()) {
                break;
            }
            try {
                LoadRule(data);
            } catch (const NUtils::NWException&) {
                // This entry is skipped; the others load.
            }
        }
    }
    mList.SetChanged(true, nullptr);
    mList.NotifyObservers(&mList, nullptr);
}

template <class Rule>
void NDcsRuleList<Rule>::UpdateObserver(NUtils::NObservable* source, void*)
{
    if (source != &mList) {
        return;
    }
    mRemoveButton.SetEnabled(mList.GetItemCount() > 0);
}

template class NDcsRuleList<NDcsSuppressLabel>;
template class NDcsRuleList<NDcsOverrideValue>;
template class NDcsRuleList<NDcsEquateValue>;

NDcsSuppressLabelList::NDcsSuppressLabelList(NDynamicSetupFile* file, std::recursive_mutex* lock)
    : NDcsRuleList(file, lock,
                   {"SuppressLabelList", "Suppress Label List", "Suppress_Add", "Suppress_Remove", "Suppress",
                    {"Label"}})
{
}

NDcsSuppressLabel* NDcsSuppressLabelList::GetDcsSuppressValue(std::string label, bool create, bool loading)
{
    std::lock_guard<std::recursive_mutex> guard(*mLock);
    if (NDcsSuppressLabel* found = Find(label)) {
        return found;
    }
    return create ? Append(std::make_unique<NDcsSuppressLabel>(label), loading) : nullptr;
}

NDcsSuppressLabel* NDcsSuppressLabelList::LoadRule(const std::vector<std::string>& data)
{
    return GetDcsSuppressValue(data[0], true, true);
}

NDcsOverrideValueList::NDcsOverrideValueList(NDynamicSetupFile* file, std::recursive_mutex* lock)
    : NDcsRuleList(file, lock,
                   {"OverrideValueList", "Override Value List", "Override_Add", "Override_Remove", "Override",
                    {"Label", "Value"}})
{
}

NDcsOverrideValue* NDcsOverrideValueList::GetDcsOverrideValue(std::string label, std::string value, bool create,
                                                               bool loading)
{
    std::lock_guard<std::recursive_mutex> guard(*mLock);
    if (NDcsOverrideValue* found = Find(label)) {
        return found;
    }
    return create ? Append(std::make_unique<NDcsOverrideValue>(label, value), loading) : nullptr;
}

NDcsOverrideValue* NDcsOverrideValueList::LoadRule(const std::vector<std::string>& data)
{
    return GetDcsOverrideValue(data[0], data[1], true, true);
}

NDcsEquateValueList::NDcsEquateValueList(NDynamicSetupFile* file, std::recursive_mutex* lock)
    : NDcsRuleList(file, lock,
                   {"EquateValueList", "Equate Value List", "Equate_Add", "Equate_Remove", "Equate",
                    {"Source", "Destination"}})
{
}

NDcsEquateValue* NDcsEquateValueList::GetDcsEquateValue(std::string source, std::string destination, bool create,
                                                        bool loading)
{
    std::lock_guard<std::recursive_mutex> guard(*mLock);
    if (NDcsEquateValue::IsSelfEquate(source, destination)) {
        return nullptr;
    }
    if (NDcsEquateValue* found = Find(NDcsEquateValue::MakeKey(source, destination))) {
        return found;
    }
    return create ? Append(std::make_unique<NDcsEquateValue>(source, destination), loading) : nullptr;
}

NDcsEquateValue* NDcsEquateValueList::LoadRule(const std::vector<std::string>& data)
{
    return GetDcsEquateValue(data[0], data[1], true, true);
}

// ---------------------------------------------------------------- interpreter

NDcsInterpreter::NDcsInterpreter(const std::string& path)
    : NParamGroup("DCSInterpreter"),
      mFile(path, ""),
      mSuppress(&mFile, &mLock),
      mOverride(&mFile, &mLock),
      mEquate(&mFile, &mLock)
{
    Load();
    Add(mSuppress.GetList());
    Add(mSuppress.GetAddButton());
    Add(mSuppress.GetRemoveButton());
    Add(mOverride.GetList());
    Add(mOverride.GetAddButton());
    Add(mOverride.GetRemoveButton());
    Add(mEquate.GetList());
    Add(mEquate.GetAddButton());
    Add(mEquate.GetRemoveButton());
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mFile.UpdateParamGroupStructure(true);
    mFile.Save(false);
}

NDcsInterpreter::~NDcsInterpreter()
{
    NDynamicSetupSystem::Remove(&mFile);
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mFile.DeleteAllGroup();
}

void NDcsInterpreter::Load()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mFile.Load();
    mSuppress.Load();
    mEquate.Load();
    mOverride.Load();
    mFile.UpdateParamGroupStructure(true);
    mFile.Save(false);
    NDynamicSetupSystem::Add(&mFile);
}

void NDcsInterpreter::ApplyInterpreter(NDcsPacket* packet)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    ApplySuppression(packet);
    ApplyEquate(packet);
    ApplyOverride(packet);
}

void NDcsInterpreter::ApplySuppression(NDcsPacket* packet)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!packet) {
        return;
    }
    for (const auto& rule : mSuppress.GetRules()) {
        while (NDcsRecord* record = packet->findRecord(rule->Label.GetValue())) {
            packet->RemoveRecord(record);
        }
    }
}

void NDcsInterpreter::ApplyEquate(NDcsPacket* packet)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!packet) {
        return;
    }
    for (const auto& rule : mEquate.GetRules()) {
        const std::string& source = rule->Source.GetValue();
        const std::string& destination = rule->Destination.GetValue();
        if (NDcsEquateValue::IsSelfEquate(source, destination)) {
            continue;
        }
        const NDcsRecord* found = packet->findRecord(source);
        if (!found) {
            continue;
        }
        auto copy = std::make_unique<NDcsRecord>(*found);
        if (NDcsRecord* old = packet->findRecord(destination)) {
            packet->RemoveRecord(old);
        }
        copy->GetLabel()->Set(destination);
        std::string line = copy->GetLabel()->Get() + NDcsRecord::mLabelSeparator;
        for (unsigned i = 0; i < copy->GetNumberOfValue(); ++i) {
            if (i > 0) {
                line += NDcsRecord::mFieldSeparator;
            }
            line += copy->GetValue(i)->Get();
        }
        copy->mLine = line;
        packet->addRecord(std::move(copy));
    }
}

void NDcsInterpreter::ApplyOverride(NDcsPacket* packet)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!packet) {
        return;
    }
    for (const auto& rule : mOverride.GetRules()) {
        const std::string& value = rule->Value.GetValue();
        std::string first;
        std::string second;
        const auto split = value.find(NDcsRecord::mFieldSeparator);
        if (split != std::string::npos) {
            first = value.substr(0, split);
            second = value.substr(split + 1);
        }
        NDcsRecord* record = packet->findRecord(rule->Label.GetValue());
        if (!record) {
            continue;
        }
        const bool sided = !first.empty() && !second.empty();
        for (unsigned k = 0; k < record->GetNumberOfValue(); ++k) {
            record->GetValue(k)->Set(sided ? (k == 0 ? first : second) : value);
        }
        std::string line = record->mLine.substr(0, record->mLine.find(NDcsRecord::mLabelSeparator));
        for (unsigned k = 0; k < record->GetNumberOfValue(); ++k) {
            line += k == 0 ? NDcsRecord::mLabelSeparator : NDcsRecord::mFieldSeparator;
            line += record->GetValue(k)->Get();
        }
        record->mLine = line;
    }
}

template <class List>
void NDcsInterpreter::FillRows(const List& rules, NUtils::NListParam& list)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    list.ClearItems();
    int id = 0;
    for (const auto& rule : rules) {
        list.AddItem(std::make_unique<NUtils::NListItem>(rule->GetKey(), "", id++, true, rule.get()));
    }
}

void NDcsInterpreter::UpdateSupressionList(NUtils::NListParam& list)
{
    FillRows(mSuppress.GetRules(), list);
}

void NDcsInterpreter::UpdateOverrideList(NUtils::NListParam& list)
{
    FillRows(mOverride.GetRules(), list);
}

void NDcsInterpreter::UpdateEquateList(NUtils::NListParam& list)
{
    FillRows(mEquate.GetRules(), list);
}
