#pragma once
// The order in which the program learns the drives' values. A drive's
// unrequested message waits in the motion library until the parts update
// thread polls for it, and is told on that thread only then: meanwhile
// another thread may have read the same variable, and the drive may have sent
// the message before it answered that read. So every value a variable holds
// carries a stamp from one process-wide counter:
//
// - a read or a write takes its stamp once the drive has answered it;
// - a message takes the stamp of the poll before the one that tells it. The
//   library hands over every message it holds at each poll, so a message told
//   now reached the library after the previous poll took its messages, and
//   that poll began before that. Nothing the drive sent after a value was
//   read can carry an earlier stamp than that read, and a message told
//   outside a poll (a sender playing the drive) is stamped when it is told.
//
// A message whose stamp is below its variable's may be older than the value
// held, or newer: the variable asks the drive again instead of keeping either
// (NTechnosoftVariable).

#include <cstdint>
#include <mutex>

class NTechnosoftValueOrder {
public:
    // A new stamp, greater than every stamp given before.
    static uint64_t Next();
    // The stamp of a drive message told now on the calling thread.
    static uint64_t OfMessage();

    // Marks a poll of the library for drive messages on the calling thread,
    // from before the library is asked until its messages have been told.
    // Polls take turns: the stamps above hold for one poll after another.
    class NPoll {
    public:
        NPoll();
        ~NPoll();
        NPoll(const NPoll&) = delete;
        NPoll& operator=(const NPoll&) = delete;

    private:
        std::unique_lock<std::recursive_mutex> mTurn;
        bool mOuterActive;
        uint64_t mOuterStamp;
    };
};
