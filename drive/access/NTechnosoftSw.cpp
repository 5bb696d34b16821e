/*
 * Turns an image's text into memory blocks whose checksums can be compared, and tells whether the
 * image's bytes match the digest shipped beside it. The two jobs share no state: the import
 * appends to the object's blocks, while the digest check is static and reads the file anew as raw
 * bytes.
 */
#include "drive/access/NTechnosoftSw.h"

#include "nutils/file/NFileReader.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

uint16_t NTechnosoftSwMemoryBlock::GetChecksum() const
{
    // Cut to 16 bits at each step: 0xFFFF and 0x0002 give 0x0001, and a block without words gives
    // 0.
    uint16_t sum = 0;
    for (uint16_t word : mWords)
        sum = static_cast<uint16_t>(sum + word);
    return sum;
}

void NTechnosoftSw::ImportFile(const std::string& path)
{
    NFileReader reader(path, 0);
    reader.Open();
    if (!reader.IsOpen())
        return;
    bool open = false;
    while (!reader.Eof()) {
        const std::string line = reader.GetLine();
        if (line.empty()) {
            open = false;
            continue;
        }
        // Hexadecimal, optional blanks, sign and 0x; no digits read as 0 and
        // an overflow as all ones. The low 16 bits are used.
        const auto number = static_cast<uint16_t>(std::strtoull(line.c_str(), nullptr, 16) & 0xFFFFu);
        if (!open) {
            mBlocks.emplace_back(number);
            open = true;
        } else {
            mBlocks.back().AddData(number);
        }
    }
}

std::string NTechnosoftSw::ComputeDigest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    char buffer[8192];
    // The last read usually falls short and fails, yet gcount still has bytes to hash: 10000 bytes
    // go in as 8192 and then 1808.
    while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
        if (EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(in.gcount())) != 1)
            return {};
    }
    // A read error also ends the loop, and the digest of a part must not pass for that of the
    // whole.
    if (in.bad())
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        char byte[3];
        std::snprintf(byte, sizeof(byte), "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

bool NTechnosoftSw::MatchesShippedDigest(const std::string& path, std::string& reason)
{
    std::ifstream digestFile(GetDigestPath(path));
    std::string expected;
    // Extraction stops at the first blank, so a file name after the digest is left out.
    if (!digestFile || !(digestFile >> expected)) {
        reason = "no digest file " + GetDigestPath(path);
        return false;
    }
    for (char& c : expected)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string actual = ComputeDigest(path);
    // Empty stands for failure alone, as a file of no bytes still has a digest of 64 digits.
    if (actual.empty()) {
        reason = "cannot read " + path;
        return false;
    }
    if (expected != actual) {
        reason = "digest " + actual + " differs from the shipped " + expected.substr(0, 64);
        return false;
    }
    return true;
}
