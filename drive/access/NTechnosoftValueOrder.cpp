#include "drive/access/NTechnosoftValueOrder.h"

#include <atomic>

namespace {

std::atomic<uint64_t> gLastStamp{0};
// The stamp taken when the latest poll began (0 before the first).
std::atomic<uint64_t> gLastPollStart{0};
std::recursive_mutex gPollTurn;

// The stamp of the messages the calling thread's poll tells.
thread_local bool tInPoll = false;
thread_local uint64_t tPollStamp = 0;

} // namespace

uint64_t NTechnosoftValueOrder::Next() { return gLastStamp.fetch_add(1, std::memory_order_acq_rel) + 1; }

uint64_t NTechnosoftValueOrder::OfMessage() { return tInPoll ? tPollStamp : Next(); }

NTechnosoftValueOrder::NPoll::NPoll() : mTurn(gPollTurn), mOuterActive(tInPoll), mOuterStamp(tPollStamp)
{
    tPollStamp = gLastPollStart.exchange(Next(), std::memory_order_acq_rel);
    tInPoll = true;
}

NTechnosoftValueOrder::NPoll::~NPoll()
{
    tInPoll = mOuterActive;
    tPollStamp = mOuterStamp;
}
