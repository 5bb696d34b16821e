// The user management: login checks by level, the stored password hashes,
// refused-login lock-out and the automatic logout.

#include "machine/users/NPasswordHash.h"
#include "machine/users/NUserManagement.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace std::chrono_literals;

namespace {

// A hand-moved monotonic clock.
struct ManualClock {
    // Stands still until a test adds to it, so the end of a lock-out or a logout delay can be met
    // to the millisecond.
    NUserManagement::Clock::time_point now{std::chrono::hours(1)};
    std::function<NUserManagement::Clock::time_point()> Function()
    {
        // The function keeps a pointer to this object, so the clock must stay where it is and
        // outlive the NUserManagement that calls it. The fixture holds it as a member, and the
        // objects under test are locals of the test body, which end first.
        return [this] { return now; };
    }
};

class UserManagementTest : public testing::Test {
protected:
    // The folder and the path must be in place before a test builds NUserManagement, because its
    // constructor already loads the password file and may write it.
    void SetUp() override
    {
        std::filesystem::create_directories(folder.Path() / "setup");
        NSetupSystem::SetPath(folder / "setup/");
    }

    NUserManagement::Options Options()
    {
        NUserManagement::Options o;
        o.hashCost = 1; // fast hashes for the tests
        o.clock = clock.Function();
        // Without the thread nothing logs out behind a test's back; the tests call
        // CheckLogoutTimer themselves after moving the clock.
        o.runLogoutThread = false;
        return o;
    }

    // Chooses the level, types the password and presses OK, as the HMI does.
    static void Login(NUserManagement& users, int level, const std::string& password)
    {
        users.GetUserSelection()->GoToID(level);
        users.GetPasswordInput()->SetValue(password);
        // Must come last: writing the command runs the check within this call, with the level and
        // password set above. Several logins in a row write the same text again, so the lock-out
        // test counts on a write reaching the observer even when the value does not change.
        users.GetCommandText()->SetValue(users.GetOkBtn()->GetActionValue());
    }

    // Reads the file from disk, so it shows what was really saved and not what the parameters hold
    // in memory.
    std::string PasswordFile() const { return folder.ReadFile("setup/password.xml"); }

