// Producers, consumers, the reply processor and the typed Thrift messages,
// without a broker.

#include "hmi/connector/QuintrelServiceMessageProducer.h"
#include "hmi/connector/QuintrelServiceResponseProcessor.h"
#include "hmi/connector/QuintrelServiceTMessageConsumer.h"
#include "hmi/connector/QuintrelServiceTMessageProducer.h"

#include "Pages_types.h"
#include "UxServerCommand_types.h"

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace Quintrel::Services::Connector;

TEST(ProducerTest, GuidsAreVersion4InCanonicalForm)
{
    const std::regex canonical("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = QuintrelServiceMessageProducer::newGUID();
        EXPECT_TRUE(std::regex_match(id, canonical)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(ProducerTest, ReplyExpectationDecidesCorrelationAndWaiting)
{
    QuintrelServiceMessageProducer oneWay("setValue", "body", false);
    EXPECT_FALSE(oneWay.HasCorrelationId());
    EXPECT_TRUE(oneWay.WaitForResponse());  // at once, without a correlation identifier
    EXPECT_EQ(oneWay.GetFQN("quintrel.services.ux"), "quintrel.services.ux.setValue");

    QuintrelServiceMessageProducer a("getValue", "", true);
    QuintrelServiceMessageProducer b("getValue", "", true);
    EXPECT_EQ(a.GetCorrelationId().size(), 36u);
    EXPECT_NE(a.GetCorrelationId(), b.GetCorrelationId());
    EXPECT_TRUE(a.IsCorrelationId(a.GetCorrelationId()));
    EXPECT_FALSE(a.IsCorrelationId(b.GetCorrelationId()));
}

TEST(ResponseProcessorTest, HandsRepliesToTrackedRequestsOnly)
{
    QuintrelServiceResponseProcessor processor("amq.gen-reply");
    EXPECT_EQ(processor.GetFQN("quintrel.services.ux"), "amq.gen-reply");

    QuintrelServiceMessageProducer request("getValue", "", true);
    processor.AddMessage(&request);
    processor.ProcesseMessageResponse("unrelated", QuintrelServiceMessageProducer::newGUID());
    EXPECT_FALSE(request.HasResponse());
    processor.ProcesseMessageResponse("answer", request.GetCorrelationId());
    EXPECT_EQ(request.GetResponse(), "answer");
    EXPECT_TRUE(request.WaitForResponse());
    // Handed over once: the entry is gone.
    processor.ProcesseMessageResponse("again", request.GetCorrelationId());
    EXPECT_EQ(request.GetResponse(), "answer");
    EXPECT_EQ(processor.PendingCount(), 0u);
}

TEST(ResponseProcessorTest, FirstRequestOfAnIdentifierStays)
{
    QuintrelServiceResponseProcessor processor("r");
    auto first = std::make_shared<QuintrelServiceReplySlot>();
    auto second = std::make_shared<QuintrelServiceReplySlot>();
    processor.AddMessage("id", first);
    processor.AddMessage("id", second);
    processor.ProcesseMessageResponse("x", "id");
    EXPECT_EQ(first->Get(), "x");
    EXPECT_FALSE(second->Has());
}

TEST(ResponseProcessorTest, AbandonedRequestIsForgottenAndItsLateReplyGoesNowhere)
{
    QuintrelServiceResponseProcessor processor("r");
    std::string id;
    {
        QuintrelServiceMessageProducer request("getValue", "", true);
        id = request.GetCorrelationId();
        processor.AddMessage(&request);
        EXPECT_EQ(processor.PendingCount(), 1u);
    }
    EXPECT_EQ(processor.PendingCount(), 0u);
    processor.ProcesseMessageResponse("late", id);  // must not touch the destroyed request
    QuintrelServiceMessageProducer next("getValue", "", true);
    processor.AddMessage(&next);  // also clears the abandoned entry
    EXPECT_EQ(processor.PendingCount(), 1u);
}

TEST(TypedMessageTest, ProducerBodyIsTheBinaryEncodingAndRepliesDecode)
{
    UxGetSetValue value;
    value.__set_uri("amqp://a");
    value.__set_valueString("");
    QuintrelServiceTMessageProducer<UxGetSetValue> producer("setValue", &value, true);
    // uri (field 1, string), valueString (field 5, string, empty), stop.
    const std::string expected("\x0b\x00\x01\x00\x00\x00\x08" "amqp://a" "\x0b\x00\x05\x00\x00\x00\x00" "\x00", 23);
    EXPECT_EQ(producer.GetMessageBody(), expected);

    producer.SetResponse(expected);
    UxGetSetValue reply = producer.GetTResponse();
    EXPECT_EQ(reply.uri, "amqp://a");
    EXPECT_TRUE(reply.__isset.valueString);
}

TEST(TypedMessageTest, MissingOrBrokenRepliesFailWithThriftErrors)
{
    UxGetSetValue value;
    QuintrelServiceTMessageProducer<UxGetSetValue> producer("getValue", &value, true);
    EXPECT_THROW(producer.GetTResponse(), apache::thrift::transport::TTransportException);  // no reply
    producer.SetResponse(std::string("\x08\x00\x03\x00\x00\x00\x07\x00", 8));  // valueInt only, no uri
    EXPECT_THROW(producer.GetTResponse(), apache::thrift::protocol::TProtocolException);
}

namespace {
struct DecodedValueConsumer : QuintrelServiceTMessageConsumer<UxGetSetValue> {
    DecodedValueConsumer() : QuintrelServiceTMessageConsumer<UxGetSetValue>("dataChanged") {}
    void ProcessTMessage(UxGetSetValue* v) override { received.push_back(*v); }
    std::vector<UxGetSetValue> received;
};
} // namespace

TEST(TypedMessageTest, ConsumerDecodesAndSkipsMalformedBodies)
{
    DecodedValueConsumer consumer;
    EXPECT_EQ(consumer.GetFQN("quintrel.services.ux"), "quintrel.services.ux.dataChanged");

    UxGetSetValue value;
    value.__set_uri("amqp://x");
    value.__set_valueString("1.500000");
    consumer.ProcessMessage(detail::EncodeThrift(value));
    ASSERT_EQ(consumer.received.size(), 1u);
    EXPECT_EQ(consumer.received[0].valueString, "1.500000");

    const std::string noUri("\x0b\x00\x05\x00\x00\x00\x01" "1" "\x00", 9);
    const std::string truncated("\x0b\x00\x01\x00\x00\x00\x08" "amq", 10);
    EXPECT_THROW(consumer.ProcessMessage(noUri), apache::thrift::protocol::TProtocolException);
    EXPECT_THROW(consumer.ProcessMessage(truncated), apache::thrift::transport::TTransportException);
    EXPECT_EQ(consumer.received.size(), 1u);
}

namespace {

// Every member and every set flag, one by one: the generated operator==
// passes over the value of an optional member whose flag is clear.
void ExpectSameMembers(const UxGetSetValue& got, const UxGetSetValue& want)
{
    EXPECT_EQ(got.uri, want.uri);
    EXPECT_EQ(got.valueBool, want.valueBool);
    EXPECT_EQ(got.__isset.valueBool, want.__isset.valueBool);
    EXPECT_EQ(got.valueInt, want.valueInt);
    EXPECT_EQ(got.__isset.valueInt, want.__isset.valueInt);
    EXPECT_EQ(got.valueDouble, want.valueDouble);
    EXPECT_EQ(got.__isset.valueDouble, want.__isset.valueDouble);
    EXPECT_EQ(got.valueString, want.valueString);
    EXPECT_EQ(got.__isset.valueString, want.__isset.valueString);
    EXPECT_EQ(got.useEventCall, want.useEventCall);
    EXPECT_EQ(got.__isset.useEventCall, want.__isset.useEventCall);
}

} // namespace

// The consumer's kept structure carries nothing of one message into the
// next: an optional member the next message lacks has its default value and
// a clear flag, as in a structure of its own.
TEST(TypedMessageTest, ConsumerKeepsNoOptionalMemberOfTheMessageBefore)
{
    UxGetSetValue full;
    full.__set_uri("amqp://full");
    full.__set_valueBool(true);
    full.__set_valueInt(7);
    full.__set_valueDouble(2.5);
    full.__set_valueString("1.500000");
    full.__set_useEventCall(true);

    UxGetSetValue uriOnly;
    uriOnly.__set_uri("amqp://bare");
    UxGetSetValue textOnly = uriOnly;
    textOnly.__set_valueString("kept");
    UxGetSetValue emptyText = uriOnly;
    emptyText.__set_valueString("");
    UxGetSetValue numbers = uriOnly;
    numbers.__set_valueInt(-3);
    numbers.__set_valueDouble(0.0);
    UxGetSetValue flagsOnly = uriOnly;
    flagsOnly.__set_valueBool(false);
    flagsOnly.__set_useEventCall(false);

    DecodedValueConsumer consumer;
    const UxGetSetValue* nexts[] = {&uriOnly, &textOnly, &emptyText, &numbers, &flagsOnly};
    for (size_t i = 0; i < std::size(nexts); ++i) {
        SCOPED_TRACE(i);
        const std::string body = detail::EncodeThrift(*nexts[i]);
        consumer.received.clear();
        consumer.ProcessMessage(detail::EncodeThrift(full));
        consumer.ProcessMessage(body);
        ASSERT_EQ(consumer.received.size(), 2u);
        ExpectSameMembers(consumer.received[1], detail::DecodeThrift<UxGetSetValue>(body));
        // And again after a message that broke off with the members read.
        consumer.received.clear();
        const std::string fullBody = detail::EncodeThrift(full);
        EXPECT_THROW(consumer.ProcessMessage(fullBody.substr(0, fullBody.size() - 1)),
                     apache::thrift::transport::TTransportException);
        consumer.ProcessMessage(body);
        ASSERT_EQ(consumer.received.size(), 1u);
        ExpectSameMembers(consumer.received[0], detail::DecodeThrift<UxGetSetValue>(body));
    }
}

namespace {

// A data-tree page of entries with one group each: a number, a text and a
// button per entry, or (odd entries) a text only.
UxPage TreePage(const std::string& id, int entries)
{
    UxPageDataTree tree;
    for (int e = 0; e < entries; ++e) {
        UxDataTreeListItem item;
        item.__set_itemUid(std::to_string(e));
        item.itemLabel.__set_value("Part " + std::to_string(e));
        UxWidgetGroup group;
        group.__set_groupUid(id + std::to_string(e));
        UxWidget text;
        text.__set_stringWidget(UxDataString());
        text.stringWidget->label.__set_value("Name");
        text.stringWidget->currentValue.__set_value_URI("amqp://" + id + "_" + std::to_string(e) + "_Value");
        if (e % 2 == 0) {
            UxWidget number;
            number.__set_index(int16_t(e));
            number.__set_doubleWidget(UxDataDouble());
            number.doubleWidget->currentValue.__set_value(e * 0.5);
            number.doubleWidget->__set_unit(UxString());
            number.doubleWidget->unit.__set_value("mm");
            UxWidget button;
            button.__set_actionWidget(UxCommand());
            button.actionWidget->__set_newPageId("page" + std::to_string(e));
            group.widgets = {number, text, button};
        } else {
            group.widgets = {text};
        }
        UxDataTreeTab tab;
        tab.__set_tabUid("Tab");
        tab.groups = {group};
        item.tabs = {tab};
        tree.listItems.push_back(item);
    }
    UxPage page;
    page.__set_id(id);
    page.__set_pageDataTree(tree);
    return page;
}

struct PageRecorder : QuintrelServiceTMessageConsumer<UxPage> {
    PageRecorder() : QuintrelServiceTMessageConsumer<UxPage>("publishPage") {}
    void ProcessTMessage(UxPage* page) override
    {
        if (inner && !inside) {
            inside = true;
            ProcessMessage(*inner);
            inside = false;
        }
        received.push_back(*page);
        where.push_back(page);
    }
    std::vector<UxPage> received;
    std::vector<const UxPage*> where;
    const std::string* inner = nullptr;
    bool inside = false;
};

} // namespace

// A consumer keeps one page for its queue and decodes every message into
// it: each message still arrives as a fresh page would hold it, whatever
// the message before held or however its decoding ended.
TEST(TypedMessageTest, ConsumerHandsOnEveryPageAsAFreshPageWouldHoldIt)
{
    std::string home;
    {
        UxPage page;
        page.__set_id("home");
        page.__set_pageHome(UxPageHome());
        home = detail::EncodeThrift(page);
    }
    const std::string bodies[] = {detail::EncodeThrift(TreePage("large", 12)), home,
                                  detail::EncodeThrift(TreePage("small", 3)),
                                  detail::EncodeThrift(TreePage("large", 12)), detail::EncodeThrift(TreePage("odd", 7))};
    PageRecorder consumer;
    std::vector<std::string> delivered;
    for (const std::string& body : bodies) {
        consumer.ProcessMessage(body);
        delivered.push_back(body);
        // A body cut short fails after part of it is read into the page.
        EXPECT_THROW(consumer.ProcessMessage(body.substr(0, body.size() * 2 / 3)),
                     apache::thrift::transport::TTransportException);
    }
    ASSERT_EQ(consumer.received.size(), delivered.size());
    for (size_t i = 0; i < delivered.size(); ++i) {
        SCOPED_TRACE(i);
        const UxPage fresh = detail::DecodeThrift<UxPage>(delivered[i]);
        EXPECT_TRUE(consumer.received[i] == fresh);
        EXPECT_EQ(detail::EncodeThrift(consumer.received[i]), delivered[i]);
        EXPECT_EQ(consumer.where[i], consumer.where[0]);
    }

    // A message taken in while the page is still being handed on gets a page
    // of its own and leaves the outer one as it was.
    const std::string inner = detail::EncodeThrift(TreePage("inner", 2));
    consumer.inner = &inner;
    consumer.received.clear();
    consumer.where.clear();
    consumer.ProcessMessage(bodies[0]);
    ASSERT_EQ(consumer.received.size(), 2u);
    EXPECT_EQ(detail::EncodeThrift(consumer.received[0]), inner);
    EXPECT_EQ(detail::EncodeThrift(consumer.received[1]), bodies[0]);
    EXPECT_NE(consumer.where[0], consumer.where[1]);
}

// The same within a page: a widget read again in place over the widget of
// the page before loses the optional members the new page does not give it.
TEST(TypedMessageTest, ConsumerKeepsNoOptionalMemberOfAWidgetOfThePageBefore)
{
    const UxPage before = TreePage("p", 1);
    UxPage after = before;
    UxWidgetGroup& group = after.pageDataTree->listItems[0].tabs[0].groups[0];
    ASSERT_EQ(group.widgets.size(), 3u);
    group.widgets[0].doubleWidget->__isset.unit = false;
    group.widgets[0].doubleWidget->unit = UxString();
    group.widgets[2].actionWidget->__isset.newPageId = false;
    group.widgets[2].actionWidget->newPageId.clear();

    PageRecorder consumer;
    consumer.ProcessMessage(detail::EncodeThrift(before));
    consumer.ProcessMessage(detail::EncodeThrift(after));
    ASSERT_EQ(consumer.received.size(), 2u);
    const auto& widgets = consumer.received[1].pageDataTree->listItems.at(0).tabs.at(0).groups.at(0).widgets;
    ASSERT_EQ(widgets.size(), 3u);
    const UxDataDouble fresh;
    ASSERT_TRUE(widgets[0].doubleWidget);
    EXPECT_EQ(widgets[0].doubleWidget->unit.value, fresh.unit.value);
    EXPECT_EQ(widgets[0].doubleWidget->unit.value_URI, fresh.unit.value_URI);
    EXPECT_EQ(widgets[0].doubleWidget->__isset.unit, fresh.__isset.unit);
    ASSERT_TRUE(widgets[2].actionWidget);
    EXPECT_EQ(widgets[2].actionWidget->newPageId, "");
    EXPECT_FALSE(widgets[2].actionWidget->__isset.newPageId);
}
