// The codec of the message bodies: hostile bodies fail with Thrift's own
// exceptions before anything is allocated for what they declare, and the
// limits leave room for the largest page the edger builds.

#include "hmi/connector/ThriftCodec.h"

#include "BaseTypes_types.h"
#include "Pages_types.h"
#include "UxServerCommand_types.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

using namespace Quintrel::Services::Connector;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TTransportException;

namespace {

// Binary-protocol bytes written by hand.
struct Body {
    std::string bytes;
    Body& Byte(int v) { bytes.push_back(char(v)); return *this; }
    Body& I16(int v) { return Byte(v >> 8).Byte(v); }
    Body& I32(int64_t v) { return Byte(int(v >> 24)).Byte(int(v >> 16)).Byte(int(v >> 8)).Byte(int(v)); }
    Body& Field(int type, int id) { return Byte(type).I16(id); }
    Body& Str(const std::string& s) { I32(int64_t(s.size())); bytes += s; return *this; }
    Body& Stop() { return Byte(0); }
    Body& Raw(const std::string& s) { bytes += s; return *this; }
};

constexpr int kStruct = 12, kString = 11, kList = 15, kMap = 13, kI32 = 8;

// What decoding the body gave: "ok", "protocol <kind>" or "transport <kind>".
template <class T>
std::string Outcome(const std::string& bytes, const ThriftLimits& limits = ThriftLimits())
{
    try {
        detail::DecodeThrift<T>(bytes, limits);
        return "ok";
    } catch (const TProtocolException& e) {
        return "protocol " + std::to_string(e.getType());
    } catch (const TTransportException& e) {
        return "transport " + std::to_string(e.getType());
    }
}

const std::string kSizeLimit = "protocol " + std::to_string(TProtocolException::SIZE_LIMIT);
const std::string kNegative = "protocol " + std::to_string(TProtocolException::NEGATIVE_SIZE);
const std::string kInvalid = "protocol " + std::to_string(TProtocolException::INVALID_DATA);
const std::string kDepth = "protocol " + std::to_string(TProtocolException::DEPTH_LIMIT);
const std::string kEndOfData = "transport " + std::to_string(TTransportException::END_OF_FILE);

// A page whose data tree's entry list declares aCount entries.
std::string PageWithEntries(int64_t aCount)
{
    return Body().Field(kString, 1).Str("p").Field(kStruct, 5).Field(kList, 1).Byte(kStruct).I32(aCount).bytes;
}

// The largest page the edger builds: a data tree of 300 entries with four
// tabs of six widgets each, plus one picture of half a megabyte. Filled in
// place: the structures have no moves, so every copy would be deep.
UxPage LargestPage()
{
    UxPage page;
    page.__set_id("diagnostic");
    page.__set_pageDataTree(UxPageDataTree());
    auto& items = page.pageDataTree->listItems;
    items.resize(300);
    for (int e = 0; e < 300; ++e) {
        UxDataTreeListItem& item = items[size_t(e)];
        item.__set_itemUid(std::to_string(e));
        item.tabs.resize(4);
        int t = 0;
        for (const char* role : {"Settings", "Status", "Commands", "Movement"}) {
            const std::string prefix = "amqp://page_diagnostic_Part" + std::to_string(e) + "_" + role + "_P";
            UxDataTreeTab& tab = item.tabs[size_t(t++)];
            tab.__set_tabUid(std::string("Part") + std::to_string(e) + "_" + role);
            tab.groups.resize(1);
            UxWidgetGroup& group = tab.groups[0];
            group.__set_groupUid("Status");
            group.widgets.resize(6);
            for (int i = 0; i < 6; ++i) {
                UxWidget& w = group.widgets[size_t(i)];
                w.__set_index(int16_t(i));
                w.__set_doubleWidget(UxDataDouble());
                w.doubleWidget->label.__set_value("Parameter " + std::to_string(i));
                w.doubleWidget->label.__set_value_URI(prefix + std::to_string(i) + "_UILabel");
                w.doubleWidget->currentValue.__set_value_URI(prefix + std::to_string(i) + "_Value");
            }
        }
    }
    UxWidget& picture = items[0].tabs[0].groups[0].widgets.emplace_back();
    picture.__set_imageWidget(UxImage());
    picture.imageWidget->image_data.__set_value("png64." + std::string(512 * 1024, 'A'));
    return page;
}

} // namespace

