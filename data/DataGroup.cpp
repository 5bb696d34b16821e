/*
 * Keeps sub-groups and values in maps of plain pointers, keyed by the name each had on entry.
 * Lookups answer nullptr for an unknown name. The maps have no lock, so no thread may add entries
 * while another searches or walks them.
 */
#include "data/DataGroup.h"

#include "data/DataLog.h"

DataGroup::DataGroup(std::string aName) : mName(std::move(aName)) {}

DataGroup::~DataGroup() = default;

bool DataGroup::AddGroup(DataGroup* aGroup) {
    if (!aGroup)
        return false;
    // An occupied name leaves the map untouched and yields the earlier entry, so entering the same
    // group twice still gives true.
    auto [it, added] = mDataGroupList.emplace(aGroup->GetName(), aGroup);
    if (!added && it->second != aGroup) {
        DataLog::Error("Data tree - group %s already holds a group named %s; the second one is refused",
                       mName.c_str(), aGroup->GetName().c_str());
        return false;
    }
    return true;
}

void DataGroup::ReplaceGroup(DataGroup* aGroup) {
    if (aGroup)
        mDataGroupList[aGroup->GetName()] = aGroup;
}

void DataGroup::AddValue(DataValue* aValue) {
    if (aValue)
        mDataValueList[aValue->GetName()] = aValue;
}

DataGroup* DataGroup::GetGroup(const std::string& aName) const {
    auto it = mDataGroupList.find(aName);
    return it == mDataGroupList.end() ? nullptr : it->second;
}

DataValue* DataGroup::GetValue(const std::string& aName) const {
    auto it = mDataValueList.find(aName);
    return it == mDataValueList.end() ? nullptr : it->second;
}

void DataGroup::ClearIsConnected() {
    for (auto& [name, group] : mDataGroupList)
        group->ClearIsConnected();
    for (auto& [name, value] : mDataValueList)
        value->SetIsConnected(false);
}
