/*
 * Gives the shared store three concrete forms, with the extensions .frame, .drill and .chem, by
 * fixing which record labels each one hands to NDcsDatabase. Each constructor fills its label sets
 * as soon as the base is built, so they are ready before the first save or load.
 */
#include "dcs/lensdb/NDcsLensDatabases.h"

NDcsFrameDatabase::NDcsFrameDatabase(const std::string& folder, unsigned int fileLimit)
    : NDcsDatabase(folder, fileLimit, ".frame")
{
    DefineRecordsToStore();
}

void NDcsFrameDatabase::DefineRecordsToStore()
{
    // Emptied first because insert only adds; a repeated call then ends with the same sets.
    mAllRecords.clear();
    mFrameRecords.clear();
    mAllRecords.insert("*");
    mFrameRecords = {"REQ",  "LIB",    "FTYP",  "ETYP",  "FUPC",    "FMFR", "FRAM",    "BRGSIZ", "EYESIZ", "HBOX",
                     "VBOX", "BEVP",   "BEVC",  "BEVM",  "DRILLE",  "TRCFMT", "R",     "A",      "SHLFFMT", "S",
                     "SA",   "SHLFP",  "SHLFC", "SHLFM", "_SHLFH",  "CIRC", "CIRC3D", "FED",    "FEDAX"};
}

bool NDcsFrameDatabase::SaveInfo(const NDcsPacket& packet, bool overwrite, bool allRecords)
{
    // The choice matters for saving only: LoadInfo passes mAllRecords, whichever set the file was
    // written with.
    return NDcsDatabase::SaveInfo(packet, allRecords ? mAllRecords : mFrameRecords, overwrite);
}

NDcsDrillDatabase::NDcsDrillDatabase(const std::string& folder, unsigned int fileLimit)
    : NDcsDatabase(folder, fileLimit, ".drill")
{
    DefineRecordsToStore();
}

void NDcsDrillDatabase::DefineRecordsToStore()
{
    mDrillRecords = {"REQ", "LIB", "FMFR", "FRAM", "EYESIZ", "BRGSIZ", "FUPC", "DRILLE"};
}

NDcsChemistrieDatabase::NDcsChemistrieDatabase(const std::string& folder, unsigned int fileLimit)
    : NDcsDatabase(folder, fileLimit, ".chem")
{
    DefineRecordsToStore();
}

void NDcsChemistrieDatabase::DefineRecordsToStore()
{
    mAllRecords = {"*"};
}
