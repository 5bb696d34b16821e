#pragma once
// A raw RGB pixel buffer: width x height values 0x00RRGGBB, row-major
// (the pixel of column c and row r is element c + r * width).

#include <cstdint>
#include <vector>

namespace NUtils {

class NLine;

class NImage {
public:
    NImage() = default;
    // Allocates width x height pixels (callers fill them).
    NImage(std::uint32_t width, std::uint32_t height);
    // Nearest-neighbour resampling of the source to the new size; a null
    // source leaves the new pixels unfilled.
    NImage(const NImage* source, std::uint32_t width, std::uint32_t height);
    // Copy of the pointed-to image; a null source gives an empty image.
    explicit NImage(const NImage* source);
    NImage(const NImage& other) = default;
    NImage& operator=(const NImage& other) = default;
    virtual ~NImage() = default;

    std::uint32_t GetWidth() const { return mWidth; }
    std::uint32_t GetHeight() const { return mHeight; }
    std::uint32_t* GetImageBuffer() { return mPixels.data(); }
    const std::uint32_t* GetImageBuffer() const { return mPixels.data(); }

    // 0 outside the image.
    std::uint32_t GetPixel(std::uint32_t col, std::uint32_t row) const;
    // A position outside the image is ignored (negative positions arrive as
    // large unsigned values and are ignored too).
    void SetPixel(std::uint32_t col, std::uint32_t row, std::uint32_t value);
    // Only the low byte of each component counts.
    void SetPixel(std::uint32_t col, std::uint32_t row, int red, int green, int blue);
    void SetAllPixel(std::uint32_t value);
    void SetAllPixel(int red, int green, int blue);

    // Takes the pixels of the current size from RGBA bytes (alpha ignored).
    // Pixels the array does not fully cover are left as they are.
    void ImportPngBuffer(const std::vector<unsigned char>& rgba);

    // Draws the segment from (X1, Y1) to (X2, Y2) three pixels thick; the last
    // column (or row, for a steep line) is not drawn. Dashed: five steps on,
    // five off, counted along the major axis from 0.
    void DrawLine(const NLine& line, std::uint32_t colour, bool dashed);

    static std::uint32_t MakeColour(int red, int green, int blue);

private:
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    std::vector<std::uint32_t> mPixels;
};

} // namespace NUtils
