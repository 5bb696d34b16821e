// The login dialog of the home page over the user management: its fields and
// addresses, and a login driven through the brokers' queues.

#include "BindingFixture.h"

#include "ui/binding/widgets/NUxUserManagement.h"

#include <algorithm>

namespace UserManagementWidgetTests {

namespace {

const std::string kBase = "amqp://pagehome_usr_Management_";

using UserManagementWidgetTest = BindingFixture;

// Looks for an exact pair of address and value anywhere among the messages. A login sends several,
// and the tests fix neither their order nor their number.
bool Contains(const Sent& sent, const std::string& address, const std::string& value)
{
    return std::find(sent.begin(), sent.end(), std::make_pair(address, value)) != sent.end();
}

TEST_F(UserManagementWidgetTest, DialogFieldsCarryTheInnerWidgetsAddresses)
{
    testing::internal::CaptureStdout();
    NUxUserManagement dialog(Users(), "amqp://pagehome_usr");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("NUxUserManagement::Initialize for " + kBase + " & "),
              std::string::npos);
    const UxUserManagement r = dialog.GetRecord();
    EXPECT_EQ(r.header.value, "User Management");
    EXPECT_EQ(r.header.value_URI, kBase + "_UserManagement_Value");
    EXPECT_EQ(r.userSelection.currentUID.value_URI, kBase + "_UserSelection_Value");
    ASSERT_EQ(r.userSelection.items.size(), 3u);
    EXPECT_EQ(r.userSelection.items[2].label.value, "Admin");
    EXPECT_EQ(r.input.currentValue.value_URI, kBase + "_Password_Value");
    EXPECT_TRUE(r.input.keyPadEntry.value);
    EXPECT_FALSE(r.input.keyPadEntry.__isset.value_URI);
    // Both buttons share the address of the command text and differ only in their valueData, so
    // the text written decides what happens, not the button it came from.
    EXPECT_EQ(r.buttonOk.value_URI, kBase + "_Command_Value");
    EXPECT_EQ(r.buttonCancel.value_URI, kBase + "_Command_Value");
    EXPECT_EQ(r.buttonOk.valueData.value, "VERIFY");
    EXPECT_EQ(r.buttonCancel.valueData.value, "CLOSE");
    EXPECT_EQ(r.checkResult.value_URI, kBase + "_CheckResult_Value");
    EXPECT_EQ(r.errorMessage.value_URI, kBase + "_ErrorMsg_Value");
    EXPECT_EQ(r.showErrorMessage.value_URI, kBase + "_ShowErrorMsg_Value");
    EXPECT_EQ(r.currentUserLevel.value_URI, kBase + "_UserLevel_Value");
    EXPECT_EQ(r.currentUserLevel.value, 0);

    // The copy must bring its inner widgets under the same addresses; three of them are compared,
    // one each for the input, a button and the level.
    const NUxUserManagement copy(dialog);
    const UxUserManagement c = copy.GetRecord();
    EXPECT_EQ(c.input.currentValue.value_URI, r.input.currentValue.value_URI);
    EXPECT_EQ(c.buttonOk.value_URI, r.buttonOk.value_URI);
    EXPECT_EQ(c.currentUserLevel.value_URI, r.currentUserLevel.value_URI);
}

TEST_F(UserManagementWidgetTest, WithoutAUserManagementNothingIsBound)
{
    // A null user management is accepted: the record equals a default-built one, so not a single
    // field or address was set, and no watcher was left behind.
    NUxUserManagement dialog(nullptr, "amqp://pagehome_usr");
    EXPECT_EQ(dialog.GetRecord(), UxUserManagement());
    EXPECT_TRUE(In()->GetObserverMap().empty());
}

TEST_F(UserManagementWidgetTest, LoginThroughTheBrokersNeverEchoesThePassword)
{
    NUxUserManagement dialog(Users(), "amqp://pagehome_usr");
    StartInbound();
    Drain();

    // The order matters: the user and the password must be in place when VERIFY arrives, since the
    // command is what starts the check.
    Write(kBase + "_UserSelection_Value", "2");
    Write(kBase + "_Password_Value", "461538");
    Write(kBase + "_Command_Value", "VERIFY");
    EXPECT_EQ(Users()->GetUserLevel()->GetValue(), 2);
    // The input is emptied by the check, so the password does not stay in the parameter.
    EXPECT_EQ(Users()->GetPasswordInput()->GetValue(), "");
    const Sent sent = Drain();
    EXPECT_TRUE(Contains(sent, kBase + "_UserLevel_Value", "2"));
    // The error fields report success too: the message is shown and reads Credentials Accepted.
    EXPECT_TRUE(Contains(sent, kBase + "_ShowErrorMsg_Value", "true"));
    EXPECT_TRUE(Contains(sent, kBase + "_ErrorMsg_Value", "Credentials Accepted"));
    EXPECT_TRUE(Contains(sent, kBase + "_Password_Value", "")) << "the HMI's field is emptied";
    // Searches inside each value instead of comparing it whole, so a password embedded in a longer
    // text would be found as well.
    for (const auto& [address, value] : sent)
        EXPECT_EQ(value.find("461538"), std::string::npos) << address;

    // A refused login: the level stays, the message says why.
    Write(kBase + "_UserSelection_Value", "1");
    // The level stays at 2 from the first login; it neither falls to 0 nor becomes that of the
    // user selected now.
    Write(kBase + "_Password_Value", "wrong");
    Write(kBase + "_Command_Value", "VERIFY");
    EXPECT_EQ(Users()->GetUserLevel()->GetValue(), 2);
    EXPECT_TRUE(Contains(Drain(), kBase + "_ErrorMsg_Value", "Invalid Credentials"));

    // CLOSE through the Cancel button's address changes nothing.
    Write(kBase + "_Command_Value", "CLOSE");
    EXPECT_EQ(Users()->GetUserLevel()->GetValue(), 2);
}

TEST_F(UserManagementWidgetTest, TheHmiCannotWriteTheLevelOrTheOutcome)
{
    NUxUserManagement dialog(Users(), "amqp://pagehome_usr");
    // Inbound handling must run, or the values below would stay unchanged merely because nothing
    // was delivered.
    StartInbound();
    testing::internal::CaptureStdout();
    // Each of the three writes differs from the start value (0, false, empty), so one that got
    // through would show in the checks.
    Write(kBase + "_UserLevel_Value", "2");
    Write(kBase + "_CheckResult_Value", "true");
    Write(kBase + "_ErrorMsg_Value", "Credentials Accepted");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Users()->GetUserLevel()->GetValue(), 0);
    EXPECT_FALSE(Users()->GetCheckResult()->GetValue());
    EXPECT_EQ(Users()->GetErrorMsg()->GetValue(), "");
}

} // namespace

} // namespace UserManagementWidgetTests
