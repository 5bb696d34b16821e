// The production page on the simulated machine: the lens views get the
// machine through its graphics adapter and draw the job's lenses; the
// adapter hands out the chuck store, the chuck and clamp selections and the
// parts' reboot mark.

#include "ui/tests/pages/service/ServicePageFixture.h"

#include "cycle/engine/NEdgerCycleStatus.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachineParts.h"
#include "machine/part/NPart.h"
#include "machine/prefs/NPreferences.h"
#include "ui/pages/production/NProductionMachine.h"
#include "ui/pages/production/PageProduction.h"

#include <cmath>

using namespace NUtils;

namespace {

// Runs the production page and its machine adapter against the simulated machine and checks what
// the views receive and send. The fixture links a tray to a cycle status, and the page is built on
// the machine, a fake link and that status. Lens outlines and edge styles are put into the tray
// first, then JobDataReady is raised, and the pictures are awaited on their addresses. The adapter
// test needs no page and compares the objects handed out with the machine's own.
void AddEllipse(NJob::NLens& lens, double a, double b)
{
    // Without clearing, the new points would be added to an outline that is already there.
    lens.EdgeShape.Clear();
    constexpr int kPoints = 180;
    for (int i = 0; i < kPoints; ++i) {
        // The 180 points lie 2 degrees apart, and the loop ends before 360 degrees, so the first
        // point is not repeated. For example, i = 45 gives a quarter turn, the point (0, b).
        const double t = 2.0 * M_PI * i / kPoints;
        lens.EdgeShape.AddPoint(a * std::cos(t), b * std::sin(t), 0.0);
    }
}

class ProductionPictures : public ServicePageTest {
protected:
    void SetUp() override
    {
        ServicePageTest::SetUp();
        tray = std::make_unique<NJob::NTray>();
        status = std::make_unique<NEdgerCycleStatus>(machine->GetPreferences());
        // The status gets a plain pointer and the fixture keeps the tray, so the tray must outlive
        // the status.
        status->tray = tray.get();
    }
    void TearDown() override
    {
        // Taken down from user to used: the page was given the status, the status points to the
        // tray, and the machine belongs to the base fixture.
        page.reset();
        status.reset();
        tray.reset();
        ServicePageTest::TearDown();
    }

    // The last value sent for the address, or "" when none was sent.
    std::string LastPicture(const std::string& address)
    {
        // Later values overwrite earlier ones. Draining for one address also takes the messages
        // for the others, so they are kept in the pictures map for later calls.
        for (const auto& [to, value] : Drain()) {
            pictures[to] = value;
        }
        return pictures[address];
    }

    FakeHmiCycleLink link;
    std::unique_ptr<NJob::NTray> tray;
    std::unique_ptr<NEdgerCycleStatus> status;
    std::unique_ptr<PageProduction> page;
    std::map<std::string, std::string> pictures;
};

} // namespace

TEST_F(ProductionPictures, TheMachinesAdapterGivesTheStoreTheSelectionsAndTheRebootMark)
{
    NMachineProduction production(machine.get());
    NGraphicsMachine* graphics = production.GetGraphicsMachine();
    ASSERT_NE(graphics, nullptr) << "the real machine gives the views no machine";

    // The machine loaded its process data: the views get its chuck store
    // and the preferences' lists, which the store fills.
    ASSERT_TRUE(machine->GetProcessData()->HasBeenLoaded());
    EXPECT_EQ(graphics->GetChuckStore(), machine->GetProcessData()->GetChuckStore(false));
    // The cast brings both sides to the same pointer type, so the comparison is about the same
    // object.
    EXPECT_EQ(graphics->GetChuckSelection(), static_cast<NObservable*>(&machine->GetPreferences()->InstalledChuck));
    EXPECT_EQ(graphics->GetClampSelection(), static_cast<NObservable*>(&machine->GetPreferences()->InstalledClamp));

    ASSERT_NE(machine->GetMachineParts(), nullptr);
    // Checked beforehand, so the mark found afterwards can come only from the adapter's call.
    EXPECT_FALSE(machine->GetMachineParts()->DoesMachineNeedToReboot());
    graphics->SetMachineNeedToReboot();
    EXPECT_TRUE(machine->GetMachineParts()->DoesMachineNeedToReboot());
}

TEST_F(ProductionPictures, ThePageDrawsBothLensesAndTheCombinedViewOnTheSimulatedMachine)
{
    // The page is built while the tray has no outlines from this test, so the pictures must follow
    // from the later job change.
    page = std::make_unique<PageProduction>(machine.get(), &link, status.get());
    const UxArvexProductionPage& payload = *page->pageCustom->_ArvexProductionPage;
    const std::string right = "amqp://page_production_right_eye_EncodedImageData_ImageString";
    const std::string left = "amqp://page_production_left_eye_EncodedImageData_ImageString";
    const std::string combined = "amqp://page_production_combined_EncodedImageData_ImageString";
    EXPECT_EQ(payload.rightEye.image.image_data.value_URI, right);
    EXPECT_EQ(payload.leftEye.image.image_data.value_URI, left);
    EXPECT_EQ(payload.combined.combinedImage.image_data.value_URI, combined);

    AddEllipse(tray->RightLens, 25.0, 15.0);
    AddEllipse(tray->LeftLens, 20.0, 20.0);
    tray->Frame.RightEye.EdgeStyle.Type.GoToID(1);
    tray->Frame.LeftEye.EdgeStyle.Type.GoToID(1);
    // Raised last, so that whatever reacts to it finds both outlines and edge styles in place.
    tray->JobDataReady.SetValue(true);

    for (const std::string& address : {right, left, combined}) {
        // The pictures may come later than the job change, so the test polls. Comparing rfind at
        // position 0 with 0 tests whether the value starts with "png64.", which an empty string
        // fails.
        EXPECT_TRUE(ArvexTest::WaitUntil([&] { return LastPicture(address).rfind("png64.", 0) == 0; }, 10000))
            << "no picture was sent to " << address;
    }
}
