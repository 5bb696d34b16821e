// The MJPEG stream as the programs outside the machine see it: a headless
// Chromium showing it in an <img> (the HMI's way to show it) and curl reading
// its first part byte for byte. Both programs come from the system; when one
// is missing the test skips, unless the test script promised the test
// programs (ARVEX_TEST_BROKERS=required), where it fails.

#include "ui/graphics/mjpeg/MJPEGStreamer.h"

#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"
#include "ui/tests/graphics/StreamClient.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

extern char** environ;

using namespace std::chrono_literals;

namespace {

// The program's full path when it is on the PATH.
std::optional<std::string> FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// A program the test runs, in a process group of its own (a browser starts
// helpers), its output in a file. Stopped by its group id if still running
// when the test ends.
class Program {
public:
    Program(const std::vector<std::string>& argv, const std::string& outputFile)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&mPid, args[0], &actions, &attributes, args.data(), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~Program()
    {
        if (mPid > 0 && !mExit) {
            ::kill(-mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        if (mPid > 0) // helpers the program left behind in its group
            ::kill(-mPid, SIGKILL);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return mPid > 0; }

    // The exit status once the program ended within the time, or nothing.
    std::optional<int> Wait(std::chrono::milliseconds timeout)
    {
        ArvexTest::WaitUntil(
            [this] {
                int status = 0;
                if (!mExit && ::waitpid(mPid, &status, WNOHANG) == mPid)
                    mExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return mExit.has_value();
            },
            timeout, 20ms);
        return mExit;
    }

private:
    pid_t mPid = -1;
    std::optional<int> mExit;
};

std::string ReadAll(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Tail(const std::string& text, size_t n = 1500)
{
    return text.size() <= n ? text : text.substr(text.size() - n);
}

// The frame every test streams: one solid colour, far from the white page.
const cv::Scalar kFrameColour(40, 160, 220); // BGR: an orange
constexpr int kFrameWidth = 160;
constexpr int kFrameHeight = 120;

std::string SolidJpeg()
{
    const cv::Mat image(kFrameHeight, kFrameWidth, CV_8UC3, kFrameColour);
    std::vector<uchar> bytes;
    cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, 95});
    return std::string(bytes.begin(), bytes.end());
}

class MJPEGExternalClient : public testing::Test {
protected:
    void SetUp() override
    {
        mPort = StreamTest::FreePort();
        mStreamer.start(mPort, 2);
        ASSERT_TRUE(mStreamer.isRunning());
        // A camera-like source: the same frame again and again, so that a
        // client sees one whenever it comes.
        mStreamer.publish("/bgr", mFrame);
        mSource = std::thread([this] {
            while (!mStop) {
                mStreamer.publish("/bgr", mFrame);
                std::this_thread::sleep_for(30ms);
            }
        });
    }
    void TearDown() override
    {
        mStop = true;
        if (mSource.joinable())
            mSource.join();
        mStreamer.stop();
    }

    // A program the test needs is missing: a failure under the test script,
    // a skip when run by hand.
    static void Missing(const std::string& name)
    {
        if (ArvexTest::BrokersRequired())
            ADD_FAILURE() << name << " is not installed (scripts/deps.sh installs it), "
                          << "but the test script runs the tests that need it";
        else
            GTEST_SKIP() << name << " is not installed";
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(mPort) + "/bgr"; }