    TempFolder folder;
    ManualClock clock;
};

TEST_F(UserManagementTest, DialogParametersHaveTheirNamesAndStartingValues)
{
    NUserManagement users(Options());
    EXPECT_EQ(users.GetHeader()->GetName(), "UserManagement");
    EXPECT_EQ(users.GetHeader()->GetValue(), "User Management");
    EXPECT_EQ(users.GetHeader()->GetUILabel(), "User Management");
    // Stops the test on a wrong count, because the loop below uses the items by index.
    ASSERT_EQ(users.GetUserSelection()->GetItemCount(), 3u);
    const char* const kLabels[] = {"Base", "Tech", "Admin"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(users.GetUserSelection()->GetListItem(i)->GetId(), i);
        EXPECT_EQ(users.GetUserSelection()->GetListItem(i)->GetLabel(), kLabels[i]);
    }
    EXPECT_EQ(users.GetUserSelection()->GetId(), 0);
    EXPECT_EQ(users.GetOkBtn()->GetActionValue(), "VERIFY");
    EXPECT_EQ(users.GetCancelBtn()->GetActionValue(), "CLOSE");
    EXPECT_EQ(users.GetCommandText()->GetName(), "Command");
    EXPECT_EQ(users.GetPasswordInput()->GetName(), "Password");
    EXPECT_EQ(users.GetUserLevel()->GetName(), "UserLevel");
    EXPECT_EQ(users.GetUserLevel()->GetValue(), 0);
    EXPECT_EQ(users.GetUserLevel()->GetMaxRange(), 2);
}

struct LoginCase {
    const char* name;
    int startLevel;     // reached first with a correct login
    int chosen;
    const char* password;
    int level;          // afterwards
    bool showError;
    const char* message;
    // True where the login must set CheckResult to false. The test sets it to true beforehand, so
    // a value that is still true means the login left it alone.
    bool checkResultCleared;
};

TEST_F(UserManagementTest, LoginChecksTheChosenLevelsPassword)
{
    const LoginCase cases[] = {
        {"base needs no password", 2, 0, "", 0, false, "", false},
        {"tech with its password", 0, 1, "516204", 1, true, "Credentials Accepted", false},
        {"admin with its password", 0, 2, "461538", 2, true, "Credentials Accepted", false},
        {"tech with the admin password", 0, 1, "461538", 0, true, "Invalid Credentials", true},
        {"admin with the tech password keeps tech", 1, 2, "516204", 1, true, "Invalid Credentials", true},
        {"empty password", 0, 1, "", 0, true, "Invalid Credentials", true},
        {"case and blanks count", 0, 1, " 516204", 0, true, "Invalid Credentials", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case starts with no refusals counted. The folder is shared by the
        // cases, so the first one finds no password file and the later ones read the hashes it
        // saved.
        NUserManagement users(Options());
        if (c.startLevel != 0)
            Login(users, c.startLevel, c.startLevel == 1 ? "516204" : "461538");
        ASSERT_EQ(users.GetUserLevel()->GetValue(), c.startLevel);
        // Set after the starting login and just before the one under test, so that a clearing can
        // only come from the latter.
        users.GetCheckResult()->SetValue(true);

        Login(users, c.chosen, c.password);
        EXPECT_EQ(users.GetUserLevel()->GetValue(), c.level);
        EXPECT_EQ(users.GetShowErrorMsg()->GetValue(), c.showError);
        EXPECT_EQ(users.GetErrorMsg()->GetValue(), c.message);
        EXPECT_EQ(users.GetCheckResult()->GetValue(), !c.checkResultCleared);
        EXPECT_EQ(users.GetPasswordInput()->GetValue(), "") << "the typed password is always emptied";
    }
}

TEST_F(UserManagementTest, CloseAndOtherCommandTextsChangeNothing)
{
    NUserManagement users(Options());
    users.GetUserSelection()->GoToID(1);
    users.GetPasswordInput()->SetValue("516204");
    // The lower-case text shows that the command is compared exactly with the OK button's action
    // value.
    for (const char* command : {"CLOSE", "verify", ""}) {
        users.GetCommandText()->SetValue(command);
        EXPECT_EQ(users.GetUserLevel()->GetValue(), 0);
        // A password still in place proves that no check ran, since a check empties the field
        // whatever its result.
        EXPECT_EQ(users.GetPasswordInput()->GetValue(), "516204");
        EXPECT_FALSE(users.GetShowErrorMsg()->GetValue());
    }
}

TEST_F(UserManagementTest, MissingFileGivesTheFactoryPasswordsAndIsWrittenHashed)
{
    {
        NUserManagement users(Options());
        Login(users, 1, "516204");
        EXPECT_EQ(users.GetUserLevel()->GetValue(), 1);
    }
    const std::string file = PasswordFile();
    // Makes sure the key was written at all; with an empty file the searches below would find
    // nothing and pass without proving anything.
    ASSERT_NE(file.find("TechPassE"), std::string::npos) << file;
    EXPECT_NE(file.find("$y$"), std::string::npos) << file;
    for (const char* secret : {"516204", "461538"}) {
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
        EXPECT_EQ(file.find(NPasswordHash::Scramble(secret)), std::string::npos) << secret;
    }
}

TEST_F(UserManagementTest, ScrambledFileIsReadOnceAndRewrittenHashed)
{
    // Scrambling adds 23 to each byte, so the "4" (52) is stored as "K" (75) and the "t" (116) as
    // the byte 139, outside ASCII. Only the Tech key is in the file, which leaves the Admin
    // setting at its default.
    folder.WriteFile("setup/password.xml",
                     "<?xml version=\"1.0\"?>\n<root>\n<TechPassE valid=\"yes\" empty=\"no\">" +
                         NPasswordHash::Scramble("tech42") + "</TechPassE>\n</root>\n");
    {
        NUserManagement users(Options());
        // Read while the object is alive and before any login: the constructor alone has to
        // replace the scrambled text.
        const std::string file = PasswordFile();
        EXPECT_EQ(file.find(NPasswordHash::Scramble("tech42")), std::string::npos) << file;
        Login(users, 1, "516204");
        EXPECT_EQ(users.GetUserLevel()->GetValue(), 0) << "the file's password replaces the factory one";
        Login(users, 1, "tech42");
        EXPECT_EQ(users.GetUserLevel()->GetValue(), 1);
        Login(users, 2, "461538");
        EXPECT_EQ(users.GetUserLevel()->GetValue(), 2) << "a missing key keeps the factory password";
    }
    // The first object is gone by now and has removed its settings from NSetupSystem, so this one
    // registers its own and loads them from the file.
    NUserManagement again(Options());
    Login(again, 1, "tech42");
    EXPECT_EQ(again.GetUserLevel()->GetValue(), 1) << "the hashed file reads back";
}

TEST_F(UserManagementTest, ChangedPasswordTakesEffectAtOnceAndIsSavedHashed)
{
    {
        NUserManagement users(Options());
        users.SetTechPassword("n3w-Tech");
        Login(users, 1, "516204");
        EXPECT_EQ(users.GetUserLevel()->GetValue(), 0);
        Login(users, 1, "n3w-Tech");
        EXPECT_EQ(users.GetUserLevel()->GetValue(), 1);
        // SetTechPassword only sets the parameter and makes no save call, so the test saves before
        // it reads the file.
        NSetupSystem::Save(true);
        EXPECT_EQ(PasswordFile().find("n3w-Tech"), std::string::npos);
    }
    NUserManagement again(Options());
    Login(again, 1, "n3w-Tech");
    EXPECT_EQ(again.GetUserLevel()->GetValue(), 1);
}

TEST_F(UserManagementTest, RepeatedRefusalsLockTheChecksOutForAWhile)
{
    auto options = Options();
    options.maxRefusedLogins = 3;
    options.lockout = 60s;
    NUserManagement users(options);

    // A success in between starts the count again.
    Login(users, 1, "bad");
    Login(users, 1, "bad");
    Login(users, 1, "516204");
    Login(users, 0, "");
    // The count goes to 1 and 2 again. Had the success not set it back to 0, this would be the
    // third refusal and the correct login below would be locked out.
    Login(users, 1, "bad");
    Login(users, 1, "bad");
    Login(users, 1, "516204");
    EXPECT_EQ(users.GetUserLevel()->GetValue(), 1);
    Login(users, 0, "");

    for (int i = 0; i < 3; ++i)
        Login(users, 2, "bad");
    // The third refusal above was still answered as invalid, but it started the lock-out. This is
    // the first login to meet it, with the clock unmoved.
    Login(users, 2, "461538");
    EXPECT_EQ(users.GetUserLevel()->GetValue(), 0) << "locked out: even the right password is refused";
    EXPECT_EQ(users.GetErrorMsg()->GetValue(), "Too Many Attempts, Try Again Later");
    EXPECT_EQ(users.GetPasswordInput()->GetValue(), "");
    Login(users, 0, "");
    EXPECT_EQ(users.GetShowErrorMsg()->GetValue(), false) << "Base stays reachable";

    // One second short of the 60. The login tried here is turned away without prolonging the
    // lock-out.
    clock.now += 59s;
    Login(users, 2, "461538");
    EXPECT_EQ(users.GetUserLevel()->GetValue(), 0);
    // Exactly 60 seconds after the third refusal: the end itself no longer counts as locked.
    clock.now += 1s;
    Login(users, 2, "461538");
    EXPECT_EQ(users.GetUserLevel()->GetValue(), 2);
}

// The first login would end at 5 minutes. The second, at 4 minutes, moves the end to 9, so the
// level must hold at 5 minutes and at 1 ms before 9, and fall at 9 exactly.
TEST_F(UserManagementTest, LevelFallsBackToBaseTheDelayAfterTheLatestLogin)
{
    NUserManagement users(Options());
    Login(users, 1, "516204");
    clock.now += 4min;
    Login(users, 2, "461538");
    EXPECT_TRUE(users.IsLogoutPending());

    clock.now += 1min; // five minutes after the first login
    users.CheckLogoutTimer();
    EXPECT_EQ(users.GetUserLevel()->GetValue(), 2) << "the later login is not cut short";

    clock.now += 4min - 1ms;
    users.CheckLogoutTimer();
    EXPECT_EQ(users.GetUserLevel()->GetValue(), 2);
    clock.now += 1ms;
    users.CheckLogoutTimer();
    EXPECT_EQ(users.GetUserLevel()->GetValue(), 0);
    EXPECT_EQ(users.GetUserSelection()->GetId(), 0);
    EXPECT_FALSE(users.IsLogoutPending());
}

TEST_F(UserManagementTest, LogoutThreadLogsOutOnItsOwn)
{
    auto options = Options();
    // An empty clock makes the object use the real one. The thread needs it, because a hand-moved
    // clock would stand still and the delay would never pass.
    options.clock = nullptr;
    options.runLogoutThread = true;
    options.logoutDelay = 30ms;
    NUserManagement users(options);
    Login(users, 2, "461538");
    ASSERT_EQ(users.GetUserLevel()->GetValue(), 2);
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return users.GetUserLevel()->GetValue() == 0; }, 5000));
    // LogOut moves the selection before it sets the level, so once the level reads 0 the selection
    // is already back.
    EXPECT_EQ(users.GetUserSelection()->GetId(), 0);
}

