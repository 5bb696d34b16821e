#pragma once
// A group of the data tree: one topic level holding named sub-groups and
// named values, both kept in name order. A group owns neither; their
// creators keep them alive while the tree is in use.

#include "data/DataValue.h"

#include <map>
#include <string>

class DataGroup {
public:
    using GroupMap = std::map<std::string, DataGroup*>;
    using ValueMap = std::map<std::string, DataValue*>;

    explicit DataGroup(std::string aName);
    DataGroup(const DataGroup&) = delete;
    DataGroup& operator=(const DataGroup&) = delete;
    virtual ~DataGroup();

    // Enters the group under its own name. A different group of the same name
    // is refused (false, and reported): two parts would otherwise share one
    // topic and the first would silently stop being mirrored.
    bool AddGroup(DataGroup* aGroup);
    // Enters the group under its own name, replacing one of the same name.
    void ReplaceGroup(DataGroup* aGroup);
    // Enters the value under its own name, replacing one of the same name.
    void AddValue(DataValue* aValue);
    void AddValue(DataValue& aValue) { AddValue(&aValue); }

    const std::string& GetName() const { return mName; }

    bool GroupExist(const std::string& aName) const { return mDataGroupList.count(aName) != 0; }
    bool ValueExist(const std::string& aName) const { return mDataValueList.count(aName) != 0; }
    // The sub-group or value of that name, or nullptr.
    DataGroup* GetGroup(const std::string& aName) const;
    DataValue* GetValue(const std::string& aName) const;

    GroupMap::const_iterator GetDataGroupBegin() const { return mDataGroupList.begin(); }
    GroupMap::const_iterator GetDataGroupEnd() const { return mDataGroupList.end(); }
    ValueMap::const_iterator GetDataValueBegin() const { return mDataValueList.begin(); }
    ValueMap::const_iterator GetDataValueEnd() const { return mDataValueList.end(); }

    // Marks every value of this group and of all groups below it unconnected.
    void ClearIsConnected();

private:
    std::string mName;
    ValueMap mDataValueList;
    GroupMap mDataGroupList;
};
