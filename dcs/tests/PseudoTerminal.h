#pragma once
// A pseudo-terminal pair for serial-line tests: the code under test opens the
// terminal end by its device name, the test plays the peer on the master end.

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace dcstest {

// The master end of a pseudo-terminal, raw, closed with the object.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        mMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (mMaster >= 0 && ::grantpt(mMaster) == 0 && ::unlockpt(mMaster) == 0) {
            mDevice = ::ptsname(mMaster);
            termios tio{};
            ::tcgetattr(mMaster, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(mMaster, TCSANOW, &tio);
        }
    }
    ~PseudoTerminal()
    {
        if (mMaster >= 0) ::close(mMaster);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    int Master() const { return mMaster; }
    const std::string& Device() const { return mDevice; }

private:
    int mMaster = -1;
    std::string mDevice;
};

} // namespace dcstest
