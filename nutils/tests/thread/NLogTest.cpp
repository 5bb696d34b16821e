/*
 * Checks the logger from the call that queues a line to the text that ends up in the file of its
 * category. Lines are queued by NLog::Log and written later, so the tests either poll the file
 * until enough lines are there or force the writing with WriteAll, WriteLog or the deletion of the
 * log. The log object, its folder and the minimum level are shared by the whole process; the
 * fixture therefore redirects the folder before each of its tests and restores folder and level
 * afterwards. Queued lines must be flushed before the folder changes, or they would land in the
 * wrong one.
 */
#include "nutils/thread/NLog.h"

#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {
// Matches the 23 characters of the time stamp. With the blank behind it, the rest of a line starts
// at offset 24, which the tests below rely on.
const char* const kStamp = R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3})";

// Text behind the last newline counts as a line too, and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Logs into a fresh folder for one test and puts the previous folder back.
class NLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        mPrevious = NLog::GetLogPath();
        NLog::GetInstance()->WriteAll(); // nothing of earlier tests left in the queue
        // The closing slash is needed because file names are appended directly to the path.
        NLog::SetLogPath(mDir.Path().string() + "/logs/");
    }
    void TearDown() override
    {
        // Back to the level the other tests expect, under which 7 is still written and 8 is
        // dropped.
        NLog::mMinLogLevel = 7;
        // Flushes while the path still points to the temporary folder. After a test that deleted
        // the log, GetInstance creates it again here.
        NLog::GetInstance()->WriteAll();
        NLog::SetLogPath(mPrevious);
    }

    std::string LogFile(const std::string& name) const { return mDir.ReadFile("logs/" + name); }

    // Waits (a few seconds at most) until the file holds the number of lines.
    std::vector<std::string> WaitForLines(const std::string& name, size_t count) const
    {
        // When the ten seconds run out, the lines read last are returned, so callers must check
        // the size themselves. More lines than asked for can come back as well.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<std::string> lines;
        while (std::chrono::steady_clock::now() < deadline) {
            lines = Lines(LogFile(name));
            if (lines.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
    }

    TempFolder mDir;
    std::string mPrevious;
};

TEST_F(NLogTest, LineFormatAndLevelTags)
{
    NLogSource source("Mqtt (IO)");
    NLog::Log(&source, NLog::LOG_MACHINE, 2, "value %d of %s", 5, "x");
    auto lines = WaitForLines("machine.log", 1);
    ASSERT_EQ(lines.size(), 1u);
    // The parentheses of the source name are escaped, as they would otherwise form a group in the
    // pattern.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(std::string(kStamp) + R"( \[WRN\] Mqtt \(IO\): value 5 of x)")))
        << lines[0];
    EXPECT_EQ(LogFile("machine.log").back(), '\n');

    // Levels 3 and 4 share a tag, as do 5 and 6. Levels of 0 and below are written, not dropped,
    // and get a text in place of the tag.
    struct Case {
        int level;
        const char* tag;
    } cases[] = {{1, "[ERR]"}, {2, "[WRN]"}, {3, "[USR]"}, {4, "[USR]"}, {5, "[SWD]"},
                 {6, "[SWD]"}, {7, "[DBG]"}, {0, "(unknown category): "}, {-3, "(unknown category): "}};
    for (auto& c : cases)
        NLog::Log(std::string("src"), NLog::LOG_TPL, c.level, "level %d", c.level);
    lines = WaitForLines("tpl.log", std::size(cases));
    ASSERT_EQ(lines.size(), std::size(cases));
    // The text for unknown levels ends in a blank of its own, so two blanks stand before "src" in
    // those lines.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[i].substr(24), std::string(cases[i].tag) + " src: level " + std::to_string(cases[i].level));
}

TEST_F(NLogTest, DroppedLines)
{
    NLog::Log(std::string("drop"), NLog::LOG_UI, 8, "above the minimum level");
    // The limit itself still passes: with 4 set, levels 5 to 7 are dropped and the level 4 line
    // below is kept.
    NLog::mMinLogLevel = 4;
    for (int level = 5; level <= 7; ++level)
        NLog::Log(std::string("drop"), NLog::LOG_UI, level, "level %d", level);
    NLog::Log(static_cast<const NLogSource*>(nullptr), NLog::LOG_UI, 1, "no source");
    NLog::Log(std::string("drop"), 19, 1, "no such category");
    NLog::Log(std::string("drop"), -1, 1, "no such category");
    // The line to keep is logged last. Lines of a category stay in order, so one wrongly let
    // through would already be in the file when this one arrives.
    NLog::Log(std::string("kept"), NLog::LOG_UI, 4, "level 4");
    auto lines = WaitForLines("ui.log", 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[USR] kept: level 4"), std::string::npos);
}

TEST_F(NLogTest, LongMessagesAreCut)
{
    std::string message(3000, 'm');
    NLog::Log(std::string("s"), NLog::LOG_SYS, 1, "%s", message.c_str());
    auto lines = WaitForLines("sys.log", 1);
    ASSERT_EQ(lines.size(), 1u);
    // 24 for the stamp and its blank, 6 for "[ERR] ", 3 for "s: ", and 2046 of the 3000 characters
    // of the message.
    EXPECT_EQ(lines[0].size(), 24u + 6 + 3 + 2046);
}

TEST_F(NLogTest, EightThreadsLoseNothingAndKeepTheirOrder)
{
    const int kThreads = 8, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads start.
        threads.emplace_back([t] {
            // The source ends with its thread, perhaps before its lines are written, and its name
            // must still appear in them.
            NLogSource source("worker " + std::to_string(t));
            for (int i = 0; i < kLines; ++i)
                NLog::Log(&source, NLog::LOG_CYCLE, 5, "line %d", i);
        });
    }
    for (auto& t : threads)
        t.join();
    auto lines = WaitForLines("cycle.log", kThreads * kLines);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // Holds, for each thread, the number its next line should have.
    std::vector<int> next(kThreads, 0);
    // One digit is enough for threads 0 to 7; more than ten threads would need a wider pattern.
    std::regex format(std::string(kStamp) + R"( \[SWD\] worker (\d): line (\d+))");
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, format)) << line;
        int t = std::stoi(m[1]);
        EXPECT_EQ(std::stoi(m[2]), next[t]) << "thread " << t << " out of order";
        // Continues from the number found, so a single gap is reported once and not for all later
        // lines.
        next[t] = std::stoi(m[2]) + 1;
    }
    // Ending at 500 for each thread, with 4000 lines in total, rules out both lost and doubled
    // lines.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines);
}

