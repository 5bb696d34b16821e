#pragma once
// Small helpers shared by the DCS tests: error keys, test data and files, and
// the byte streams between a transport and its user.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "nutils/file/NIoStream.h"
#include "nutils/text/NWException.h"

namespace dcstest {

inline std::string KeyOf(const NUtils::NWException& e)
{
    return e.GetErrorID().GetID().GetKey();
}

// The path of a file of the test data folder.
inline std::string Data(const std::string& name)
{
    return (std::filesystem::path(ARVEX_TEST_DATA) / name).string();
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream's size, read under its lock (the pump writes it on its thread).
template <class Stream>
std::size_t SizeOf(const std::shared_ptr<Stream>& stream)
{
    stream->P();
    const std::size_t size = stream->GetSize();
    stream->V();
    return size;
}

// Everything the stream holds, taken out under its lock.
inline std::string Drain(const std::shared_ptr<NUtils::NInputStream>& stream)
{
    std::string data;
    stream->P();
    while (!stream->IsEmpty()) {
        data.push_back(stream->Read(true));
    }
    stream->V();
    return data;
}

inline void Put(const std::shared_ptr<NUtils::NOutputStream>& stream, const std::string& data)
{
    stream->P();
    stream->Write(data);
    stream->V();
}

} // namespace dcstest
