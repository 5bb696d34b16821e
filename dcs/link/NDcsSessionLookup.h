#pragma once
// Completing a packet from a lens database, as the DCS sessions do it.

#include "dcs/link/NDcsLinkSeams.h"

namespace NDcsSession {

// What the database answers for the packet; false without a database or when
// the database throws.
inline bool Lookup(NDcsPacket& packet, NDcsLensLookup* database)
{
    if (!database) {
        return false;
    }
    try {
        return database->LoadInfo(packet);
    } catch (...) {
        return false;
    }
}

} // namespace NDcsSession
