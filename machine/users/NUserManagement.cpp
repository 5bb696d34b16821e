/*
 * Decides which user level is active: a login is checked against the stored hash of its level, and
 * an accepted one lasts until a logout delay has passed. A command written by the HMI arrives in
 * UpdateObserver and goes through Verify, which fills in the dialog, to Check, which decides;
 * Login reaches Check without the dialog. An accepted login sets the logout time, which
 * CheckLogoutTimer acts on, called by the logout thread or from outside. mMutex covers logins,
 * password changes and the logout itself, mTimerMutex the logout time and the stop flag. A login
 * takes mTimerMutex while holding mMutex, so the two must never be taken the other way round.
 */
#include "machine/users/NUserManagement.h"

#include "machine/users/NPasswordHash.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/thread/NThreadStart.h"

#include <cstdio>

using namespace NUtils;

namespace {
// The factory passwords: the defaults of the two password settings.
const char* const kFactoryTechPassword = "516204";
const char* const kFactoryAdminPassword = "461538";
} // namespace

std::unique_ptr<NUserManagement> NUserManagement::mInstance;
std::mutex NUserManagement::mInstanceMutex;

void NUserManagement_Language::DefineText()
{
    SetText("HEADER", "User Management");
    SetText("USER_SELECTION", "User Selection");
    SetText("PASSWORD", "Password");
    SetText("BASE", "Base");
    SetText("TECH", "Tech");
    SetText("ADMIN", "Admin");
    // Also the command itself: it becomes the OK button's action value, with which UpdateObserver
    // compares what the HMI sends.
    SetText("VERIFY", "VERIFY");
    SetText("CLOSE", "CLOSE");
    SetText("ACCEPTED", "Credentials Accepted");
    SetText("INVALID", "Invalid Credentials");
    SetText("LOCKED_OUT", "Too Many Attempts, Try Again Later");
}

// Builds the object on the first call, with default options. Loading and hashing then run under
// mInstanceMutex, so nothing in the constructor may call GetInstance. The pointer stays owned here
// and is good only until the instance is replaced and destroyed.
NUserManagement* NUserManagement::GetInstance()
{
    std::lock_guard<std::mutex> lock(mInstanceMutex);
    if (!mInstance)
        mInstance = std::make_unique<NUserManagement>();
    return mInstance.get();
}

// Hands the previous instance, or null, to the caller, so its destructor, which joins a thread,
// runs after the lock is released. After a null replacement the next GetInstance builds a new
// object.
std::unique_ptr<NUserManagement> NUserManagement::ReplaceInstance(std::unique_ptr<NUserManagement> replacement)
{
    std::lock_guard<std::mutex> lock(mInstanceMutex);
    std::swap(mInstance, replacement);
    return replacement;
}

NUserManagement::NUserManagement() : NUserManagement(Options{})
{
}