TEST_F(NLogTest, CategoriesKeepTheirOwnOrder)
{
    for (int i = 0; i < 10; ++i) {
        NLog::Log(std::string("a"), NLog::LOG_DCS, 3, "dcs %d", i);
        NLog::Log(std::string("b"), NLog::LOG_TEST_SCREEN, 3, "screen %d", i);
    }
    auto dcs = WaitForLines("dcs.log", 10);
    auto screen = WaitForLines("test screen.log", 10);
    ASSERT_EQ(dcs.size(), 10u);
    ASSERT_EQ(screen.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_NE(dcs[i].find("a: dcs " + std::to_string(i)), std::string::npos);
        EXPECT_NE(screen[i].find("b: screen " + std::to_string(i)), std::string::npos);
    }
}

TEST_F(NLogTest, RollsOverAboveTheCategoryLimit)
{
    // The sizes lie on both sides of each limit: a file of 61000 bytes rolls over, one of 60999 is
    // continued. The size counts as it was before the new line is added.
    struct Case {
        int category;
        const char* name;
        size_t size;
        bool rolls;
    } cases[] = {
        {NLog::LOG_TOOLS, "tools", 61000, true},
        {NLog::LOG_TOOLS, "tools", 60999, false},
        {NLog::LOG_TEST_SCREEN, "test screen", 513000, true},
        {NLog::LOG_TEST_SCREEN, "test screen", 512999, false},
    };
    for (auto& c : cases) {
        std::string current = std::string(c.name) + ".log";
        std::string previous = std::string(c.name) + "0.log";
        // Both files are written afresh for each case, so the outcome of one case does not affect
        // the next.
        mDir.WriteFile("logs/" + current, std::string(c.size, 'x'));
        mDir.WriteFile("logs/" + previous, "older");
        NLog::Log(std::string("roll"), c.category, 1, "after");
        NLog::GetInstance()->WriteLog(c.category);
        std::string now = LogFile(current);
        if (c.rolls) {
            // The full file took the place of "older", and the new line went to a fresh file.
            EXPECT_EQ(LogFile(previous).size(), c.size) << c.name;
            EXPECT_EQ(Lines(now).size(), 1u) << c.name;
        } else {
            EXPECT_EQ(LogFile(previous), "older") << c.name;
            EXPECT_EQ(now.substr(0, c.size), std::string(c.size, 'x')) << c.name;
            // The old content has no newline, so the new line follows the last 'x' directly and
            // must be cut off at the old size before counting.
            EXPECT_EQ(Lines(now.substr(c.size)).size(), 1u) << c.name;
        }
        EXPECT_NE(now.find("roll: after\n"), std::string::npos) << c.name;
    }
}

