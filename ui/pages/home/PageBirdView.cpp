/*
 * Follows the cycle state and the two recut flags and turns their changes into a picture sent to
 * the HMI as text. UpdateObserver hands the changed observable to ChoosePicture, which returns a
 * file path, and EncodePicture turns that file into the text stored in ImageString. The lock
 * covers the access to ImageString, not the choosing or encoding.
 */
#include "ui/pages/home/PageBirdView.h"

#include "cycle/engine/NEdgerCycleStatus.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/io/clamp/NLensClamp.h"
#include "nutils/image/NImagePNG.h"
#include "ui/binding/widgets/NUxImage.h"
#include "ui/binding/widgets/NUxString.h"

#include <opencv2/imgcodecs.hpp>

using namespace NUtils;

PageBirdView::PageBirdView(NEdgerCycleStatus* status, NMachine* machine)
    : UxPage(), NObserver(), NWLanguage(PageBirdView_Language().GetClassID()), status(status), machine(machine)
{
    // Both the status and its tray may be missing; the page then follows what there is and leaves
    // out the status text.
    if (status != nullptr) {
        status->CycleState.AddObserver(this, OBSERVER_NORMAL);
        if (status->tray != nullptr) {
            status->tray->RightLens.Recut.AddObserver(this, OBSERVER_NORMAL);
            status->tray->LeftLens.Recut.AddObserver(this, OBSERVER_NORMAL);
        }
    }

    AppName.Init("Arvex", "AppName");
    mAppNameBinding = std::make_unique<NUxString>(&AppName, kPrefix);
    if (status != nullptr)
        mStateBinding = std::make_unique<NUxString>(&status->CycleState, kPrefix);
    ImageString.Init("", "ImageString");
    mImageBinding = std::make_unique<NUxImage>(&ImageString, kPrefix);

    __set_id(kPageId);
    __set_pageBirdView(UxPageBirdView());
    UxPageBirdView& view = *pageBirdView;
    // The records are copied into the view, so the bindings have to exist before this point.
    view.__set_appName(mAppNameBinding->GetRecord().currentValue);
    if (mStateBinding)
        view.__set_appStatus(mStateBinding->GetRecord().currentValue);
    view.__set_appImage(mImageBinding->GetRecord());
}

PageBirdView::~PageBirdView()
{
    // Leaving the observables first keeps later changes from being sent to a page that is being
    // taken down. The status has to outlive the page.
    if (status != nullptr) {
        status->CycleState.RemoveObserver(this);
        // The page leaves the flags too: they outlive it in the tray.
        if (status->tray != nullptr) {
            status->tray->RightLens.Recut.RemoveObserver(this);
            status->tray->LeftLens.Recut.RemoveObserver(this);
        }
    }
    mImageBinding.reset();
    mStateBinding.reset();
    mAppNameBinding.reset();
}

bool PageBirdView::ClampClosed() const
{
    NLensClamp* clamp = machine != nullptr ? machine->GetLensClamp() : nullptr;
    // A missing machine or clamp counts as not closed, which rules out the unload picture.
    return clamp != nullptr && clamp->mIsClosed.GetValue();
}

std::string PageBirdView::ChoosePicture(NObservable* observable) const
{
    if (status == nullptr)
        return kIdlePicture;
    NJob::NTray* tray = status->tray;
    // The observable is recognised by its address, with both sides compared as NObservable
    // pointers.
    if (observable == static_cast<NObservable*>(&status->CycleState)) {
        const std::string state = status->GetCycleState();
        if (state == "READY") {
            // On a state change the flag of either eye is enough and eyeSide is not looked at:
            // READY with the right flag set gives the unload picture if the clamp is closed, the
            // idle one if it is open.
            const bool recut = tray != nullptr && (tray->RightLens.Recut.GetValue() || tray->LeftLens.Recut.GetValue());
            return recut && ClampClosed() ? kUnloadPicture : kIdlePicture;
        }
        return kIdlePicture;
    }
    if (tray == nullptr)
        return kIdlePicture;
    const int eye = status->eyeSide.GetValue();
    const std::pair<NBoolParam*, int> flags[] = {{&tray->RightLens.Recut, NEdgerCycleStatus::kRightEye},
                                                 {&tray->LeftLens.Recut, NEdgerCycleStatus::kLeftEye}};
    // A changed flag counts when it belongs to the eye in eyeSide. With the right eye current, a
    // change of the left flag falls through to the idle picture.
    for (const auto& [flag, side] : flags)
        if (observable == static_cast<NObservable*>(flag) && eye == side)
            return flag->GetValue() && ClampClosed() && !status->IsCycleRunning() ? kUnloadPicture : kIdlePicture;
    return kIdlePicture;
}

std::string PageBirdView::EncodePicture(const std::string& path)
{
    const cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
    // imread reports an unreadable file with an empty matrix rather than an exception, hence the
    // test for columns.
    if (image.cols < 1)
        return "";
    std::vector<unsigned char> bytes;
    if (!cv::imencode(".png", image, bytes))
        return "";
    NImagePNG png;
    png.Set(bytes);
    return "png64." + png.Base64Encode();
}

void PageBirdView::UpdateObserver(NObservable* observable, void*)
{
    const std::string text = EncodePicture(ChoosePicture(observable));
    if (text.empty())
        return; // the previous picture stays
    // Taken after the file is read and encoded, so that slow work does not hold up other threads.
    // Of two changes at once, the one that gets the lock last stays on the screen.
    std::lock_guard<std::mutex> lock(mMutex);
    ImageString.SetValue(text);
}

std::string PageBirdView::GetImageString() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return ImageString.GetValue();
}
