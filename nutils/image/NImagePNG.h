#pragma once
// An image kept as the bytes of a PNG file: loaded and saved as they are,
// encoded from an NImage, carried as Base64 text to the HMI and written into
// object streams. Width and height are a cache filled by decoding.

#include "nutils/file/NIoStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NUtils {

class NImage;

class NImagePNG : public NSerializable {
public:
    NImagePNG() = default;
    explicit NImagePNG(const std::string& path);
    explicit NImagePNG(const NImage& image);
    NImagePNG(const NImagePNG&) = default;
    NImagePNG& operator=(const NImagePNG&) = default;
    ~NImagePNG() override = default;

    void Clear();
    // Copies PNG bytes; width and height stay 0 until decoded.
    void Set(const std::vector<unsigned char>& bytes);
    void Set(const NImagePNG& other);
    // Encodes the image as an 8-bit RGBA PNG; width and height become the image's.
    void Set(const NImage& image);

    std::vector<unsigned char>& Get() { return mBytes; }
    const std::vector<unsigned char>& Get() const { return mBytes; }
    std::uint32_t GetWidth() const { return mWidth; }
    std::uint32_t GetHeight() const { return mHeight; }
    // 0 without bytes; otherwise decodes, caches width and height and returns
    // width x height (0 for bytes that are not a PNG).
    std::uint64_t GetImageSize();

    // Reads the file; when that gives no image, a file of the same folder whose
    // path differs only in letter case is loaded instead.
    void Load(const std::string& path);
    // Writes the bytes to the file; an empty path writes nothing. Returns
    // whether the file was written.
    bool Save(const std::string& path) const;

    std::string Base64Encode() const;
    // Decodes up to the first character that is "=" or outside the alphabet.
    void Base64Decode(const std::string& text);

    // Every byte, one character each, no length or header.
    void WriteObject(std::shared_ptr<NOutputStream> out) override;
    // Takes the rest of the stream, then decodes for width and height.
    void ReadObject(std::shared_ptr<NInputStream> in) override;

private:
    void LoadFile(const std::string& path);

    std::vector<unsigned char> mBytes;
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
};

} // namespace NUtils