TEST(CodecTest, HostileBodiesFailBeforeAllocatingWhatTheyDeclare)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> outcome;
        std::string bytes;
        std::string expected;
    };
    const auto value = [](const std::string& b) { return Outcome<UxGetSetValue>(b); };
    const auto text = [](const std::string& b) { return Outcome<UxString>(b); };
    const auto page = [](const std::string& b) { return Outcome<UxPage>(b); };
    // An unknown field (id 99) of a value message, skipped by the reader.
    const auto unknown = [](int type) { return Body().Field(kString, 1).Str("amqp://x").Field(type, 99); };
    Body deep;
    for (int i = 0; i < 100; ++i) deep.Field(kStruct, 99);
    const std::vector<Case> cases = {
        {"7 bytes declaring a 2 GB string", value, Body().Field(kString, 1).I32(0x7FFFFFFF).bytes, kSizeLimit},
        {"a string longer than the body", value, Body().Field(kString, 1).I32(100).Raw("abc").bytes, kSizeLimit},
        {"a negative string size", value, Body().Field(kString, 1).I32(-1).bytes, kNegative},
        {"20 million list entries", page, PageWithEntries(20000000), kSizeLimit},
        {"more list entries than bytes left", page, PageWithEntries(5000) + std::string(100, '\0'), kSizeLimit},
        {"a negative list count", page, PageWithEntries(-3), kNegative},
        {"an unknown list skipped: more entries than bytes", value, unknown(kList).Byte(kI32).I32(1000).I32(1).bytes,
         kSizeLimit},
        {"an invalid field type", text, Body().Field(0xC8, 1).bytes, kInvalid},
        {"type 7 (unused)", text, Body().Field(7, 1).bytes, kInvalid},
        {"a list of field stops", value, unknown(kList).Byte(0).I32(2).bytes, kInvalid},
        {"a list element type out of range", value, unknown(kList).Byte(0x7F).I32(1).bytes, kInvalid},
        {"a map key type out of range", value, unknown(kMap).Byte(0x42).Byte(kI32).I32(1).bytes, kInvalid},
        {"100 nested structures", value, unknown(kStruct).Raw(deep.bytes).bytes, kDepth},
        {"a truncated body", value, Body().Field(kString, 1).Str("amqp://x").bytes.substr(0, 9), kEndOfData},
        {"an empty body", value, "", kEndOfData},
        {"garbage (64 bytes, type 0x41 first)", text, std::string(64, 'A'), kInvalid},
        // Well-formed unknown fields of every kind are skipped.
        {"unknown fields skipped", value,
         unknown(kList).Byte(kI32).I32(2).I32(1).I32(2).Field(kMap, 98).Byte(kString).Byte(kI32).I32(1).Str("k").I32(5)
             .Field(14, 97).Byte(kString).I32(1).Str("s").Field(kStruct, 96).Field(kI32, 1).I32(3).Stop()
             .Stop().bytes,
         "ok"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.outcome(c.bytes), c.expected) << c.name;
    }
}

TEST(CodecTest, LimitsLeaveAMarginOfFourOverTheLargestPage)
{
    const UxPage page = LargestPage();
    const std::string bytes = detail::EncodeThrift(page);
    ASSERT_GT(bytes.size(), 1500000u);

    const ThriftLimits limits;
    ThriftLimits quarter;
    quarter.maxMessageBytes = limits.maxMessageBytes / 4;
    quarter.maxStringBytes = limits.maxStringBytes / 4;
    quarter.maxContainerEntries = limits.maxContainerEntries / 4;
    quarter.maxDepth = limits.maxDepth / 4;
    const UxPage back = detail::DecodeThrift<UxPage>(bytes, quarter);
    ASSERT_TRUE(back.pageDataTree);
    EXPECT_EQ(back.pageDataTree->listItems.size(), 300u);
    EXPECT_EQ(back.pageDataTree->listItems[0].tabs[0].groups[0].widgets.back(),
              page.pageDataTree->listItems[0].tabs[0].groups[0].widgets.back());

    // Each limit on its own refuses the page once the page exceeds it.
    ThriftLimits tight = limits;
    tight.maxMessageBytes = int32_t(bytes.size()) - 1;
    EXPECT_EQ(Outcome<UxPage>(bytes, tight), kSizeLimit);
    tight = limits;
    tight.maxStringBytes = 512 * 1024;
    EXPECT_EQ(Outcome<UxPage>(bytes, tight), kSizeLimit);
    tight = limits;
    tight.maxContainerEntries = 299;
    EXPECT_EQ(Outcome<UxPage>(bytes, tight), kSizeLimit);
    tight = limits;
    tight.maxDepth = 6;
    EXPECT_EQ(Outcome<UxPage>(bytes, tight), kDepth);
}

