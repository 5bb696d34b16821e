// The pictures of the working folder: every picture a source of the program
// names (a quoted relative path ending in ".png", tests aside) is drawn,
// reads back as a picture with something on it, and is in the working folder
// the machine is given.
#include "AppTestSupport.h"

#include "app/pictures/NPictureBook.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

// Every picture path quoted in the program's sources below the folder; test
// code, build trees and hidden folders are left out.
std::set<std::string> PicturesNamedBySources(const fs::path& root)
{
    static const std::regex quoted(R"re("([A-Za-z0-9_.-]+(?:/[A-Za-z0-9_.-]+)+\.png)")re");
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string leaf = it->path().filename().string();
        if (it->is_directory()) {
            if (leaf == "tests" || leaf == "testing" || leaf.rfind("build", 0) == 0 || leaf.rfind('.', 0) == 0)
                it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        if (extension != ".cpp" && extension != ".h" && extension != ".hpp")
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (auto m = std::sregex_iterator(text.begin(), text.end(), quoted); m != std::sregex_iterator(); ++m)
            names.insert((*m)[1].str());
    }
    return names;
}

const std::set<std::string>& NamedPictures()
{
    static const std::set<std::string> names = PicturesNamedBySources(ARVEX_SOURCE_DIR);
    return names;
}

std::string Listed(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += "\n  " + name;
    return text;
}

TEST(AppWorkingFolderPictures, TheSourcesAreReadForTheNamesTheDialogsAndPagesUse)
{
    // Names from the recut dialog, the reset dialog, the production page and
    // a calibration step: a scan that misses them reads nothing.
    for (const char* expected : {"images/message/recut/LoadRecutLens.png", "CalImages/reset.png",
                                 "CalImages/MACHINE_IDLE.png", "CalImages/6-BaseBevelUnload.png",
                                 "CalImages/RotateForMaxRunout.png", "CalImages/ForceGaugeReading.png"})
        EXPECT_TRUE(NamedPictures().count(expected)) << expected;
    // Test pictures stay out.
    EXPECT_FALSE(NamedPictures().count("images/seven.png"));
}

TEST(AppWorkingFolderPictures, EveryNamedPictureIsDrawnDistinctAndReadable)
{
    TempFolder folder;
    const std::size_t written = NPictures::WritePictures(folder.Path());
    EXPECT_EQ(written, NPictures::PictureNames().size());

    std::vector<std::string> missing;
    std::vector<std::string> unreadable;
    std::vector<std::string> empty;
    std::map<std::string, std::string> drawnAs; // PNG bytes -> first name drawn so
    for (const std::string& name : NamedPictures()) {
        const fs::path path = folder.Path() / name;
        if (!fs::exists(path)) {
            missing.push_back(name);
            continue;
        }
        const cv::Mat picture = cv::imread(path.string(), cv::IMREAD_COLOR);
        if (picture.cols != NPictures::kWidth || picture.rows != NPictures::kHeight) {
            unreadable.push_back(name);
            continue;
        }
        // Something drawn: more than the frame differs from the white paper.
        cv::Mat grey;
        cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
        const int marked = picture.cols * picture.rows - cv::countNonZero(grey >= 250);
        if (marked < picture.cols * picture.rows / 50)
            empty.push_back(name);
        const std::string bytes = folder.ReadFile(name);
        const auto [first, isNew] = drawnAs.emplace(bytes, name);
        EXPECT_TRUE(isNew) << name << " is drawn the same as " << first->second;
    }
    EXPECT_TRUE(missing.empty()) << "pictures the program names but nothing draws:" << Listed(missing);
    EXPECT_TRUE(unreadable.empty()) << "pictures that do not read back at their size:" << Listed(unreadable);
    EXPECT_TRUE(empty.empty()) << "pictures with nearly nothing on them:" << Listed(empty);
}

TEST(AppWorkingFolderPictures, AFolderThatCannotBeWrittenIsAnError)
{
    TempFolder folder;
    folder.WriteFile("taken", "a file where the pictures' folder would be");
    EXPECT_THROW(NPictures::WritePictures(folder.Path() / "taken"), std::runtime_error);
    EXPECT_TRUE(NPictures::DrawPicture("CalImages/NoSuchPicture.png").empty());
}

TEST(AppWorkingFolderPictures, TheMachinesWorkingFolderHoldsEveryNamedPicture)
{
    AppTest::MachineFolder folder;
    std::vector<std::string> missing;
    for (const std::string& name : NamedPictures()) {
        const cv::Mat picture = cv::imread((folder.Path() / name).string(), cv::IMREAD_COLOR);
        if (picture.empty())
            missing.push_back(name);
    }
    EXPECT_TRUE(missing.empty()) << "pictures missing from the working folder:" << Listed(missing);
}

} // namespace