NUserManagement::NUserManagement(Options options)
    : NWLanguage(NUserManagement_Language().GetClassID()), mOptions(std::move(options))
{
    // The texts are the system's own words and protocol values (the action
    // values travel to the HMI and back): English, not translated.
    const auto text = [this](const char* key) { return GetText(key).Str(); };

    mHeader.Init(text("HEADER"), "UserManagement");
    mHeader.SetUILabel(text("HEADER"));

    mUserSelection.SetName("UserSelection");
    mUserSelection.SetUILabel(text("USER_SELECTION"));
    // The id of each item is the level itself; Verify takes the selected id as the level to check.
    mUserSelection.AddItem(std::make_unique<NListItem>(text("BASE"), "", BASE, true));
    mUserSelection.AddItem(std::make_unique<NListItem>(text("TECH"), "", TECH, true));
    mUserSelection.AddItem(std::make_unique<NListItem>(text("ADMIN"), "", ADMIN, true));

    mPasswordInput.Init("", "Password");
    mPasswordInput.SetUILabel(text("PASSWORD"));

    mOkBtn.Init(false, "OkBtn");
    mOkBtn.SetActionValue(text("VERIFY"));
    mOkBtn.SetUILabel(text("VERIFY"));
    mCancelBtn.Init(false, "CancelBtn");
    mCancelBtn.SetActionValue(text("CLOSE"));
    mCancelBtn.SetUILabel(text("CLOSE"));

    mCommandText.Init("", "Command");
    mCommandText.AddObserver(this, OBSERVER_NORMAL);

    mCheckResult.Init(false, "CheckResult");
    mErrorMsg.Init("", "ErrorMsg");
    mShowErrorMsg.Init(false, "ShowErrorMsg");
    mUserLevel.Init(BASE, BASE, ADMIN, "UserLevel");
    // What the dialog only shows is locked against writes from the HMI: the
    // level changes through a checked login, never by being written.
    mHeader.SetEnabled(false);
    mCheckResult.SetEnabled(false);
    mErrorMsg.SetEnabled(false);
    mShowErrorMsg.SetEnabled(false);
    mUserLevel.SetEnabled(false);

    // The stored forms start as the factory passwords in the form of earlier
    // files, so that a missing file or key gives the factory password and is
    // hashed below like an earlier file.
    mTechPassE.Init(NPasswordHash::Scramble(kFactoryTechPassword), "TechPassE");
    mAdminPassE.Init(NPasswordHash::Scramble(kFactoryAdminPassword), "AdminPassE");
    // Both settings are registered before Load so that it can fill them. A key found in the file
    // replaces the default set above.
    NSetupSystem::Add(mOptions.setupAddress, &mTechPassE);
    NSetupSystem::Add(mOptions.setupAddress, &mAdminPassE);
    NSetupSystem::Load(mOptions.setupAddress);
    // Two separate calls on purpose: joined by || in one condition, a hashed first password would
    // skip the second and leave it scrambled.
    const bool techHashed = HashIfNeeded(mTechPassE);
    const bool adminHashed = HashIfNeeded(mAdminPassE);
    if (techHashed || adminHashed)
        NSetupSystem::Save(false, mOptions.setupAddress);

    // Started last, so the thread finds all members set up.
    if (mOptions.runLogoutThread)
        mTimerThread = NUtils::StartThread(&NUserManagement::LogoutThread, this);
}

NUserManagement::~NUserManagement()
{
    {
        std::lock_guard<std::mutex> lock(mTimerMutex);
        // Set under the mutex, so the thread cannot test the flag, miss the notification and then
        // wait for ever.
        mTimerStop = true;
    }
    mTimerWake.notify_all();
    // The join comes before the rest is taken down, because a logout under way still writes the
    // selection and the level. Without a thread there is nothing to join.
    if (mTimerThread.joinable())
        mTimerThread.join();
    mCommandText.RemoveObserver(this);
    NSetupSystem::Remove(mOptions.setupAddress, &mTechPassE);
    NSetupSystem::Remove(mOptions.setupAddress, &mAdminPassE);
}

NUserManagement::Clock::time_point NUserManagement::Now() const
{
    return mOptions.clock ? mOptions.clock() : Clock::now();
}

// Returns true when the value was replaced and needs saving. Whatever is not a hash is taken as
// scrambled, so a password typed into the file as plain text is shifted too: "K" is read as "4".
bool NUserManagement::HashIfNeeded(NStringParam& stored)
{
    if (NPasswordHash::IsHash(stored.GetValue()))
        return false;
    std::string plain = NPasswordHash::Unscramble(stored.GetValue());
    stored.SetValue(NPasswordHash::Hash(plain, mOptions.hashCost));
    std::fill(plain.begin(), plain.end(), '\0');
    return true;
}

// Hash may throw, but it does so before SetValue, so the old password then stays valid. A level
// already reached, the refusal count and a running lock-out are not touched.
void NUserManagement::SetTechPassword(const std::string& password)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mTechPassE.SetValue(NPasswordHash::Hash(password, mOptions.hashCost));
}

void NUserManagement::SetAdminPassword(const std::string& password)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mAdminPassE.SetValue(NPasswordHash::Hash(password, mOptions.hashCost));
}

void NUserManagement::UpdateObserver(NObservable* source, void*)
{
    if (source != &mCommandText)
        return;
    if (mCommandText.GetValue() != mOkBtn.GetActionValue())
        return; // CLOSE and anything else change nothing
    Verify();
}

