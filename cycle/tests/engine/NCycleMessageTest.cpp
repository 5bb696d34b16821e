// The operator dialog record: its fields, copies in both directions, its
// serialised form, the shared record's posting and answering, and what the
// log learns of answers.

#include "cycle/engine/NCycleMessage.h"

#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

using namespace NUtils;

namespace {

// Returns the whole UI log, which may also hold entries of earlier tests, so callers search for
// text unique to their own case. WriteAll comes first so that entries logged so far are in the
// file when it is read.
std::string UiLog()
{
    NLog::GetInstance()->WriteAll();
    std::ifstream in(NLog::GetInstance()->GetLogFileName(NLog::LOG_UI), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Appends to what the list already holds. Item i gets the label prefix + i and the id 10 + i, so
// three items have the ids 10, 11 and 12.
void AddItems(NListParam& list, int count, const std::string& prefix)
{
    for (int i = 0; i < count; ++i)
        list.AddItem(new NListItem(prefix + std::to_string(i), "", 10 + i, true, nullptr));
}

// A repeatable pattern, so two calls with the same count compare equal. Values wrap at 256: byte
// 36 is 255 and byte 37 is 6. With 256 bytes or more every byte value occurs, zero included, which
// would expose a copy that stops at a zero byte.
std::vector<unsigned char> SomeBytes(size_t count)
{
    std::vector<unsigned char> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    return bytes;
}

} // namespace

TEST(NCycleMessage, ANewDialogIsEmptyWithHiddenInputsAndItsGroupInOrder)
{
    NCycleMessage message;
    EXPECT_EQ(message.type.GetValue(), 0);
    EXPECT_EQ(message.buttons.GetValue(), 0);
    EXPECT_TRUE(message.text.IsEmpty());
    EXPECT_EQ(message.responseId.GetValue(), 0);
    EXPECT_EQ(message.state.GetValue(), 0);
    EXPECT_FALSE(message.ALlowImageZoom.GetValue());
    // Of the four flags, flag3 is the one that starts set.
    EXPECT_TRUE(message.control.flag3);
    EXPECT_FALSE(message.control.flag1 || message.control.flag2 || message.control.flag4);
    EXPECT_EQ(message.doubleValueA.GetPrecision(), 3u);
    const std::vector<NUIParam*> inputs = {&message.intValueA, &message.doubleValueA, &message.stringValueA,
                                           &message.listValueA};
    for (NUIParam* input : inputs) {
        EXPECT_FALSE(input->IsVisible());
        EXPECT_EQ(input->GetUILabel(), "");
    }
    // A number field can be empty, which differs from holding an entered 0.
    EXPECT_TRUE(message.intValueA.IsEmpty());
    EXPECT_TRUE(message.doubleValueA.IsEmpty());
    EXPECT_TRUE(message.stringValueA.IsEmpty());
    EXPECT_TRUE(message.listValueA.IsEmpty());

    NParamGroup& group = message.GetParamsGroup();
    EXPECT_EQ(group.GetName(), "message");
    // "buttons" comes before "type" here. The count check below also fixes what stays out of the
    // group: the image, the zoom switch and the control.
    const std::vector<std::string> names = {"buttons",      "type",         "text",       "responseId", "intValueA",
                                            "doubleValueA", "stringValueA", "listValueA", "state"};
    ASSERT_EQ(group.GetNumberOfParam(), names.size());
    for (unsigned i = 0; i < names.size(); ++i)
        EXPECT_EQ(group.GetParam(i)->GetName(), names[i]);
}

TEST(NCycleMessage, NameTablesGiveCodesAndNames)
{
    NCycleMessage message;
    EXPECT_EQ(message.GetIDForButtonText("MSG_BUTTONS_YES_NO"), 3);
    EXPECT_EQ(message.GetIDForButtonText("MSG_BUTTONS_YES_NO_CANCEL"), 4);
    // An unknown name gives -1 and not 0, because 0 is the value a new dialog has.
    EXPECT_EQ(message.GetIDForButtonText("MSG_BUTTONS_MAYBE"), -1);
    EXPECT_EQ(message.GetStringForButtonId(2), "MSG_BUTTONS_OK_CANCEL");
    EXPECT_EQ(message.GetStringForButtonId(9), "");
    EXPECT_EQ(message.GetTypeName(8), "MSG_TYPE_SHOW_SCREEN");
    // The type codes have gaps: 8 has a name and 2 has none. A code without a name gives an empty
    // string, which a caller has to expect.
    EXPECT_EQ(message.GetTypeName(2), "");
    EXPECT_EQ(message.GetResponseName(4), "RES_CANCEL");
}

TEST(NCycleMessage, FullCopyTakesEverythingAndTheListWhole)
{
    NCycleMessage source;
    source.type = 1;
    source.buttons = 3;
    source.text = "Recut this lens?";
    source.image.Set(SomeBytes(40));
    source.ALlowImageZoom = true;
    source.control.text1 = "control";
    source.responseId = 2;
    // Init takes the value first, then the lower and upper limit and the name, so this is 7 within
    // 0 to 100.
    source.intValueA.Init(7, 0, 100, "intValueA");
    source.intValueA.SetVisible(true);
    source.intValueA.SetUILabel("Count");
    source.doubleValueA = 2.5;
    source.stringValueA = "abc";
    AddItems(source.listValueA, 3, "choice");
    // Selects the second item, "choice1", by its id and not by its position.
    source.listValueA.GoToID(11);

    NCycleMessage target;
    // Starts the target at a state other than the source's 0, so that the 0 checked after the copy
    // must have been written by it.
    target.state = 2;
    // Five old items against three new ones tell replacing from the alternatives: appending would
    // leave eight items and filling in place would leave five.
    AddItems(target.listValueA, 5, "old");
    source.CopyTo(&target, true);

    EXPECT_EQ(target.state.GetValue(), 0);
    EXPECT_EQ(target.type.GetValue(), 1);
    EXPECT_EQ(target.buttons.GetValue(), 3);
    EXPECT_EQ(target.text.GetValue(), "Recut this lens?");
    EXPECT_EQ(target.image.Get(), SomeBytes(40));
    EXPECT_TRUE(target.ALlowImageZoom.GetValue());
    EXPECT_EQ(target.control.text1, "control");
    EXPECT_EQ(target.responseId.GetValue(), 2);
    EXPECT_EQ(target.intValueA.GetValue(), 7);
    EXPECT_TRUE(target.intValueA.IsVisible());
    EXPECT_EQ(target.intValueA.GetUILabel(), "Count");
    EXPECT_EQ(target.doubleValueA.GetValue(), 2.5);
    EXPECT_EQ(target.stringValueA.GetValue(), "abc");
    ASSERT_EQ(target.listValueA.GetItemCount(), 3u);
    EXPECT_EQ(target.listValueA.GetListItem(2)->GetLabel(), "choice2");
    EXPECT_EQ(target.listValueA.GetId(), 11);
    // The source never calls SetVisible on its list, and a new dialog hides it. The list is shown
    // here because it has items.
    EXPECT_TRUE(target.listValueA.IsVisible());
}

TEST(NCycleMessage, PartialCopyFillsOnlyTheItemsBothListsHave)
{
    struct Case {
        int sourceItems;
        int targetItems;
        int displayed; // target items shown afterwards
        bool visible;
    };
    // With 3 into 10, items 0 to 2 take the new labels and are shown, while the other seven keep
    // their old labels and are hidden. With 12 into 10, the last two source items are left out, as
    // the target does not grow. With nothing to copy, the list itself is hidden too.
    for (const Case c : {Case{3, 10, 3, true}, Case{12, 10, 10, true}, Case{0, 4, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.sourceItems) + " into " + std::to_string(c.targetItems));
        NCycleMessage source;
        AddItems(source.listValueA, c.sourceItems, "new");
        NCycleMessage target;
        AddItems(target.listValueA, c.targetItems, "old");
        source.CopyTo(&target, false);
        ASSERT_EQ(target.listValueA.GetItemCount(), static_cast<unsigned>(c.targetItems));
        int displayed = 0;
        for (int i = 0; i < c.targetItems; ++i) {
            const NListItem* item = target.listValueA.GetListItem(i);
            // The displayed flag tells the two kinds of item apart: a shown item must carry the
            // source's label, a hidden one its own.
            if (item->IsDisplayed()) {
                ++displayed;
                EXPECT_EQ(item->GetLabel(), "new" + std::to_string(i));
            } else {
                EXPECT_EQ(item->GetLabel(), "old" + std::to_string(i));
            }
        }
        EXPECT_EQ(displayed, c.displayed);
        EXPECT_EQ(target.listValueA.IsVisible(), c.visible);
    }
}

TEST(NCycleMessage, CopiesAreLoggedOnlyWithButtonsAndAnswersOnlyWithAResponse)
{
    NCycleMessage silent;
    // The buttons stay 0 here, and that alone keeps this copy out of the log.
    silent.text = "Silent-copy-5c1e";
    NCycleMessage target;
    silent.CopyTo(&target, true);

    NCycleMessage question;
    question.type = 4;
    question.buttons = 1;
    question.text = "Door-open-9d2a";
    question.CopyTo(&target, true);

    NCycleMessage unnamed;
    // Neither 5 nor 7 has a name in the tables, so the log shows the bare numbers where the
    // question above shows names.
    unnamed.type = 5;
    unnamed.buttons = 7;
    unnamed.text = "Odd-codes-1b7f";
    unnamed.CopyTo(&target, true);

    NCycleMessage answer;
    answer.responseId = 0;
    answer.stringValueA = "Unanswered-3e4f";
    // The direction is the reverse of CopyTo: the record it is called on receives the answer. A
    // responseId of 0 means no answer, so nothing is logged.
    target.CopyResponseFrom(&answer);

    answer.responseId = 1;
    answer.intValueA = 42;
    answer.doubleValueA = 1.25;
    answer.stringValueA = "Entered-8a0c";
    AddItems(answer.listValueA, 2, "x");
    target.CopyResponseFrom(&answer);

    const std::string log = UiLog();
    EXPECT_EQ(log.find("Silent-copy-5c1e"), std::string::npos);
    EXPECT_NE(log.find("MSG_TYPE_ERROR MSG_BUTTONS_OK Door-open-9d2a"), std::string::npos);
    EXPECT_NE(log.find("5 7 Odd-codes-1b7f"), std::string::npos);
    EXPECT_EQ(log.find("Unanswered-3e4f"), std::string::npos);
    // One "With Value" follows for each of the integer, the double, the string and the list. The
    // double is printed with six decimals, so 1.25 becomes 1.250000. The list adds the id of its
    // selected item, which is 10, the first one, as no other was chosen.
    EXPECT_NE(log.find("Response RES_OK With Value 42 With Value 1.250000 With Value Entered-8a0c With Value 10 "),
              std::string::npos)
        << log;
    EXPECT_EQ(target.intValueA.GetValue(), 42);
    EXPECT_EQ(target.stringValueA.GetValue(), "Entered-8a0c");
    EXPECT_EQ(target.responseId.GetValue(), 1);
}

TEST(NCycleMessage, ASecretAnswerIsCopiedButItsValuesNeverReachTheLog)
{
    NCycleMessage dialog;
    dialog.type = 1;
    dialog.buttons = 2;
    dialog.text = "New technician password";
    dialog.stringValueA.SetVisible(true);
    // Has to be set before the post, because Post copies the mark into the shared record along
    // with the fields.
    dialog.SetSecret(true);
    NCycleMessage shared;
    const uint64_t id = shared.Post(dialog);
    EXPECT_TRUE(shared.IsSecret());

    // The callback runs on the shared record itself, and only if the id still names the waiting
    // dialog.
    ASSERT_TRUE(shared.Answer(id, [](NCycleMessage& m) {
        m.responseId = 1;
        m.stringValueA = "S3cr3t-77f0";
        // This field was not made visible in the dialog. It is filled to show that the mark holds
        // back every value of the answer and not just the visible input.
        m.intValueA = 31337;
    }));
    // The asking record still gets the real text; only the log entry leaves it out.
    dialog.CopyResponseFrom(&shared);
    EXPECT_EQ(dialog.stringValueA.GetValue(), "S3cr3t-77f0");
    const std::string log = UiLog();
    EXPECT_EQ(log.find("S3cr3t-77f0"), std::string::npos);
    EXPECT_EQ(log.find("31337"), std::string::npos);
    // The line break right after the response name shows that no "With Value" part follows, while
    // the response itself is still logged.
    EXPECT_NE(log.find("Response RES_OK \n"), std::string::npos);
}

TEST(NCycleMessage, AWrittenRecordReadsBackWithItsValuesAndTheReaderKeepsItsOwnControl)
{
    NCycleMessage written;
    written.type = 4;
    written.buttons = 2;
    written.text = "With picture";
    written.image.Set(SomeBytes(300));
    written.responseId = 3;
    written.intValueA = 12;
    written.doubleValueA = -4.75;
    written.stringValueA = "entry";
    written.state = 2;
    // The zoom switch and the control are not part of the stream. They are given values here so
    // that the checks below can show the reader keeping false and its own 9.
    written.ALlowImageZoom = true;
    written.control.integer1 = 5;
    auto stream = std::make_shared<NOutputStream>();
    written.WriteObject(stream);

    NCycleMessage read;
    AddItems(read.listValueA, 3, "r");
    read.control.integer1 = 9;
    auto in = std::make_shared<NInputStream>();
    in->WriteBinaryStream(stream.get());
    read.ReadObject(in);
    // An empty stream shows that reading used up exactly what was written. A field added to
    // WriteObject alone would leave bytes behind here.
    EXPECT_TRUE(in->IsEmpty());
    EXPECT_EQ(read.type.GetValue(), 4);
    EXPECT_EQ(read.buttons.GetValue(), 2);
    EXPECT_EQ(read.text.GetValue(), "With picture");
    EXPECT_EQ(read.image.Get(), SomeBytes(300));
    EXPECT_EQ(read.responseId.GetValue(), 3);
    EXPECT_EQ(read.intValueA.GetValue(), 12);
    EXPECT_EQ(read.doubleValueA.GetValue(), -4.75);
    EXPECT_EQ(read.stringValueA.GetValue(), "entry");
    EXPECT_EQ(read.state.GetValue(), 2);
    EXPECT_EQ(read.control.integer1, 9);
    EXPECT_FALSE(read.ALlowImageZoom.GetValue());
    // The names stay the reader's own.
    EXPECT_EQ(read.type.GetName(), "type");
}

TEST(NCycleMessage, AShortOrBrokenStreamLeavesTheReaderAsItWas)
{
    NCycleMessage written;
    written.text = "Complete";
    written.image.Set(SomeBytes(64));
    written.state = 1;
    auto stream = std::make_shared<NOutputStream>();
    written.WriteObject(stream);
    std::vector<char> bytes;
    // Read(true) also removes the byte, which is what ends this loop.
    while (!stream->IsEmpty())
        bytes.push_back(stream->Read(true));

    struct Case {
        const char* name;
        std::function<void(std::vector<char>&)> damage;
    };
    // The picture size is the 32-bit number right after the text.
    auto sizeAt = [&] {
        // Works out an offset by writing the fields that precede the picture, in the order of the
        // stream, and taking the size. The lambda is called on the spot, so sizeAt is a number. If
        // the order in WriteObject changes, these three lines must change with it.
        auto probe = std::make_shared<NOutputStream>();
        written.type.WriteObject(probe);
        written.buttons.WriteObject(probe);
        written.text.WriteObject(probe);
        return static_cast<size_t>(probe->GetSize());
    }();
    const std::vector<Case> cases = {
        {"cut in the picture", [](std::vector<char>& b) { b.resize(b.size() / 2); }},
        {"cut before the state", [](std::vector<char>& b) { b.resize(b.size() - 3); }},
        {"picture larger than the stream",
         [&](std::vector<char>& b) {
             // The size is stored with its lowest byte first, so offset 3 is the highest byte. The
             // picture has 64 bytes, hex 40, and 0x7f here turns that into 0x7f000040, over two
             // billion. The next case puts 0x80 there, which sets the sign bit and makes the size
             // negative.
             b[sizeAt + 3] = 0x7f;
         }},
        {"negative picture size", [&](std::vector<char>& b) { b[sizeAt + 3] = static_cast<char>(0x80); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so the damage does not add up from one round to the
        // next.
        std::vector<char> damaged = bytes;
        c.damage(damaged);
        auto in = std::make_shared<NInputStream>();
        in->Write(damaged.data(), damaged.size());
        NCycleMessage read;
        read.text = "Before";
        EXPECT_THROW(read.ReadObject(in), NWException);
        // The text comes before the damaged part and can be read correctly as "Complete". It must
        // still be "Before", so ReadObject may not assign any field until the whole stream has
        // been read.
        EXPECT_EQ(read.text.GetValue(), "Before");
        EXPECT_TRUE(read.image.Get().empty());
        EXPECT_EQ(read.state.GetValue(), 0);
    }
}

TEST(NCycleMessage, APostGivesANewNumberAndOnlyThatDialogCanBeAnsweredOnce)
{
    NCycleMessage shared;
    NCycleMessage first;
    first.type = 1;
    first.buttons = 3;
    first.text = "First";
    const uint64_t firstId = shared.Post(first);
    EXPECT_EQ(shared.GetState(), NCycleMessage::STATE_POSTED);
    EXPECT_EQ(shared.GetDialogId(), firstId);
    EXPECT_EQ(shared.text.GetValue(), "First");

    NCycleMessage second;
    second.type = 4;
    second.buttons = 1;
    second.text = "Second";
    // The first dialog is still unanswered. Posting over it does not wait; it replaces the record
    // and makes firstId stale.
    const uint64_t secondId = shared.Post(second);
    EXPECT_NE(firstId, secondId);

    // The answer to the first dialog comes late: it answers nothing.
    EXPECT_FALSE(shared.Answer(firstId, [](NCycleMessage& m) { m.responseId = 2; }));
    // The response is still 0, so the callback was not run at all. Answer checks the id before it
    // lets the callback touch the record.
    EXPECT_EQ(shared.responseId.GetValue(), 0);
    EXPECT_EQ(shared.GetState(), NCycleMessage::STATE_POSTED);

    EXPECT_TRUE(shared.Answer(secondId, [](NCycleMessage& m) { m.responseId = 1; }));
    EXPECT_EQ(shared.GetState(), NCycleMessage::STATE_ANSWERED);
    // The id is right this time, but the dialog is no longer in the posted state, so the second
    // answer is turned down and the 1 stays.
    EXPECT_FALSE(shared.Answer(secondId, [](NCycleMessage& m) { m.responseId = 4; }));
    EXPECT_EQ(shared.responseId.GetValue(), 1);

    second.CopyResponseFrom(&shared);
    EXPECT_EQ(second.responseId.GetValue(), 1);
    // Taking over the answer also brings the state across, so the asking record can tell an
    // answered dialog from one still waiting.
    EXPECT_EQ(second.state.GetValue(), NCycleMessage::STATE_ANSWERED);
}

TEST(NCycleMessage, ACancelEndsTheDialogInBothRecordsAndALaterAnswerIsRefused)
{
    NCycleMessage shared;
    NCycleMessage dialog;
    dialog.buttons = 3;
    const uint64_t id = shared.Post(dialog);
    // The second argument is optional. When given, that record is marked as cancelled as well, so
    // the asker sees the end of the dialog in its own copy.
    EXPECT_TRUE(shared.Cancel(id, &dialog));
    EXPECT_EQ(shared.GetState(), NCycleMessage::STATE_CANCELLED);
    EXPECT_EQ(dialog.GetState(), NCycleMessage::STATE_CANCELLED);
    EXPECT_FALSE(shared.Answer(id, [](NCycleMessage& m) { m.responseId = 2; }));
    // A cancel for an older dialog leaves the newer one waiting.
    const uint64_t next = shared.Post(dialog);
    EXPECT_FALSE(shared.Cancel(id));
    // The dialog posted again still carries its own cancelled state. Post sets the state of the
    // shared record itself and does not take it from the source.
    EXPECT_EQ(shared.GetState(), NCycleMessage::STATE_POSTED);
    // An empty callback is accepted: the dialog is closed as answered without any field being
    // changed.
    EXPECT_TRUE(shared.Answer(next, {}));
}

TEST(NCycleMessage, PostersAndAnswerersOnOtherThreadsNeverSeeAHalfWrittenDialog)
{
    NCycleMessage shared;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> answered{0};
    std::thread answerer([&] {
        while (!done.load()) {
            uint64_t id = 0;
            bool consistent = true;
            {
                // Held across all three reads, since a post between reading the text and the
                // number would look like a torn dialog. The block ends before Answer is called; if
                // the dialog changes in between, the id is stale and Answer returns false.
                auto lock = shared.Lock();
                id = shared.GetDialogId();
                // Dialog 42 carries the text "42" and the number 42. Id 0 means that nothing has
                // been posted yet; it is let through because the empty text would not match the
                // "0" made from the number.
                consistent = id == 0 || shared.text.GetValue() == std::to_string(shared.intValueA.GetValue());
            }
            if (!consistent)
                ++torn;
            // The loop comes round many times for one dialog. A repeated answer, or one for id 0,
            // returns false, so each dialog is counted once.
            if (shared.Answer(id, [](NCycleMessage& m) { m.responseId = 1; }))
                ++answered;
        }
    });
    for (int i = 1; i <= 100; ++i) {
        NCycleMessage dialog;
        dialog.buttons = 1;
        dialog.intValueA = i;
        dialog.text = std::to_string(i);
        shared.Post(dialog);
        // Waits for the answer before posting the next dialog. Otherwise a post could replace an
        // unanswered one and the count would fall short of 100. The result is not checked here, as
        // a timeout shows up in that count.
        ArvexTest::WaitUntil([&] { return shared.GetState() == NCycleMessage::STATE_ANSWERED; },
                             std::chrono::milliseconds(2000), std::chrono::milliseconds(0));
    }
    done = true;
    answerer.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(answered.load(), 100);
}