TEST_F(NLogTest, OnePassWithOneLineTouchesOnlyTheFilesItMust)
{
    NLog::Log(std::string("one"), NLog::LOG_CYCLE, 1, "single");
    NLog::GetInstance()->WriteAll();
    std::set<std::string> files;
    for (auto& entry : fs::directory_iterator(mDir.Path() / "logs"))
        files.insert(entry.path().filename().string());
    // The size check of category 0 ran while the line was still queued.
    EXPECT_EQ(files, (std::set<std::string>{"init.log", "cycle.log"}));
    EXPECT_EQ(LogFile("init.log"), "");
    EXPECT_EQ(Lines(LogFile("cycle.log")).size(), 1u);
    EXPECT_EQ(NLog::GetInstance()->GetQueuedCount(), 0u);
}

TEST_F(NLogTest, ClearLogKeepsThePredecessor)
{
    mDir.WriteFile("logs/comm.log", "current");
    mDir.WriteFile("logs/comm0.log", "previous");
    NLog::ClearLog(NLog::LOG_COMM);
    // Clearing removes the current file instead of leaving it empty.
    EXPECT_FALSE(fs::exists(mDir.Path() / "logs/comm.log"));
    EXPECT_EQ(LogFile("comm0.log"), "previous");
    NLog::ClearLog(NLog::LOG_COMM); // missing: no error
    EXPECT_EQ(NLog::GetLog(NLog::LOG_COMM), "Not yet implemented");
    EXPECT_EQ(NLog::GetInstance()->GetLogFileName(NLog::LOG_PVT_SENDER), NLog::GetLogPath() + "pvt_sender.log");
}

// Has a suite name of its own because it needs no fixture, and one suite can't mix TEST with
// TEST_F.
TEST(NLogText, CStyleSafeString)
{
    // The flag spares only carriage return and line feed; the two bytes of the UTF-8 character are
    // escaped even when it is set. The last text is given with its length, since the zero byte
    // would otherwise end it.
    struct Case {
        std::string text;
        bool keep;
        std::string expected;
    } cases[] = {
        {"a\tb", false, "a<09>b"},
        {"\xC3\xA9", true, "<c3><a9>"},
        {"x\r\ny", true, "x\r\ny"},
        {"x\r\ny", false, "x<0d><0a>y"},
        {std::string("z\0~\x7f", 4), false, "z<00>~<7f>"},
    };
    for (auto& c : cases)
        EXPECT_EQ(NLog::GetCStyleSafeString(c.text, c.keep), c.expected);

    // The copy keeps its own name when the source it was made from is renamed.
    NLogSource source("first");
    NLogSource copy(source);
    source.Rename("second");
    EXPECT_EQ(source.GetName(), "second");
    EXPECT_EQ(copy.GetName(), "first");
}

TEST_F(NLogTest, DestroyedLogIgnoresCallsUntilCreatedAgain)
{
    delete NLog::GetInstance();
    NLog::Log(std::string("late"), NLog::LOG_AUTOMATION, 1, "after the end");

    // Several threads asking at once get one and the same new log.
    std::vector<NLog*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = NLog::GetInstance(); });
    for (auto& t : threads)
        t.join();
    for (NLog* log : seen)
        EXPECT_EQ(log, seen[0]);

    NLog::Log(std::string("again"), NLog::LOG_AUTOMATION, 1, "logging again");
    auto lines = WaitForLines("automation.log", 1);
    // Exactly one line also proves that "late" was dropped, as it went to the same category.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("again: logging again"), std::string::npos);
}

TEST_F(NLogTest, LinesStillQueuedWhenTheLogEndsAreWritten)
{
    // The log thread writes once a second: lines logged just before the log
    // ends (as at the end of the process) are still in the queue then.
    NLog::GetInstance()->WriteAll();
    for (int i = 0; i < 5; ++i)
        NLog::Log(std::string("last"), NLog::LOG_AUTOMATION, 1, "line %d", i);
    delete NLog::GetInstance();

    // Reads the file at once, without waiting: the deletion must have written the whole queue
    // before it returned.
    const auto lines = Lines(LogFile("automation.log"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[4].find("last: line 4"), std::string::npos);
}

} // namespace
