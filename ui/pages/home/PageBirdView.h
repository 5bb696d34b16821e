#pragma once
// The overview screen ("birdview"): the application's name, the cycle's
// current state and a picture of the machine's situation, the base-bevel
// unload picture while a lens waits for its recut in the closed clamp and
// the idle picture otherwise.
//
// The picture is chosen on the thread that changed what the page follows
// (the cycle thread for the state, any thread for a recut flag); the page's
// lock keeps two such threads from writing the picture at once.

#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include "Pages_types.h"

#include <memory>
#include <mutex>
#include <string>

class NEdgerCycleStatus;
class NMachine;
class NUxImage;
class NUxString;

class PageBirdView_Language : public NUtils::NWLanguageDefinition {
public:
    PageBirdView_Language() : NWLanguageDefinition("Kv4", "PageBirdView") { LoadText(); }
    void DefineText() override {}
};

class PageBirdView : public UxPage, public NUtils::NObserver, public NUtils::NWLanguage {
public:
    static constexpr const char* kPageId = "birdview";
    static constexpr const char* kPrefix = "amqp://page_bird_view";
    static constexpr const char* kIdlePicture = "CalImages/MACHINE_IDLE.png";
    static constexpr const char* kUnloadPicture = "CalImages/6-BaseBevelUnload.png";

    PageBirdView(NEdgerCycleStatus* status, NMachine* machine);
    ~PageBirdView() override;
    PageBirdView(const PageBirdView&) = delete;
    PageBirdView& operator=(const PageBirdView&) = delete;

    // Chooses the picture for the change and shows it.
    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    // The picture for a change of the observable, from the current values.
    std::string ChoosePicture(NUtils::NObservable* observable) const;
    // "png64." and the Base64 text of the picture re-encoded as PNG; empty
    // when the file cannot be read as an image.
    static std::string EncodePicture(const std::string& path);

    std::string GetImageString() const;

private:
    bool ClampClosed() const;

    NEdgerCycleStatus* status;
    NMachine* machine;
    NUtils::NUIStringParam AppName;
    NUtils::NUIStringParam ImageString;
    mutable std::mutex mMutex;
    // The bindings go before the parameters they are bound to.
    std::unique_ptr<NUxString> mAppNameBinding;
    std::unique_ptr<NUxString> mStateBinding;
    std::unique_ptr<NUxImage> mImageBinding;
};
