#pragma once
// The three lens databases: frames, drill patterns and chemistry data. Each
// is the store with its own file extension and the labels it keeps.

#include "dcs/lensdb/NDcsDatabase.h"

class NDcsFrameDatabase : public NDcsDatabase {
public:
    NDcsFrameDatabase(const std::string& folder, unsigned int fileLimit);

    void DefineRecordsToStore();
    // Every record of the packet.
    bool SaveInfo(const NDcsPacket& packet, bool overwrite) { return SaveInfo(packet, overwrite, true); }
    // Every record, or only the frame labels.
    bool SaveInfo(const NDcsPacket& packet, bool overwrite, bool allRecords);
    bool LoadInfo(NDcsPacket* packet) { return NDcsDatabase::LoadInfo(packet, mAllRecords); }

    const LabelSet& GetFrameRecords() const { return mFrameRecords; }

private:
    LabelSet mAllRecords;
    LabelSet mFrameRecords;
};

class NDcsDrillDatabase : public NDcsDatabase {
public:
    NDcsDrillDatabase(const std::string& folder, unsigned int fileLimit);

    void DefineRecordsToStore();
    bool SaveInfo(const NDcsPacket& packet, bool overwrite)
    {
        return NDcsDatabase::SaveInfo(packet, mDrillRecords, overwrite);
    }
    bool LoadInfo(NDcsPacket* packet) { return NDcsDatabase::LoadInfo(packet, mDrillRecords); }

    const LabelSet& GetDrillRecords() const { return mDrillRecords; }

private:
    LabelSet mDrillRecords;
};

class NDcsChemistrieDatabase : public NDcsDatabase {
public:
    NDcsChemistrieDatabase(const std::string& folder, unsigned int fileLimit);

    void DefineRecordsToStore();
    bool SaveInfo(const NDcsPacket& packet, bool overwrite)
    {
        return NDcsDatabase::SaveInfo(packet, mAllRecords, overwrite);
    }
    bool LoadInfo(NDcsPacket* packet) { return NDcsDatabase::LoadInfo(packet, mAllRecords); }

private:
    LabelSet mAllRecords;
};
