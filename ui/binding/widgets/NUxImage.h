#pragma once
// The image widget: a text parameter holding an image ("png64." and the
// Base64 text of a PNG, or the address of a live stream) shown as UxImage.
// The text travels unchanged; the image stays hidden until the parameter
// first tells a text that is not empty. Output only.

#include "nutils/param/NStringParam.h"
#include "ui/binding/widgets/NUxBinding.h"

#include "DataWidget_types.h"

#include <mutex>
#include <string>

class NUxImage : public UxImage, private NUtils::NObserver, public NUxFields {
public:
    NUxImage() = default;
    NUxImage(NUtils::NStringParam* param, const std::string& prefix);
    // A passive snapshot: the record as it is and the parameter, following nothing.
    NUxImage(const NUxImage& other);
    NUxImage& operator=(const NUxImage&) = delete;
    ~NUxImage() override;

    void Initialize(const std::string& baseAddress);
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    UxImage GetRecord() const;

private:
    NUtils::NStringParam* mParam = nullptr;
    bool mFollowing = false;
    mutable std::mutex mMutex;
};
