#pragma once
// The access level of the person at the machine: Base (0), Tech (1) or
// Admin (2), with the parameters of the login dialog that the HMI binds.
//
// The technician's and the administrator's passwords are kept in
// password.xml as salted slow hashes; the factory passwords are the
// settings' defaults and are hashed when first read. A password file in the
// earlier scrambled form is read once and written back hashed. Passwords are
// never shown, logged or handed out.
//
// A login check runs when the command text turns to the OK button's action
// value ("VERIFY"). An accepted login lasts the logout delay from the latest
// accepted login; then the level falls back to Base. After a number of
// refused checks in a row, checks are refused for a lock-out time.

#include "nutils/param/NStringParam.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class NUserManagement_Language : public NUtils::NWLanguageDefinition {
public:
    NUserManagement_Language() : NWLanguageDefinition("Kv4", "NUserManagement") { LoadText(); }
    void DefineText() override;
};

class NUserManagement : public NUtils::NObservable, public NUtils::NObserver, public NUtils::NWLanguage {
public:
    using Clock = std::chrono::steady_clock;

    enum Level { BASE = 0, TECH = 1, ADMIN = 2 };

    struct Options {
        // How long an accepted login lasts, counted from the latest one.
        std::chrono::milliseconds logoutDelay{300000};
        // Refused checks in a row after which checks stop for the lock-out time.
        int maxRefusedLogins = 5;
        std::chrono::milliseconds lockout{60000};
        // yescrypt cost of the hashes written (see NPasswordHash).
        int hashCost = 5;
        // The setup address of the two stored passwords.
        std::string setupAddress = "password.xml:/";
        // The monotonic clock; none means the steady clock. With a clock of
        // its own a test runs the logout check itself (CheckLogoutTimer).
        std::function<Clock::time_point()> clock;
        // The thread that logs out when the delay has passed.
        bool runLogoutThread = true;
    };

    // The process's user management, made with the default options on first use.
    static NUserManagement* GetInstance();
    // Puts another user management in its place (tests) and hands back the
    // previous one; none makes the next GetInstance build a fresh one.
    static std::unique_ptr<NUserManagement> ReplaceInstance(std::unique_ptr<NUserManagement> replacement);

    // Builds the dialog's parameters, registers and loads the password file,
    // and hashes a password that is still in the factory or scrambled form.
    explicit NUserManagement(Options options);
    NUserManagement();
    ~NUserManagement() override;
    NUserManagement(const NUserManagement&) = delete;
    NUserManagement& operator=(const NUserManagement&) = delete;

    NUtils::NUIStringParam* GetHeader() { return &mHeader; }
    NUtils::NUIListParam* GetUserSelection() { return &mUserSelection; }
    NUtils::NUIStringParam* GetPasswordInput() { return &mPasswordInput; }
    NUtils::NUIButtonParam* GetOkBtn() { return &mOkBtn; }
    NUtils::NUIButtonParam* GetCancelBtn() { return &mCancelBtn; }
    NUtils::NStringParam* GetCommandText() { return &mCommandText; }
    NUtils::NUIBoolParam* GetCheckResult() { return &mCheckResult; }
    NUtils::NUIStringParam* GetErrorMsg() { return &mErrorMsg; }
    NUtils::NUIBoolParam* GetShowErrorMsg() { return &mShowErrorMsg; }
    NUtils::NUIIntParam* GetUserLevel() { return &mUserLevel; }

    // A new password for the level; written hashed at the setup system's next save.
    void SetTechPassword(const std::string& password);
    void SetAdminPassword(const std::string& password);

    enum class LoginResult { ACCEPTED, REFUSED, LOCKED_OUT };
    // A login asked by a state of its own (not through the dialog's
    // parameters): the same check, refusal count and lock-out as the dialog;
    // an accepted login raises the level and starts the logout delay.
    LoginResult Login(Level level, const std::string& password);

    // The login check, when the command text notifies.
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // Logs out when the logout time has come; the logout thread calls it.
    void CheckLogoutTimer();
    // Back to Base: the selection moves to Base and the level to 0.
    void LogOut();
    // True while an accepted login waits for its logout.
    bool IsLogoutPending() const;

private:
    Clock::time_point Now() const;
    void Verify();
    // The password check behind both logins; the mutex is held.
    LoginResult Check(int level, const std::string& password, Clock::time_point now);
    // Hashes a stored password still in the factory or scrambled form; true when it did.
    bool HashIfNeeded(NUtils::NStringParam& stored);
    void StartLogoutTimer();
    void LogoutThread();

    Options mOptions;

    NUtils::NUIStringParam mHeader;
    NUtils::NUIListParam mUserSelection;
    NUtils::NUIStringParam mPasswordInput;
    NUtils::NUIButtonParam mOkBtn;
    NUtils::NUIButtonParam mCancelBtn;
    NUtils::NStringParam mCommandText;
    NUtils::NUIBoolParam mCheckResult;
    NUtils::NUIStringParam mErrorMsg;
    NUtils::NUIBoolParam mShowErrorMsg;
    NUtils::NUIIntParam mUserLevel;
    // The stored forms, as in password.xml: hashes once read.
    NUtils::NStringParam mAdminPassE;
    NUtils::NStringParam mTechPassE;

    // Serialises the login check, the logout and the password changes.
    mutable std::recursive_mutex mMutex;
    int mRefusedInRow = 0;
    std::optional<Clock::time_point> mLockedUntil;

    mutable std::mutex mTimerMutex;
    std::condition_variable mTimerWake;
    std::optional<Clock::time_point> mLogoutAt;
    bool mTimerStop = false;
    std::thread mTimerThread;

    static std::unique_ptr<NUserManagement> mInstance;
    static std::mutex mInstanceMutex;
};
