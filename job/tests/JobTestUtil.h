#pragma once
// Helpers shared by the outline tests.

#include "job/outline/NShape.h"
#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace jobtest {

// A whole file as bytes ("" when it cannot be read).
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text key of the NWException a call throws, or "" when it throws none.
inline std::string KeyOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const NUtils::NWException& e) {
        const NUtils::NWStringIdVar id = e.GetErrorID();
        const std::string key = id.GetID().GetKey();
        return (key.empty() || key == "NON_TRANSLATED_ERROR") ? e.GetText().Str() : key;
    }
    return "";
}

// Equal to the last bit, as memory holds them (a NaN equals the same NaN).
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline double Deg(double d) { return d * NAngle::PI / 180.0; }

// A regular polygon about the origin, counter-clockwise from angle 0.
inline void MakePolygon(NJob::NShape& s, int n, double r, double startDeg = 0.0)
{
    for (int i = 0; i < n; ++i) {
        const double a = Deg(startDeg) + i * NAngle::TWO_PI / n;
        s.AddPoint(r * std::cos(a), r * std::sin(a), 0.0);
    }
}

inline void AddXY(NJob::NShape& s, std::initializer_list<std::pair<double, double>> pts)
{
    for (const auto& p : pts)
        s.AddPoint(p.first, p.second, 0.0);
}

class TempDir {
public:
    TempDir()
    {
        static std::atomic<int> counter{0};
        for (;;) {
            mPath = std::filesystem::temp_directory_path() /
                    ("arvex_job_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
            if (std::filesystem::create_directory(mPath))
                break;
        }
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    std::string operator/(const std::string& name) const { return (mPath / name).string(); }
    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

} // namespace jobtest