    const std::string mFrame = SolidJpeg();
    int mPort = 0;
    brenlow::MJPEGStreamer mStreamer;
    std::atomic<bool> mStop{false};
    std::thread mSource;
    TempFolder mFolder;
};

} // namespace

TEST_F(MJPEGExternalClient, ChromiumShowsTheStreamInAnImage)
{
    const auto chromium = FindProgram("chromium");
    if (!chromium)
        return Missing("chromium");

    // The stream fills the top left of a white page, the rest stays white.
    const std::string page = mFolder / "stream.html";
    mFolder.WriteFile("stream.html", "<!DOCTYPE html><html><body style=\"margin:0;background:#ffffff\">"
                                     "<img id=\"stream\" style=\"display:block\" width=\"" +
                                         std::to_string(kFrameWidth) + "\" height=\"" +
                                         std::to_string(kFrameHeight) + "\" src=\"" + Url() +
                                         "\"></body></html>");
    const std::string shot = mFolder / "shot.png";
    const std::string profile = mFolder / "profile";
    std::filesystem::create_directories(profile);
    Program browser({*chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--hide-scrollbars", "--user-data-dir=" + profile, "--screenshot=" + shot,
                     "--window-size=320,240", "file://" + page},
                    mFolder / "chromium.log");
    ASSERT_TRUE(browser.Started()) << "could not start " << *chromium;
    // A browser starts slowly on a loaded machine.
    const auto exit = browser.Wait(90s);
    const std::string log = ReadAll(mFolder / "chromium.log");
    ASSERT_TRUE(exit) << "chromium did not finish within 90 s; its output:\n" << Tail(log);
    ASSERT_EQ(*exit, 0) << "chromium failed; its output:\n" << Tail(log);

    const cv::Mat screen = cv::imread(shot, cv::IMREAD_COLOR);
    ASSERT_FALSE(screen.empty()) << "no screenshot was written; chromium's output:\n" << Tail(log);
    ASSERT_GE(screen.cols, kFrameWidth + 20);
    ASSERT_GE(screen.rows, kFrameHeight + 20);
    std::filesystem::create_directories(ARVEX_TEST_ARTEFACTS);
    cv::imwrite(std::string(ARVEX_TEST_ARTEFACTS) + "/chromium_stream.png", screen);

    // The image loaded: its whole area has the frame's colour (JPEG leaves a
    // few levels of noise); beside it the page is white.
    const cv::Rect inner(4, 4, kFrameWidth - 8, kFrameHeight - 8);
    cv::Scalar mean, deviation;
    cv::meanStdDev(screen(inner), mean, deviation);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(mean[c], kFrameColour[c], 6.0)
            << "channel " << c << " of the image area: the stream's frame was not shown (a broken or "
            << "missing image shows otherwise); see artefacts/chromium_stream.png";
        EXPECT_LT(deviation[c], 4.0) << "channel " << c << ": the image area is not one colour";
    }
    const cv::Vec3b beside = screen.at<cv::Vec3b>(kFrameHeight + 10, kFrameWidth + 10);
    EXPECT_EQ(beside, cv::Vec3b(255, 255, 255)) << "the page beside the image is not white";
}

TEST_F(MJPEGExternalClient, CurlReadsTheFirstPartWhole)
{
    const auto curl = FindProgram("curl");
    if (!curl)
        return Missing("curl");

    const std::string body = mFolder / "stream.bin";
    const std::string headers = mFolder / "headers.txt";
    Program reader({*curl, "--silent", "--show-error", "--no-buffer", "--max-time", "60", "--dump-header", headers,
                    "--output", body, Url()},
                   mFolder / "curl.log");
    ASSERT_TRUE(reader.Started());

    // Enough for the head of the first part, its frame and the next boundary;
    // then the server stops and curl sees the end of the stream.
    const std::string partHead = "--brenlowmjpegstreamer\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                 std::to_string(mFrame.size()) + "\r\n\r\n";
    const std::string nextBoundary = "--brenlowmjpegstreamer\r\n";
    const size_t wanted = partHead.size() + mFrame.size() + nextBoundary.size();
    const bool received = ArvexTest::WaitUntil(
        [&] {
            std::error_code ec;
            const auto size = std::filesystem::file_size(body, ec);
            return !ec && size >= wanted;
        },
        30s, 20ms);
    TearDown();
    const auto exit = reader.Wait(30s);
    const std::string log = ReadAll(mFolder / "curl.log");
    ASSERT_TRUE(received) << "curl did not receive a whole part within 30 s; its output:\n" << log;
    ASSERT_TRUE(exit) << "curl did not end when the server stopped";

    const std::string head = ReadAll(headers);
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("Content-Type: multipart/x-mixed-replace; boundary=brenlowmjpegstreamer\r\n"),
              std::string::npos)
        << head;

    const std::string stream = ReadAll(body);
    ASSERT_GE(stream.size(), wanted);
    EXPECT_EQ(stream.substr(0, partHead.size()), partHead) << "the first part's head";
    const std::string jpeg = stream.substr(partHead.size(), mFrame.size());
    EXPECT_TRUE(jpeg == mFrame) << "the first part's bytes are not the frame";
    // Exactly Content-Length bytes: the next part's boundary follows at once.
    EXPECT_EQ(stream.substr(partHead.size() + mFrame.size(), nextBoundary.size()), nextBoundary)
        << "the next boundary does not follow the frame's last byte";
    const cv::Mat decoded = cv::imdecode(std::vector<uchar>(jpeg.begin(), jpeg.end()), cv::IMREAD_COLOR);
    ASSERT_FALSE(decoded.empty()) << "the part does not decode as a JPEG";
    EXPECT_EQ(decoded.cols, kFrameWidth);
    EXPECT_EQ(decoded.rows, kFrameHeight);
}
