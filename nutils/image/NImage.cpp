/*
 * Fills, resamples and draws into a flat array of packed RGB pixels. The array holds width times
 * height elements from construction on, and the index formula relies on that. Single-pixel access
 * goes through bounds-checked calls, which lets line drawing and resampling run past an edge
 * without checks of their own. Whole-image operations walk the array directly.
 */
#include "nutils/image/NImage.h"

#include "nutils/geometry/NLine.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace NUtils {

// The cast comes before the multiplication so that the product is formed in std::size_t, not in 32
// bits.
NImage::NImage(std::uint32_t width, std::uint32_t height)
    : mWidth(width), mHeight(height), mPixels(static_cast<std::size_t>(width) * height, 0u) {}

NImage::NImage(const NImage* source, std::uint32_t width, std::uint32_t height) : NImage(width, height) {
    if (source == nullptr) {
        return;
    }
    // Source pixels per target pixel. Going from 4 columns to 2 gives sx = 2, so target columns 0
    // and 1 read source columns 0 and 2.
    const float sx = static_cast<float>(source->mWidth) / static_cast<float>(width);
    const float sy = static_cast<float>(source->mHeight) / static_cast<float>(height);
    for (std::uint32_t r = 0; r < height; ++r) {
        const auto sr = static_cast<std::uint32_t>(static_cast<float>(r) * sy);
        for (std::uint32_t c = 0; c < width; ++c) {
            const auto sc = static_cast<std::uint32_t>(static_cast<float>(c) * sx);
            mPixels[c + static_cast<std::size_t>(r) * width] = source->GetPixel(sc, sr);
        }
    }
}

NImage::NImage(const NImage* source) {
    if (source != nullptr) {
        *this = *source;
    }
}

std::uint32_t NImage::GetPixel(std::uint32_t col, std::uint32_t row) const {
    // Both tests are needed: a column past the width would otherwise index into the next row.
    if (col >= mWidth || row >= mHeight) {
        return 0;
    }
    return mPixels[col + static_cast<std::size_t>(row) * mWidth];
}

void NImage::SetPixel(std::uint32_t col, std::uint32_t row, std::uint32_t value) {
    if (col >= mWidth || row >= mHeight) {
        return;
    }
    mPixels[col + static_cast<std::size_t>(row) * mWidth] = value;
}

// Components are masked, not clamped: 256 becomes 0 and -1 becomes 255.
std::uint32_t NImage::MakeColour(int red, int green, int blue) {
    return (static_cast<std::uint32_t>(red & 0xFF) << 16) | (static_cast<std::uint32_t>(green & 0xFF) << 8) |
           static_cast<std::uint32_t>(blue & 0xFF);
}

void NImage::SetPixel(std::uint32_t col, std::uint32_t row, int red, int green, int blue) {
    SetPixel(col, row, MakeColour(red, green, blue));
}

void NImage::SetAllPixel(std::uint32_t value) {
    for (auto& p : mPixels) {
        p = value;
    }
}

void NImage::SetAllPixel(int red, int green, int blue) { SetAllPixel(MakeColour(red, green, blue)); }

void NImage::ImportPngBuffer(const std::vector<unsigned char>& rgba) {
    // The integer division drops an incomplete last pixel: 10 bytes cover 2 pixels.
    const std::size_t covered = rgba.size() / 4;
    for (std::size_t i = 0; i < mPixels.size() && i < covered; ++i) {
        mPixels[i] = (static_cast<std::uint32_t>(rgba[4 * i]) << 16) |
                     (static_cast<std::uint32_t>(rgba[4 * i + 1]) << 8) | static_cast<std::uint32_t>(rgba[4 * i + 2]);
    }
}

void NImage::DrawLine(const NLine& line, std::uint32_t colour, bool dashed) {
    float x0 = static_cast<float>(line.GetLineX1());
    float x1 = static_cast<float>(line.GetLineX2());
    float y0 = static_cast<float>(line.GetLineY1());
    float y1 = static_cast<float>(line.GetLineY2());
    // Coordinates that do not fit an int cannot be stepped through.
    for (float v : {x0, x1, y0, y1}) {
        // NaN compares false with the limit, so it needs the isfinite test. The limit stays below
        // the int maximum, which leaves room for y + j.
        if (!std::isfinite(v) || std::fabs(v) >= 2.0e9f) {
            return;
        }
    }
    const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
    // Swapping the axes makes x the longer direction, so one loop serves all slopes; the swap is
    // undone when the pixel is set.
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    // The loop only counts upwards. After this swap the undrawn end is the one with the larger
    // major coordinate, whichever end of the line that was.
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const float dx = x1 - x0;
    const float dy = std::fabs(y1 - y0);
    // Starting at half of dx centres the steps. From (0,0) to (4,2) the error starts at 2 and
    // falls by 2 per column, giving rows 0, 0, 1, 1.
    float error = dx / 2.0f;
    const int ystep = y0 < y1 ? 1 : -1;
    int y = static_cast<int>(y0);
    const int xEnd = static_cast<int>(x1);
    for (int x = static_cast<int>(x0); x < xEnd; ++x) {
        if (!(dashed && x % 10 > 4)) {
            // The thickness runs across the major axis: three rows for a flat line, three columns
            // for a steep one.
            for (int j = -1; j <= 1; ++j) {
                if (steep) {
                    SetPixel(static_cast<std::uint32_t>(y + j), static_cast<std::uint32_t>(x), colour);
                } else {
                    SetPixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y + j), colour);
                }
            }
        }
        error -= dy;
        if (error < 0.0f) {
            y += ystep;
            error += dx;
        }
    }
}

} // namespace NUtils
