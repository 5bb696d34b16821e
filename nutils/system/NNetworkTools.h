#pragma once
// Which IPv4 address this machine has on its network.

#include <string>

namespace NUtils {

class NNetworkTools {
public:
    NNetworkTools() = default;
    virtual ~NNetworkTools() = default;

    // The first address "hostname -I" lists, or "127.0.0.1" when the command
    // cannot run or prints nothing.
    static std::string GetLocalIPV4Address();

    // The first entry of the command's output: line ends dropped, cut at the
    // first space; "127.0.0.1" when nothing remains.
    static std::string FirstAddress(const std::string& output);
};

} // namespace NUtils

using NUtils::NNetworkTools;
