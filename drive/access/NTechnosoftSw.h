#pragma once
// A drive software image (.sw file) and its memory blocks.
//
// The file is text, one hexadecimal number per line: a block is its start
// address, then one 16-bit word per line, ended by an empty line or the end of
// the file. The program compares each block's checksum with the checksum the
// drive computes over the same memory to tell whether the drive runs the
// image; the download itself hands the file's path to the motion library.
//
// Each image ships with a digest file beside it (the image's path plus
// ".sha256", holding the SHA-256 of the image's bytes in hexadecimal, as
// sha256sum writes it): an image is flashed only when it matches.

#include <cstdint>
#include <string>
#include <vector>

class NTechnosoftSwMemoryBlock {
public:
    explicit NTechnosoftSwMemoryBlock(uint16_t startAddress) : mStartAddress(startAddress) {}
    NTechnosoftSwMemoryBlock(const NTechnosoftSwMemoryBlock&) = default;
    NTechnosoftSwMemoryBlock& operator=(const NTechnosoftSwMemoryBlock&) = default;
    virtual ~NTechnosoftSwMemoryBlock() = default;

    void AddData(uint16_t word) { mWords.push_back(word); }
    unsigned GetSize() const { return static_cast<unsigned>(mWords.size()); }
    uint16_t GetStartAddress() const { return mStartAddress; }
    // Sum of the words, wrapping past 0xFFFF.
    uint16_t GetChecksum() const;
    const std::vector<uint16_t>& GetWords() const { return mWords; }

private:
    uint16_t mStartAddress;
    std::vector<uint16_t> mWords;
};

class NTechnosoftSw {
public:
    NTechnosoftSw() = default;
    explicit NTechnosoftSw(const std::string& path) { ImportFile(path); }
    virtual ~NTechnosoftSw() = default;

    // Appends the file's blocks; a file that cannot be opened adds none.
    void ImportFile(const std::string& path);
    void Add(const NTechnosoftSwMemoryBlock& block) { mBlocks.push_back(block); }
    unsigned GetNumberOfMemoryBlock() const { return static_cast<unsigned>(mBlocks.size()); }
    // i must be below GetNumberOfMemoryBlock.
    const NTechnosoftSwMemoryBlock& GetBlockIndex(unsigned i) const { return mBlocks.at(i); }

    // The digest file shipped with an image.
    static std::string GetDigestPath(const std::string& path) { return path + ".sha256"; }
    // SHA-256 of the file's bytes in lower-case hexadecimal; empty when the
    // file cannot be read.
    static std::string ComputeDigest(const std::string& path);
    // Whether the image matches its shipped digest; reason tells why not.
    static bool MatchesShippedDigest(const std::string& path, std::string& reason);

private:
    std::vector<NTechnosoftSwMemoryBlock> mBlocks;
};