TEST(PasswordHashTest, HashesAreSaltedAndCheckedExactly)
{
    const std::string a = NPasswordHash::Hash("516204", 1);
    const std::string b = NPasswordHash::Hash("516204", 1);
    EXPECT_NE(a, b) << "salted";
    EXPECT_TRUE(NPasswordHash::IsHash(a));
    EXPECT_TRUE(NPasswordHash::Verify("516204", a));
    EXPECT_TRUE(NPasswordHash::Verify("516204", b));
    // Nothing at all, one character short, one too many, and a different last character.
    for (const char* wrong : {"", "51620", "5162040", "516205"})
        EXPECT_FALSE(NPasswordHash::Verify(wrong, a)) << wrong;
    // A stored value that is not a hash never matches, not even its own text.
    for (const std::string& stored : {std::string(""), std::string("516204"), NPasswordHash::Scramble("516204"),
                                     std::string("$y$broken"), a.substr(0, a.size() - 1)}) {
        // The last stored value is a real hash cut by one character, which leaves 42 after the
        // last "$" where IsHash requires 43.
        EXPECT_FALSE(NPasswordHash::IsHash(stored)) << stored;
        EXPECT_FALSE(NPasswordHash::Verify(stored, stored)) << stored;
    }
    // The byte 255 wraps round: 255 + 23 gives 22 modulo 256, and taking 23 away gives 255 again.
    // The literal is split so that the "a" is not read as another hex digit.
    EXPECT_EQ(NPasswordHash::Unscramble(NPasswordHash::Scramble("\xff" "a\x01")), "\xff" "a\x01");
}

} // namespace
