#pragma once
// The login dialog of the home page (UxUserManagement) over the user
// management: one inner widget per dialog element, each binding its value
// both ways. The two buttons write their action values into the command
// text, which the user management checks.
//
// The password entry is write-only: the typed text goes to the user
// management and is never sent back to the HMI; only its emptying is.

#include "machine/users/NUserManagement.h"
#include "ui/binding/widgets/NUxBinding.h"

#include "Pages_types.h"

#include <memory>
#include <mutex>
#include <string>

class NUxBool;
class NUxCommand;
class NUxInteger;
class NUxList;
class NUxString;

class NUxUserManagement : public UxUserManagement, public NUtils::NObserver, public NUxFields {
public:
    NUxUserManagement();
    NUxUserManagement(NUserManagement* users, const std::string& prefix);
    NUxUserManagement(const NUxUserManagement& other);
    NUxUserManagement& operator=(const NUxUserManagement& other);
    ~NUxUserManagement() override;

    void Initialize(const std::string& baseAddress);
    // The inner widgets carry every change; nothing to do here.
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    UxUserManagement GetRecord() const;

private:
    void Bind(NUserManagement* users, const std::string& prefix);
    void Unbind();

    NUserManagement* mUsers = nullptr;
    std::string mPrefix;
    std::unique_ptr<NUxString> mHeader;
    std::unique_ptr<NUxList> mUserSelection;
    std::unique_ptr<NUxString> mPassword;
    std::unique_ptr<NUxCommand> mOk;
    std::unique_ptr<NUxCommand> mCancel;
    std::unique_ptr<NUxString> mCommandText;
    std::unique_ptr<NUxBool> mCheckResult;
    std::unique_ptr<NUxString> mErrorMessage;
    std::unique_ptr<NUxBool> mShowError;
    std::unique_ptr<NUxInteger> mUserLevel;
    mutable std::mutex mMutex;
};
