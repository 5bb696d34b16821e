#pragma once
// A private temporary folder per test, and small builders shared by the tests.

#include "edgeprofile/NLensProfilePoint.h"
#include "edgeprofile/NLensProfileSegment.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class TempFolder {
public:
    TempFolder()
    {
        static std::atomic<int> counter{0};
        auto base = std::filesystem::temp_directory_path();
        for (;;) {
            mPath = base / ("arvex_edgeprofile_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
            if (std::filesystem::create_directory(mPath))
                break;
        }
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return (mPath / name).string(); }
    void WriteFile(const std::string& name, const std::string& content) const
    {
        std::ofstream out(mPath / name, std::ios::binary);
        out << content;
    }
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(mPath / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path mPath;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A profile point in the plane at angle a (radians), with a Type.
inline NEdgeProfile::NLensProfilePoint RZ(double r, double z, int type = 0, double a = 0.0)
{
    NEdgeProfile::NLensProfilePoint p;
    p.R.SetValue(r);
    p.A.SetRadians(a);
    p.Z.SetValue(z);
    p.Type.SetValue(type);
    return p;
}

inline NEdgeProfile::NLensProfileSegment Seg(std::initializer_list<NEdgeProfile::NLensProfilePoint> points)
{
    NEdgeProfile::NLensProfileSegment s;
    for (const auto& p : points)
        s.AddPoint(p);
    return s;
}
