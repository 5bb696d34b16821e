/*
 * Pins down the byte format and reading rules of the in-memory stream, a first-in first-out queue:
 * writes add at the back and consuming reads take from the front. The encodings are compared byte
 * by byte and then read back through a second stream that takes over the content of the first.
 * Other tests cover typed reads that throw after consuming bytes, observers called for chosen
 * bytes or for data, copies, and reading by line.
 */
#include "nutils/file/NIoStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace NUtils;

namespace {

// Empties the stream from the front. The argument `true` makes Read consume the byte; without it
// the loop would not end.
std::vector<unsigned char> Drain(NIoStream& s)
{
    std::vector<unsigned char> out;
    while (!s.IsEmpty())
        out.push_back(static_cast<unsigned char>(s.Read(true)));
    return out;
}

using Bytes = std::vector<unsigned char>;

// Counts the notifications and keeps their sender. It does not read the stream, so the content
// stays for the test to check.
struct Counter : NObserver {
    int calls = 0;
    NObservable* lastSource = nullptr;
    void UpdateObserver(NObservable* source, void*) override
    {
        ++calls;
        lastSource = source;
    }
};

// Takes the bare key out of the nested error id, so that the kind of failure can be checked apart
// from its text.
std::string KeyOf(const NWException& e) { return e.GetErrorID().GetID().GetKey(); }

} // namespace

