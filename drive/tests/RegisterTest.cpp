// Drive registers: which bits become child errors, in what order, and how the
// drive's 32-bit status message and the point buffer status are kept.

#include "drive/access/NTechnosoftMemory.h"

#include "DriveTestSupport.h"

namespace {

using DriveTestHelpers::Counter;

class RegisterTest : public DriveTest {
protected:
    void SetUp() override { mMemory = &Board("Y").GetMemory(); }

    static std::vector<std::string> Children(const std::function<void(NUtils::NWException*)>& add)
    {
        NUtils::NWException error("collect");
        add(&error);
        return ChildKeys(error);
    }
    using Keys = std::vector<std::string>;

    NTechnosoftMemory* mMemory = nullptr;
};

TEST_F(RegisterTest, ErrorTablesReportTheirErrorBitsInAscendingOrder)
{
    auto& mer = mMemory->GetRegister_MER();
    auto& cer = mMemory->GetRegister_CER();
    auto& msr = mMemory->GetRegister_MSR();
    struct Case {
        NTechnosoftRegister* reg;
        uint16_t value;
        Keys children;
    };
    const Case cases[] = {
        {&mer, 0x8001, {"MER_ERR_0_CANBER", "MER_ERR_15_ENST"}},
        {&mer, 0x00C0, {}}, // limit switches are states
        {&mer, 0x7F3F,
         {"MER_ERR_0_CANBER", "MER_ERR_1_SCER", "MER_ERR_2_STPTBL", "MER_ERR_3_CTRER", "MER_ERR_4_SCIER",
          "MER_ERR_5_WRPSER", "MER_ERR_8_OCER", "MER_ERR_9_I2TER", "MER_ERR_10_OTERM", "MER_ERR_11_OTERD",
          "MER_ERR_12_OVER", "MER_ERR_13_UVER", "MER_ERR_14_CMDER"}},
        {&cer, 0x0008, {}},
        {&cer, 0x0FF7,
         {"CER_ERR_0_SCIRER", "CER_ERR_1_SCITTO", "CER_ERR_2_SCIRTO", "CER_ERR_4_CANRER", "CER_ERR_5_CANTER",
          "CER_ERR_6_CANBER", "CER_ERR_7_SPITTO", "CER_ERR_8_ALRDER", "CER_ERR_9_ALRSER", "CER_ERR_10_OFRDER",
          "CER_ERR_11_OFWRER"}},
        {&cer, 0xF000, {}},
        {&msr, 0xFFFF, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reg->GetName() << " 0x" << std::hex << c.value);
        c.reg->SetFromEvent(c.value);
        EXPECT_EQ(Children([&](NUtils::NWException* e) { c.reg->AddErrorToException(e); }), c.children);
        EXPECT_EQ(c.reg->IsInError(), !c.children.empty());
    }

    mer.SetFromEvent(0x00C0);
    EXPECT_TRUE(mer.IsLspActive());
    EXPECT_TRUE(mer.IsLsnActive());

    // The child carries the bit's text alone.
    NUtils::NWException error("collect");
    mer.SetFromEvent(0x0100);
    mer.AddErrorToException(&error);
    EXPECT_EQ(std::string(error.GetChildren().at(0).GetText().GetUTF8()), "Over current.");
}

TEST_F(RegisterTest, ErrorFlagsOfTheTableCanBeChanged)
{
    auto& mer = mMemory->GetRegister_MER();
    mer.SetFromEvent(0x8001);
    mer.DisableEnableInput();
    EXPECT_EQ(Children([&](NUtils::NWException* e) { mer.AddErrorToException(e); }), Keys{"MER_ERR_0_CANBER"});
    mer.EnableErroBit(15);
    EXPECT_EQ(Children([&](NUtils::NWException* e) { mer.AddErrorToException(e); }),
              (Keys{"MER_ERR_0_CANBER", "MER_ERR_15_ENST"}));

    auto& cer = mMemory->GetRegister_CER();
    cer.EnableErroBit(3); // a default entry: bit 255, never reported
    cer.SetFromEvent(0x0008);
    EXPECT_FALSE(cer.IsInError());
    cer.DefineBit(3, NUtils::NWStringID("NTechnosoft", "NTechnosoftRegister_CER", "CER_ERR_3"), true);
    EXPECT_TRUE(cer.IsInError());
}

TEST_F(RegisterTest, StatusRegistersReportByTheirFlags)
{
    auto& srh = mMemory->GetRegister_SRH();
    auto& srl = mMemory->GetRegister_SRL();
    struct Case {
        uint16_t srh;
        bool checkFault;
        bool checkEndInit;
        Keys children;
    };
    const Case cases[] = {
        {0x8000, true, true, {"SRH_ERR_0_ENDINIT", "SRH_ERR_15_MOTORFAULT"}},
        {0x8000, false, true, {"SRH_ERR_0_ENDINIT"}},
        {0x8000, true, false, {"SRH_ERR_15_MOTORFAULT"}},
        {0x0001, true, true, {}},
    };
    for (const Case& c : cases) {
        srh.SetFromEvent(c.srh);
        EXPECT_EQ(Children([&](NUtils::NWException* e) { srh.AddErrorToException(e, c.checkFault, c.checkEndInit); }),
                  c.children)
            << std::hex << c.srh << " fault " << c.checkFault << " endinit " << c.checkEndInit;
    }
    srl.SetFromEvent(0x0000);
    EXPECT_EQ(Children([&](NUtils::NWException* e) { srl.AddErrorToException(e, true); }), Keys{"SRL_ERR_15_AXISST"});
    EXPECT_EQ(Children([&](NUtils::NWException* e) { srl.AddErrorToException(e, false); }), Keys{});
    srl.SetFromEvent(0x8000);
    EXPECT_EQ(Children([&](NUtils::NWException* e) { srl.AddErrorToException(e, true); }), Keys{});
}

TEST_F(RegisterTest, Status32MessageSetsBothHalvesAndTellsBoth)
{
    auto& srh = mMemory->GetRegister_SRH();
    auto& srl = mMemory->GetRegister_SRL();
    auto& sr32 = static_cast<NTechnosoftIntVariable&>(mMemory->GetVariable("SR32"));
    Counter high;
    Counter low;
    Counter whole;
    srh.AddObserver(&high);
    srl.AddObserver(&low);
    sr32.AddObserver(&whole);

    sr32.SetFromEvent(static_cast<long>(0x82018580u));
    EXPECT_EQ(static_cast<uint16_t>(srh.GetValue()), 0x8201);
    EXPECT_EQ(static_cast<uint16_t>(srl.GetValue()), 0x8580);
    EXPECT_EQ(sr32.GetValue(), 0);
    EXPECT_EQ(high.mCount, 1);
    EXPECT_EQ(low.mCount, 1);
    EXPECT_EQ(whole.mCount, 0);
    EXPECT_TRUE(srh.IsDriveMotorInFault());
    EXPECT_TRUE(srh.IsTargetCommandReach());
    EXPECT_TRUE(srh.IsEndInitPerformed());
    EXPECT_TRUE(srh.IsPositionTrigger(NTechnosoftRegister_SRH::TRIGGER_TARGET_REACHED));
    EXPECT_FALSE(srh.IsPositionTrigger(NTechnosoftRegister_SRH::TRIGGER_CAPTURE));
    EXPECT_TRUE(srl.IsAxisOn());
    EXPECT_TRUE(srl.IsMotionComplete());
    EXPECT_TRUE(srl.IsFunctionCallsInExecution());
    EXPECT_TRUE(srl.IsFunctionCallsWarning());
    EXPECT_FALSE(srl.IsLastEventReach());
}

TEST_F(RegisterTest, BufferStatusSettersChangeOnlyTheHeldBits)
{
    auto& pvtsts = mMemory->GetParameter_PVTSTS();
    Counter counter;
    pvtsts.AddObserver(&counter);
    pvtsts.SetFromEvent(0xFF80);
    pvtsts.SetIntegrityCounter(0x85);
    EXPECT_EQ(static_cast<uint16_t>(pvtsts.GetValue()), 0xFF85);
    EXPECT_EQ(pvtsts.GetIntegrityCounter(), 5);

    pvtsts.SetBufferEmpty(false);
    pvtsts.SetBufferLow(false);
    pvtsts.SetBufferFull(false);
    pvtsts.SetIntegrityCounterError(false);
    pvtsts.SetBufferExhaustion(false);
    EXPECT_EQ(static_cast<uint16_t>(pvtsts.GetValue()), 0x0785);
    pvtsts.SetBufferLow(true);
    EXPECT_TRUE(pvtsts.IsBufferLow());
    EXPECT_FALSE(pvtsts.IsBufferEmpty() || pvtsts.IsBufferFull() || pvtsts.IsIntegrityCounterError() ||
                 pvtsts.IsBufferExhaustion());
    EXPECT_EQ(counter.mCount, 1) << "only the message told";
    EXPECT_EQ(Sim().CountCalls("TS_SetIntVariable"), 0);
}

TEST_F(RegisterTest, InputsAndMotionStatusBits)
{
    auto& inputs = mMemory->GetRegister_INSTATUS();
    inputs.SetFromEvent(0x0014);
    EXPECT_TRUE(inputs.GetLSP());
    EXPECT_TRUE(inputs.GetEnable());
    EXPECT_FALSE(inputs.GetLSN() || inputs.GetIn0() || inputs.GetIn1());
    EXPECT_TRUE(inputs.GetInput(2));

    auto& msr = mMemory->GetRegister_MSR();
    msr.SetFromEvent(0x2201);
    EXPECT_TRUE(msr.IsAxisOn() && msr.IsMotionComplete() && msr.IsEndInitPerformed());
    EXPECT_FALSE(msr.IsEvent() || msr.IsMotionModeUpdated());
}

} // namespace
