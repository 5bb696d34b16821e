#include "ui/binding/widgets/NUxUserManagement.h"

#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxCommand.h"
#include "ui/binding/widgets/NUxInteger.h"
#include "ui/binding/widgets/NUxList.h"
#include "ui/binding/widgets/NUxString.h"

#include <iostream>

using NUxBinding::Make;

NUxUserManagement::NUxUserManagement() = default;

NUxUserManagement::NUxUserManagement(NUserManagement* users, const std::string& prefix)
{
    Bind(users, prefix);
}

NUxUserManagement::NUxUserManagement(const NUxUserManagement& other)
    : UxUserManagement(), NObserver(), NUxFields()
{
    Bind(other.mUsers, other.mPrefix);
}

NUxUserManagement& NUxUserManagement::operator=(const NUxUserManagement& other)
{
    if (&other == this)
        return *this;
    NUserManagement* users = other.mUsers;
    const std::string prefix = other.mPrefix;
    Unbind();
    static_cast<UxUserManagement&>(*this) = UxUserManagement();
    Bind(users, prefix);
    return *this;
}

NUxUserManagement::~NUxUserManagement()
{
    Unbind();
}

void NUxUserManagement::Bind(NUserManagement* users, const std::string& prefix)
{
    mUsers = users;
    mPrefix = prefix;
    if (mUsers == nullptr)
        return;
    mUsers->AddObserver(this, NUtils::OBSERVER_NORMAL);
    Initialize(prefix + "_Management_");
}

void NUxUserManagement::Unbind()
{
    if (mUsers != nullptr)
        mUsers->RemoveObserver(this);
    // The buttons go before the command text whose record they point at.
    mOk.reset();
    mCancel.reset();
    mHeader.reset();
    mUserSelection.reset();
    mPassword.reset();
    mCommandText.reset();
    mCheckResult.reset();
    mErrorMessage.reset();
    mShowError.reset();
    mUserLevel.reset();
    mUsers = nullptr;
}

UxUserManagement NUxUserManagement::GetRecord() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<const UxUserManagement&>(*this);
}

void NUxUserManagement::Initialize(const std::string& base)
{
    std::cout << "NUxUserManagement::Initialize for " << base << " & " << static_cast<const void*>(mUsers)
              << std::endl;
    if (mUsers == nullptr)
        return;
    std::lock_guard<std::mutex> lock(mMutex);

    mHeader = std::make_unique<NUxString>(mUsers->GetHeader(), base);
    __set_header(mHeader->GetRecord().currentValue);

    mUserSelection = std::make_unique<NUxList>(mUsers->GetUserSelection(), base);
    __set_userSelection(mUserSelection->GetRecord());

    mPassword = std::make_unique<NUxString>(mUsers->GetPasswordInput(), base, true);
    UxDataString password = mPassword->GetRecord();
    password.__set_keyPadEntry(Make<UxBool>(true));
    __set_input(password);

    // Registered before the buttons: their presses write the command text.
    mCommandText = std::make_unique<NUxString>(mUsers->GetCommandText(), base);
    mOk = std::make_unique<NUxCommand>(mUsers->GetOkBtn(), base, mCommandText.get());
    __set_buttonOk(mOk->GetRecord());
    mCancel = std::make_unique<NUxCommand>(mUsers->GetCancelBtn(), base, mCommandText.get());
    __set_buttonCancel(mCancel->GetRecord());

    mCheckResult = std::make_unique<NUxBool>(mUsers->GetCheckResult(), base);
    __set_checkResult(mCheckResult->GetRecord().currentValue);
    mErrorMessage = std::make_unique<NUxString>(mUsers->GetErrorMsg(), base);
    __set_errorMessage(mErrorMessage->GetRecord().currentValue);
    mShowError = std::make_unique<NUxBool>(mUsers->GetShowErrorMsg(), base);
    __set_showErrorMessage(mShowError->GetRecord().currentValue);
    mUserLevel = std::make_unique<NUxInteger>(mUsers->GetUserLevel(), base);
    __set_currentUserLevel(mUserLevel->GetRecord().currentValue);
}

void NUxUserManagement::UpdateObserver(NUtils::NObservable*, void*)
{
}