TEST(CodecTest, EncodingWritesThePlainBinaryProtocolAndDecodingGivesThePageBack)
{
    // Bodies of every size around the encoder's first buffer: the bytes are
    // those of Thrift's generic binary protocol, and they decode to the
    // same value.
    auto generic = [](const apache::thrift::TBase& value) {
        auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
        apache::thrift::protocol::TBinaryProtocol protocol(buffer);
        value.write(&protocol);
        return buffer->getBufferAsString();
    };
    UxString small;
    small.__set_value("v");
    EXPECT_EQ(detail::EncodeThrift(small), generic(small));
    EXPECT_EQ(detail::DecodeThrift<UxString>(detail::EncodeThrift(small)), small);
    UxString near;
    for (size_t size : {size_t(64 * 1024 - 40), size_t(64 * 1024), size_t(64 * 1024 + 40), size_t(300000)}) {
        near.__set_value(std::string(size, 'x'));
        const std::string bytes = detail::EncodeThrift(near);
        EXPECT_EQ(bytes, generic(near)) << size;
        EXPECT_EQ(detail::DecodeThrift<UxString>(bytes), near) << size;
    }
    const UxPage page = LargestPage();
    const std::string bytes = detail::EncodeThrift(page);
    EXPECT_EQ(bytes, generic(page));
    EXPECT_EQ(detail::DecodeThrift<UxPage>(bytes), page);
}

TEST(CodecTest, RandomBodiesOnlyEverFailWithThriftErrors)
{
    // Garbage of the size of a small message, and valid bodies with bytes
    // flipped. Anything but "ok" or a Thrift error (or a sanitizer report)
    // is a fault.
    std::mt19937 random(20261213);
    UxGetSetValue value;
    value.__set_uri("amqp://page_production_JobNumber_Value");
    value.__set_valueString("1234");
    const std::string valid = detail::EncodeThrift(value);
    for (int i = 0; i < 3000; ++i) {
        std::string body;
        if (i % 2 == 0) {
            body.resize(64);
            for (char& c : body) c = char(random());
        } else {
            body = valid;
            for (int k = 0; k < 3; ++k) body[random() % body.size()] = char(random());
        }
        for (const std::string& outcome : {Outcome<UxString>(body), Outcome<UxGetSetValue>(body), Outcome<UxPage>(body)}) {
            ASSERT_TRUE(outcome == "ok" || outcome.rfind("protocol", 0) == 0 || outcome.rfind("transport", 0) == 0)
                << outcome;
        }
    }
}

TEST(CodecTest, TheGenericBinaryProtocolReadsWhatTheCodecReads)
{
    // The codec's reader and Thrift's generic one (virtual calls, no
    // checks of its own) give the same page, held members included.
    const UxPage page = LargestPage();
    const std::string bytes = detail::EncodeThrift(page);
    UxPage generic;
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
        reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())), uint32_t(bytes.size()));
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    generic.read(&protocol);
    EXPECT_EQ(buffer->available_read(), 0u);
    EXPECT_EQ(generic, page);
    EXPECT_EQ(detail::DecodeThrift<UxPage>(bytes), generic);
}

TEST(CodecTest, StringsOfEverySizeDecodeIntoNewAndUsedValues)
{
    // Sizes around the strings' inline capacity (15), read into a value that
    // is new or already holds a shorter or longer string; a field the body
    // lacks keeps what it held.
    const std::vector<std::string> held = {"", "short", std::string(15, 'h'), std::string(200, 'H')};
    for (size_t size : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(64), size_t(1000)}) {
        std::string text;
        for (size_t i = 0; i < size; ++i) text.push_back(char('a' + i % 26));
        UxString sent;
        sent.__set_value(text);
        const std::string bytes = detail::EncodeThrift(sent);
        for (const std::string& before : held) {
            UxString into;
            into.__set_value(before);
            into.__set_value_URI(before + "uri");
            detail::DecodeThriftInto(into, bytes);
            EXPECT_EQ(into.value, text) << size << " into " << before.size();
            EXPECT_EQ(into.value_URI, before + "uri") << size << " into " << before.size();
        }
    }
    // The string's bytes end exactly at the end of the body, or one short.
    const std::string exact = Body().Field(kString, 1).Str(std::string(40, 'x')).Stop().bytes;
    EXPECT_EQ(Outcome<UxString>(exact), "ok");
    EXPECT_EQ(Outcome<UxString>(exact.substr(0, exact.size() - 2)), kEndOfData);
}