void NUserManagement::Verify()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    const int selected = mUserSelection.GetId();
    const Clock::time_point now = Now();
    if (mLockedUntil && now >= *mLockedUntil)
        mLockedUntil.reset();

    // Base is handled before Check, so it is open during a lock-out and changes neither the
    // refusal count nor the lock-out. CheckResult keeps its value.
    if (selected == BASE) {
        mUserLevel.SetValue(BASE);
        mShowErrorMsg.SetValue(false);
        mErrorMsg.SetValue("");
    } else {
        switch (Check(selected, mPasswordInput.GetValue(), now)) {
        case LoginResult::LOCKED_OUT:
            // Too many refusals: the password is not even looked at.
            mShowErrorMsg.SetValue(true);
            mErrorMsg.SetValue(GetText("LOCKED_OUT").Str());
            mCheckResult.SetValue(false);
            break;
        // The acceptance is shown through the error fields as well; CheckResult is left as it was.
        case LoginResult::ACCEPTED:
            mShowErrorMsg.SetValue(true);
            mErrorMsg.SetValue(GetText("ACCEPTED").Str());
            break;
        case LoginResult::REFUSED:
            mShowErrorMsg.SetValue(true);
            mErrorMsg.SetValue(GetText("INVALID").Str());
            mCheckResult.SetValue(false);
            break;
        }
    }
    // The typed password is gone after every check, whatever its outcome.
    mPasswordInput.SetValue("");
}

// The caller holds mMutex. Of the dialog it changes only the level; messages and the typed
// password are left to Verify.
NUserManagement::LoginResult NUserManagement::Check(int level, const std::string& password, Clock::time_point now)
{
    if (mLockedUntil && now >= *mLockedUntil)
        mLockedUntil.reset();
    if (mLockedUntil)
        return LoginResult::LOCKED_OUT;
    // A level without a stored password gives null and is refused and counted like a wrong
    // password. That includes BASE when it comes through Login.
    const NStringParam* stored = level == TECH ? &mTechPassE : level == ADMIN ? &mAdminPassE : nullptr;
    if (stored && NPasswordHash::Verify(password, stored->GetValue())) {
        mRefusedInRow = 0;
        mUserLevel.SetValue(level);
        StartLogoutTimer();
        return LoginResult::ACCEPTED;
    }
    // With a limit of 3, the third refusal in a row starts the lock-out but is still answered as
    // REFUSED; the next call gets LOCKED_OUT. The count restarts at 0, so three new refusals are
    // needed after the lock-out.
    if (++mRefusedInRow >= mOptions.maxRefusedLogins) {
        mRefusedInRow = 0;
        mLockedUntil = now + mOptions.lockout;
    }
    return LoginResult::REFUSED;
}

NUserManagement::LoginResult NUserManagement::Login(Level level, const std::string& password)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return Check(level, password, Now());
}

void NUserManagement::StartLogoutTimer()
{
    {
        std::lock_guard<std::mutex> lock(mTimerMutex);
        // Counted from this login: an earlier login never cuts it short.
        mLogoutAt = Now() + mOptions.logoutDelay;
    }
    // The thread may be waiting without a time limit or for an older time, so it has to wake and
    // look at the new one.
    mTimerWake.notify_all();
}

bool NUserManagement::IsLogoutPending() const
{
    std::lock_guard<std::mutex> lock(mTimerMutex);
    return mLogoutAt.has_value();
}

void NUserManagement::CheckLogoutTimer()
{
    {
        std::lock_guard<std::mutex> lock(mTimerMutex);
        // The exact moment counts as elapsed. The time is then cleared, so one login leads to one
        // logout.
        if (!mLogoutAt || Now() < *mLogoutAt)
            return;
        mLogoutAt.reset();
    }
    // Called with mTimerMutex released: LogOut takes mMutex, and a login holding mMutex may be
    // waiting for mTimerMutex, which would block both.
    LogOut();
}

void NUserManagement::LogOut()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    std::printf("Timer elapsed! Executed on a separate thread.\n");
    std::fflush(stdout);
    mUserSelection.GoToID(BASE, NListParam::CURRENT_MOVED);
    mUserLevel.SetValue(BASE);
}

void NUserManagement::LogoutThread()
{
    std::unique_lock<std::mutex> lock(mTimerMutex);
    // Each wake-up comes back here and looks at the flag and the time again, so waking without
    // cause does no harm.
    while (!mTimerStop) {
        if (!mLogoutAt) {
            mTimerWake.wait(lock);
            continue;
        }
        if (Now() < *mLogoutAt) {
            // Waits on the steady clock; a later login moves the time and wakes it.
            mTimerWake.wait_until(lock, *mLogoutAt);
            continue;
        }
        // CheckLogoutTimer locks the same mutex, which is not recursive, so it must be free during
        // the call.
        lock.unlock();
        CheckLogoutTimer();
        lock.lock();
    }
}
