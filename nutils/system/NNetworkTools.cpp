#include "nutils/system/NNetworkTools.h"

#include "nutils/system/NCommandRunner.h"

namespace NUtils {

std::string NNetworkTools::GetLocalIPV4Address() {
    const NCommandResult result = NCommandRunner::Instance().Run({"hostname", "-I"});
    return FirstAddress(result.mOutput);
}

std::string NNetworkTools::FirstAddress(const std::string& output) {
    std::string text;
    text.reserve(output.size());
    for (char c : output) {
        if (c != '\n' && c != '\r') {
            text += c;
        }
    }
    const std::string::size_type space = text.find(' ');
    if (space != std::string::npos) {
        text.erase(space);
    }
    return text.empty() ? std::string("127.0.0.1") : text;
}

} // namespace NUtils
