#include "ui/binding/widgets/NUxImage.h"

using NUxBinding::Make;

NUxImage::NUxImage(NUtils::NStringParam* param, const std::string& prefix) : mParam(param)
{
    if (mParam == nullptr)
        return;
    Initialize(NUxBinding::BaseAddress(prefix, mParam->GetName()));
    mFollowing = true;
    mParam->AddObserver(this, NUtils::OBSERVER_HMI);
}

NUxImage::NUxImage(const NUxImage& other) : UxImage(other.GetRecord()), NObserver(), NUxFields(), mParam(other.mParam)
{
}

NUxImage::~NUxImage()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mParam != nullptr && mFollowing)
        mParam->RemoveObserver(this);
}

UxImage NUxImage::GetRecord() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<const UxImage&>(*this);
}

void NUxImage::Initialize(const std::string& base)
{
    if (mParam == nullptr)
        return;
    __set_image_data(Make<UxString>(mParam->GetValue(), base + "ImageString"));
    __set_visible(Make<UxBool>(false, base + "Visible"));
}

void NUxImage::UpdateObserver(NUtils::NObservable* source, void*)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mParam == nullptr || source != mParam || !mFollowing)
        return;
    // One copy of the picture (it may be hundreds of kilobytes).
    const std::string picture = mParam->GetValue();
    CreateUpdateIfNeeded(&image_data, picture);
    CreateUpdateIfNeeded(&visible, !picture.empty());
}