TEST(NIoStream, PrimitiveEncodings)
{
    struct Case {
        const char* what;
        std::function<void(NIoStream&)> write;
        Bytes bytes;
    };
    // Numbers are stored with the low byte first: 4 bytes for an int, 8 for a long, 2 for a short.
    // True is 0xFF and not 1, and a string ends with a zero byte. Data is preceded by its length
    // in 8 bytes, so "xy" takes 10.
    Case cases[] = {
        {"int 1", [](NIoStream& s) { s.WriteBinaryInt(1); }, {0x01, 0x00, 0x00, 0x00}},
        {"int -2", [](NIoStream& s) { s.WriteBinaryInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"double 1.0", [](NIoStream& s) { s.WriteBinaryDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"bool true", [](NIoStream& s) { s.WriteBinaryBool(true); }, {0xFF}},
        {"bool false", [](NIoStream& s) { s.WriteBinaryBool(false); }, {0x00}},
        {"string abc", [](NIoStream& s) { s.WriteBinaryString("abc"); }, {0x61, 0x62, 0x63, 0x00}},
        {"empty string", [](NIoStream& s) { s.WriteBinaryString(""); }, {0x00}},
        {"long -1", [](NIoStream& s) { s.WriteBinaryLong(-1); }, Bytes(8, 0xFF)},
        {"long 2^32", [](NIoStream& s) { s.WriteBinaryLong(int64_t(1) << 32); }, {0, 0, 0, 0, 1, 0, 0, 0}},
        {"short 0x1234", [](NIoStream& s) { s.WriteShort(0x1234); }, {0x34, 0x12}},
        {"data", [](NIoStream& s) { s.WriteBinaryData(2, "xy"); }, {2, 0, 0, 0, 0, 0, 0, 0, 'x', 'y'}},
    };
    for (auto& c : cases) {
        NOutputStream s;
        c.write(s);
        EXPECT_EQ(Drain(s), c.bytes) << c.what;
    }
}

TEST(NIoStream, RoundTrip)
{
    NOutputStream out;
    // The stream holds no type marks, so the reads below must follow the same order; a read of
    // another kind would take bytes of the next value.
    out.WriteBinaryInt(std::numeric_limits<int32_t>::min());
    out.WriteBinaryInt(-2);
    out.WriteBinaryLong(std::numeric_limits<int64_t>::min());
    out.WriteBinaryDouble(-0.1);
    out.WriteBinaryDouble(std::numeric_limits<double>::quiet_NaN());
    out.WriteBinaryBool(true);
    out.WriteBinaryString("été");
    out.WriteBinaryString("");
    out.WriteBinaryChar('z');
    // The length is stored with the data, so the zero byte in the middle does not end it as it
    // would end a string.
    out.WriteBinaryData(3, "a\0b");
    NInputStream in;
    // The bytes are moved, not copied, which leaves `out` empty.
    in.WriteBinaryStream(&out);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(in.ReadBinaryInt(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(in.ReadBinaryInt(), -2);
    EXPECT_EQ(in.ReadBinaryLong(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(in.ReadBinaryDouble(), -0.1);
    EXPECT_TRUE(std::isnan(in.ReadBinaryDouble()));
    EXPECT_TRUE(in.ReadBinaryBool());
    EXPECT_EQ(in.ReadBinaryString(), "été");
    EXPECT_EQ(in.ReadBinaryString(), "");
    EXPECT_EQ(in.ReadBinaryChar(), 'z');
    std::vector<char> data;
    EXPECT_EQ(in.ReadBinaryData(data), 3u);
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string("a\0b", 3));
    EXPECT_TRUE(in.IsEmpty());
}

TEST(NIoStream, ReadFailures)
{
    NInputStream s;
    try {
        s.Read(true);
        FAIL();
    } catch (const NWUtilsException& e) {
        EXPECT_EQ(KeyOf(e), "IO_STREAM_EMPTY");
        EXPECT_EQ(e.ToString(), "NUtils_NIoStream_IO_STREAM_EMPTY : Try to read into an empty IO stream.");
    }

    // A bool may be 0x00 or 0xFF, so 0x01 makes the read throw.
    s.Write(char(0x01));
    s.Write('k');
    try {
        s.ReadBinaryBool();
        FAIL();
    } catch (const NWUtilsException& e) {
        EXPECT_EQ(KeyOf(e), "IO_STREAM_OUT_OF_RANGE");
        EXPECT_STREQ(e.GetText().GetUTF8(), "Try to read outside the IO stream range.");
    }
    EXPECT_EQ(s.GetSize(), 1u); // the bad byte is consumed

    s.Clear();
    s.Write("ab");
    // No zero byte ends "ab". The read uses up both characters in looking for it and then throws.
    EXPECT_THROW(s.ReadBinaryString(), NWUtilsException);
    EXPECT_TRUE(s.IsEmpty());

    s.Write("xyz");
    // An int needs 4 bytes and there are 3. They are gone after the exception, so the read cannot
    // be repeated once more bytes arrive.
    EXPECT_THROW(s.ReadBinaryInt(), NWUtilsException);
    EXPECT_TRUE(s.IsEmpty());

    s.Write('q');
    // With `false` the byte is only looked at, so the second call sees it again.
    EXPECT_EQ(s.Read(false), 'q');
    EXPECT_EQ(s.Read(false), 'q');
    char buf[8];
    // A block read returns what there is, 1 of 8 bytes and then 0, where a single read of an empty
    // stream throws.
    EXPECT_EQ(s.Read(buf, sizeof buf), 1u);
    EXPECT_EQ(s.Read(buf, sizeof buf), 0u);
}

TEST(NIoStream, TriggersAndEscape)
{
    // An escape covers the one byte after it: in "EaT" the 'a' uses it up and the 'T' notifies. In
    // "EETb" the second 'E' still escapes, so the 'T' stays silent. Data adds one notification for
    // the whole write, not one per byte: "aTb" gives 1 + 1 = 2.
    struct Case {
        const char* what;
        std::string bytes;
        bool escape;
        bool onData;
        int notifications;
    };
    Case cases[] = {
        {"trigger", "aTb", false, false, 1},
        {"escaped trigger", "ETb", true, false, 0},
        {"escape escaped is still escape", "EETb", true, false, 0},
        {"escape then other then trigger", "EaT", true, false, 1},
        {"trigger and data", "aTb", false, true, 2},
        {"data only", "abc", false, true, 1},
    };
    for (const auto& c : cases) {
        NIoStream s;
        Counter counter;
        s.AddObserver(&counter);
        s.TriggerOnChar('T');
        if (c.escape)
            s.EscapeChar('E');
        if (c.onData)
            s.TriggerOnData();
        // This form, with pointer and length, counts as data; the text form used further down does
        // not.
        s.Write(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(counter.calls, c.notifications) << c.what;
        EXPECT_EQ(s.GetLastChar(), c.bytes.back());
    }

    // Texts notify per trigger byte but not for data; binary values trigger too.
    NIoStream s;
    Counter counter;
    s.AddObserver(&counter);
    s.TriggerOnData();
    s.TriggerOnChar('\x05');
    s.Write(std::string("no trigger"));
    EXPECT_EQ(counter.calls, 0);
    // 0x0105 is stored as 05 01 00 00, so the trigger byte occurs once.
    s.WriteBinaryInt(0x0105);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(counter.lastSource, &s);
    s.DisableTriggeringOnChar();
    s.WriteBinaryInt(0x0105);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_FALSE(s.IsTriggeringOnChar());
}

TEST(NIoStream, CopiesAndStandardStreams)
{
    NIoStream s;
    Counter counter;
    s.AddObserver(&counter);
    s.TriggerOnChar('x');
    s.Write("abx");
    // A copy takes the bytes alone. Observers, trigger and last character start afresh, and
    // reading the copy leaves the source at 3 bytes.
    NIoStream copy(s);
    EXPECT_EQ(copy.GetSize(), 3u);
    EXPECT_EQ(copy.GetNumberOfObserver(), 0u);
    EXPECT_FALSE(copy.IsTriggeringOnChar());
    EXPECT_EQ(copy.GetLastChar(), 0);
    EXPECT_EQ(copy.ReadString(2), "ab");
    EXPECT_EQ(s.GetSize(), 3u);

    // The length counts 4 letters, the zero byte, 3 letters and the line end: 10 in all.
    std::istringstream text(std::string("line\0one\r\n", 10));
    NInputStream in(&text);
    EXPECT_EQ(in.GetSize(), 10u);
    // The earlier text of the target is replaced, not added to.
    std::istringstream target("old");
    in.ToStringStream(&target);
    EXPECT_EQ(target.str(), std::string("line\0one\r\n", 10));
    EXPECT_TRUE(in.IsEmpty());

    NOutputStream partial;
    partial.Write("12345");
    // The count limits the move to the first 2 of 5 bytes; the other 3 stay in `partial`.
    in.WriteBinaryStream(&partial, 2);
    EXPECT_EQ(in.ReadString(10), "12");
    EXPECT_EQ(partial.GetSize(), 3u);
}

TEST(NIoStream, ReadLine)
{
    NInputStream in;
    in.Write("first\r\nsecond;rest");
    // With '\n' as the end, the line comes back without "\r\n". Another end character stays in the
    // result, as in "second;".
    EXPECT_EQ(in.ReadLine(1000, '\n'), "first");
    EXPECT_EQ(in.ReadLine(1000, ';'), "second;");
    EXPECT_EQ(in.ReadLine(0, ';'), "rest"); // runs dry: gives up with what it has
    // An empty stream gives an empty text and no exception.
    EXPECT_EQ(in.ReadLine(250, '\n'), "");
}
