#include "machine/users/NPasswordHash.h"

#include <crypt.h>

#include <algorithm>
#include <cstring>

#include <memory>
#include <stdexcept>

namespace NPasswordHash {

namespace {
// The offset of the scrambled form; files written with it are read with it.
constexpr unsigned char kScrambleOffset = 23;

bool SameInConstantTime(const std::string& a, const std::string& b)
{
    // Walks the whole of the longer text whatever the contents, so the time
    // tells nothing about where the two first differ.
    const size_t n = a.size() > b.size() ? a.size() : b.size();
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}
} // namespace

std::string Hash(const std::string& password, int cost)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // No random bytes given: the library takes them from the operating system.
    if (crypt_gensalt_rn("$y$", static_cast<unsigned long>(cost), nullptr, 0, setting, sizeof setting) == nullptr)
        throw std::runtime_error("NPasswordHash: no salt");
    auto data = std::make_unique<crypt_data>();
    const char* hashed = crypt_rn(password.c_str(), setting, data.get(), sizeof *data);
    if (hashed == nullptr || hashed[0] == '*')
        throw std::runtime_error("NPasswordHash: no hash");
    std::string result(hashed);
    explicit_bzero(data.get(), sizeof *data);
    return result;
}

bool Verify(const std::string& password, const std::string& storedHash)
{
    if (!IsHash(storedHash))
        return false;
    auto data = std::make_unique<crypt_data>();
    const char* hashed = crypt_rn(password.c_str(), storedHash.c_str(), data.get(), sizeof *data);
    const bool same = hashed != nullptr && hashed[0] != '*' && SameInConstantTime(hashed, storedHash);
    explicit_bzero(data.get(), sizeof *data);
    return same;
}

bool IsHash(const std::string& stored)
{
    // "$y$" parameters "$" salt "$" 43 characters of the hash.
    if (stored.rfind("$y$", 0) != 0 || crypt_checksalt(stored.c_str()) != CRYPT_SALT_OK)
        return false;
    const size_t last = stored.rfind('$');
    if (std::count(stored.begin(), stored.end(), '$') != 4 || stored.size() - last - 1 != 43)
        return false;
    return stored.find_first_not_of("./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", last + 1) ==
           std::string::npos;
}

std::string Scramble(const std::string& plain)
{
    std::string out(plain);
    for (char& c : out)
        c = static_cast<char>(static_cast<unsigned char>(c) + kScrambleOffset);
    return out;
}

std::string Unscramble(const std::string& scrambled)
{
    std::string out(scrambled);
    for (char& c : out)
        c = static_cast<char>(static_cast<unsigned char>(c) - kScrambleOffset);
    return out;
}

} // namespace NPasswordHash
