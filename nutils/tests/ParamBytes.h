#pragma once
// Helpers for comparing binary object forms with golden hex files.

#include "nutils/file/NIoStream.h"
#include "nutils/param/NParam.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ParamBytes {

using Bytes = std::vector<uint8_t>;

// Hex bytes separated by blanks; '#' starts a comment up to the line's end.
inline Bytes LoadHex(const std::string& name)
{
    std::ifstream in(std::string(ARVEX_TEST_DATA) + "/" + name);
    Bytes out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        while (words >> word)
            out.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return out;
}

inline Bytes Written(NUtils::NParam& param)
{
    auto out = std::make_shared<NUtils::NOutputStream>();
    param.WriteObject(out);
    Bytes bytes;
    while (!out->IsEmpty())
        bytes.push_back(static_cast<uint8_t>(out->Read(true)));
    return bytes;
}

inline std::shared_ptr<NUtils::NInputStream> Stream(const Bytes& bytes)
{
    auto in = std::make_shared<NUtils::NInputStream>();
    for (uint8_t b : bytes)
        in->Write(static_cast<char>(b));
    return in;
}

} // namespace ParamBytes
