/*
 * Holds an image as encoded PNG bytes and moves them between files, Base64 text, object streams
 * and NImage pixels. The bytes are the real state; width and height are derived from them by a
 * full decode in GetImageSize, or taken from the NImage that was encoded. Loading uses that decode
 * as its test of success and falls back to a search of the folder that ignores letter case.
 * Saving, Base64 and stream output pass the bytes on without decoding them.
 */
#include "nutils/image/NImagePNG.h"

#include "nutils/image/NImage.h"

#include <lodepng.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace NUtils {

namespace {

// The position of a character is its 6-bit value, so the order must agree with Base64Value.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

NImagePNG::NImagePNG(const std::string& path) { Load(path); }

NImagePNG::NImagePNG(const NImage& image) { Set(image); }

void NImagePNG::Clear() {
    mBytes.clear();
    mWidth = 0;
    mHeight = 0;
}

void NImagePNG::Set(const std::vector<unsigned char>& bytes) {
    // The caller may pass this object's own bytes, through Get() or by setting it from itself.
    // Clear() would empty them before the copy, so only the cached size is reset.
    if (&bytes == &mBytes) {
        mWidth = 0;
        mHeight = 0;
        return;
    }
    Clear();
    mBytes = bytes;
}

void NImagePNG::Set(const NImagePNG& other) { Set(other.mBytes); }

void NImagePNG::Set(const NImage& image) {
    // lodepng::encode appends to its output vector, so the old bytes must be gone first.
    Clear();
    mWidth = image.GetWidth();
    mHeight = image.GetHeight();
    const std::size_t count = static_cast<std::size_t>(mWidth) * mHeight;
    std::vector<unsigned char> rgba(4 * count);
    const std::uint32_t* pixels = image.GetImageBuffer();
    for (std::size_t i = 0; i < count; ++i) {
        rgba[4 * i] = static_cast<unsigned char>((pixels[i] >> 16) & 0xFF);
        rgba[4 * i + 1] = static_cast<unsigned char>((pixels[i] >> 8) & 0xFF);
        rgba[4 * i + 2] = static_cast<unsigned char>(pixels[i] & 0xFF);
        // NImage has no alpha, so each pixel is written as opaque.
        rgba[4 * i + 3] = 255;
    }
    lodepng::encode(mBytes, rgba, mWidth, mHeight, LCT_RGBA, 8);
}

// Each call decodes the whole image and throws the pixels away, so GetWidth and GetHeight are the
// cheap way to ask again.
std::uint64_t NImagePNG::GetImageSize() {
    if (mBytes.empty()) {
        return 0;
    }
    std::vector<unsigned char> decoded;
    unsigned w = 0;
    unsigned h = 0;
    if (lodepng::decode(decoded, w, h, mBytes, LCT_RGBA, 8) != 0) {
        w = 0;
        h = 0;
    }
    mWidth = w;
    mHeight = h;
    return static_cast<std::uint64_t>(w) * h;
}

void NImagePNG::LoadFile(const std::string& path) {
    Clear();
    if (lodepng::load_file(mBytes, path) != 0) {
        mBytes.clear();
    }
}

void NImagePNG::Load(const std::string& path) {
    LoadFile(path);
    if (GetImageSize() != 0) {
        return;
    }
    const std::string::size_type slash = path.rfind('/');
    // A bare file name has no folder part and gets no second try.
    if (slash == std::string::npos) {
        return;
    }
    const std::string prefix = path.substr(0, slash + 1);
    // For a file directly under the root, substr(0, 0) would be an empty path, so the root is
    // named outright.
    const std::filesystem::path folder = slash == 0 ? std::filesystem::path("/") : std::filesystem::path(path.substr(0, slash));
    std::error_code ec;
    std::vector<std::string> names;
    // The error_code forms keep a missing or unreadable folder from throwing; the loop then just
    // ends.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError)) {
            names.push_back(it->path().filename().string());
        }
    }
    // Directory order is unspecified. Sorting makes the choice repeatable when several names
    // match: "Logo.png" comes before "logo.png".
    std::sort(names.begin(), names.end());
    const std::string wanted = Lower(path);
    for (const std::string& name : names) {
        // The folder part is kept as the caller wrote it, so only the letter case of the file name
        // can differ.
        const std::string listed = prefix + name;
        if (Lower(listed) == wanted) {
            // LoadFile instead of Load, so that a match which does not decode cannot start another
            // search. The first match ends the search either way.
            LoadFile(listed);
            GetImageSize();
            return;
        }
    }
}

bool NImagePNG::Save(const std::string& path) const {
    if (path.empty()) {
        return false;
    }
    return lodepng::save_file(mBytes, path) == 0;
}

std::string NImagePNG::Base64Encode() const {
    std::string text;
    text.reserve((mBytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Three bytes form 24 bits, cut into four 6-bit indexes from the top: 0x4D 0x61 0x6E gives
    // "TWFu".
    for (; i + 3 <= mBytes.size(); i += 3) {
        const std::uint32_t v = (mBytes[i] << 16) | (mBytes[i + 1] << 8) | mBytes[i + 2];
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += kAlphabet[v & 63];
    }
    const std::size_t rest = mBytes.size() - i;
    // One byte fills two characters, the second padded with four zero bits: 0x4D gives "TQ==". Two
    // bytes fill three characters.
    if (rest == 1) {
        const std::uint32_t v = mBytes[i] << 16;
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += "==";
    } else if (rest == 2) {
        const std::uint32_t v = (mBytes[i] << 16) | (mBytes[i + 1] << 8);
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += '=';
    }
    return text;
}

void NImagePNG::Base64Decode(const std::string& text) {
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        const int v = Base64Value(c);
        if (v < 0) {
            break; // "=" or any character outside the alphabet ends the text
        }
        group = (group << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            bytes.push_back(static_cast<unsigned char>((group >> 16) & 0xFF));
            bytes.push_back(static_cast<unsigned char>((group >> 8) & 0xFF));
            bytes.push_back(static_cast<unsigned char>(group & 0xFF));
            group = 0;
            count = 0;
        }
    }
    // Two left-over characters hold 12 bits, of which the low 4 are padding: "TQ" is 1232, and
    // 1232 >> 4 is 0x4D. Three hold 18 bits with 2 of padding. A single one has too few bits for a
    // byte and is dropped.
    if (count == 2) {
        bytes.push_back(static_cast<unsigned char>((group >> 4) & 0xFF));
    } else if (count == 3) {
        bytes.push_back(static_cast<unsigned char>((group >> 10) & 0xFF));
        bytes.push_back(static_cast<unsigned char>((group >> 2) & 0xFF));
    }
    mBytes = std::move(bytes);
}

void NImagePNG::WriteObject(std::shared_ptr<NOutputStream> out) {
    if (!out) {
        return;
    }
    for (unsigned char b : mBytes) {
        out->Write(static_cast<char>(b));
    }
}

void NImagePNG::ReadObject(std::shared_ptr<NInputStream> in) {
    Clear();
    if (!in) {
        return;
    }
    // The bytes are written without a length, so nothing in the stream marks their end and the
    // image must be the last object in it.
    while (!in->IsEmpty()) {
        mBytes.push_back(static_cast<unsigned char>(in->Read(true)));
    }
    GetImageSize();
}

} // namespace NUtils
