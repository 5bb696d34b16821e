// A descriptor decoupled from its reader: writers never wait on a reader
// that does not read, what it holds reaches the reader in order once it
// reads, and what is past the bound is dropped and said.

#include "nutils/system/NStandardOutput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    ~Pipe()
    {
        for (int fd : {read, write})
            if (fd >= 0)
                ::close(fd);
    }
    std::string ReadAll(std::size_t expected, std::chrono::milliseconds within)
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + within;
        ::fcntl(read, F_SETFL, O_NONBLOCK);
        char buffer[65536];
        while (got.size() < expected && std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::read(read, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<std::size_t>(n));
            else
                std::this_thread::sleep_for(1ms);
        }
        return got;
    }
};

std::string Lines(std::size_t count, char mark)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += std::string(1, mark) + std::to_string(i) + " Receiving true for eStopPressed from MQTT server\n";
    return text;
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

TEST(StandardOutput, WritersNeverWaitOnAReaderThatDoesNotReadAndLoseNothingWithinTheBound)
{
    Pipe out; // a reader that reads nothing until the end
    ASSERT_GE(out.write, 0);
    NUtils::NStandardOutput* decoupled = NUtils::NStandardOutput::DecoupleDescriptor(out.write, 8u << 20);
    ASSERT_NE(decoupled, nullptr);

    // Far more than the pipe holds (64 KiB): without the decoupling the
    // writer waits for ever.
    const std::string text = Lines(40000, 'a');
    ASSERT_GT(text.size(), std::size_t{2} << 20);
    auto written = std::async(std::launch::async, [&] { return WriteAll(out.write, text); });
    const bool promptly = written.wait_for(60s) == std::future_status::ready;
    std::string got;
    if (!promptly)
        got = out.ReadAll(text.size(), 120s); // lets the writer end
    ASSERT_TRUE(promptly) << "the writer waited on the reader";
    EXPECT_TRUE(written.get());

    got = out.ReadAll(text.size(), 120s);
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text) << "not in order or not whole";
    EXPECT_TRUE(decoupled->FlushAll(10s));
    EXPECT_EQ(decoupled->DroppedBytes(), 0u);
}

TEST(StandardOutput, PastTheBoundOutputIsDroppedAndSaidOnceTheReaderCatchesUp)
{
    Pipe out;
    ASSERT_GE(out.write, 0);
    NUtils::NStandardOutput* decoupled = NUtils::NStandardOutput::DecoupleDescriptor(out.write, 256u << 10);
    ASSERT_NE(decoupled, nullptr);

    const std::string text = Lines(60000, 'b');
    auto written = std::async(std::launch::async, [&] { return WriteAll(out.write, text); });
    const bool promptly = written.wait_for(60s) == std::future_status::ready;
    if (!promptly)
        out.ReadAll(text.size(), 120s); // lets the writer end
    ASSERT_TRUE(promptly) << "the writer waited on the reader";
    EXPECT_TRUE(written.get());

    // The reader catches up: everything handed on arrives.
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        got += out.ReadAll(1, 100ms);
        if (decoupled->FlushAll(0ms)) {
            got += out.ReadAll(1, 100ms);
            break;
        }
    }
    // What came through is the text less what was dropped, and each drop
    // is said with its size.
    const std::string said = " bytes of standard output dropped: its reader fell behind]\n";
    std::size_t toldDropped = 0;
    std::string kept;
    for (std::size_t at = 0; at < got.size();) {
        const std::size_t note = got.find('[', at);
        const std::size_t end = note == std::string::npos ? std::string::npos : got.find(said, note);
        if (note == std::string::npos || end == std::string::npos) {
            kept += got.substr(at);
            break;
        }
        kept += got.substr(at, note - at);
        toldDropped += std::stoul(got.substr(note + 1, end - note - 1));
        at = end + said.size();
    }
    EXPECT_GT(decoupled->DroppedBytes(), 0u);
    EXPECT_EQ(toldDropped, decoupled->DroppedBytes());
    EXPECT_EQ(kept.size() + toldDropped, text.size());
    EXPECT_EQ(kept.substr(0, 4096), text.substr(0, 4096));
}

} // namespace
