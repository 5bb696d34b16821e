#include "drive/access/NTechnosoftRegister.h"

namespace {

class SRL_Language : public NUtils::NWLanguageDefinition {
public:
    SRL_Language() : NWLanguageDefinition("NTechnosoft", "NTechnosoftRegister_SRL") { LoadText(); }
    void DefineText() override { SetText("SRL_ERR_15_AXISST", "Axis is off."); }
};

class SRH_Language : public NUtils::NWLanguageDefinition {
public:
    SRH_Language() : NWLanguageDefinition("NTechnosoft", "NTechnosoftRegister_SRH") { LoadText(); }
    void DefineText() override
    {
        SetText("SRH_ERR_15_MOTORFAULT", "Motor is in fault status.");
        SetText("SRH_ERR_0_ENDINIT", "End Init has not been performed.");
    }
};

class MER_Language : public NUtils::NWLanguageDefinition {
public:
    MER_Language() : NWLanguageDefinition("NTechnosoft", "NTechnosoftRegister_MER") { LoadText(); }
    void DefineText() override
    {
        SetText("MER_ERR_0_CANBER", "CAN bus error.");
        SetText("MER_ERR_1_SCER", "Short-circuit");
        SetText("MER_ERR_2_STPTBL", "Invalid setup data.");
        SetText("MER_ERR_3_CTRER", "Control error.");
        SetText("MER_ERR_4_SCIER", "Serial comm. error.");
        SetText("MER_ERR_5_WRPSER", "Position wraparound.");
        SetText("MER_ERR_6_LSPST", "LSP (limit +) active.");
        SetText("MER_ERR_7_LSNST", "LSN (limit -) active.");
        SetText("MER_ERR_8_OCER", "Over current.");
        SetText("MER_ERR_9_I2TER", "I2t.");
        SetText("MER_ERR_10_OTERM", "Motor over temperature.");
        SetText("MER_ERR_11_OTERD", "Drive over temperature.");
        SetText("MER_ERR_12_OVER", "Over voltage.");
        SetText("MER_ERR_13_UVER", "Under voltage.");
        SetText("MER_ERR_14_CMDER", "Command error.");
        SetText("MER_ERR_15_ENST", "Enable input is inactive.");
    }
};

class CER_Language : public NUtils::NWLanguageDefinition {
public:
    CER_Language() : NWLanguageDefinition("NTechnosoft", "NTechnosoftRegister_CER") { LoadText(); }
    void DefineText() override
    {
        SetText("CER_ERR_0_SCIRER", "SCI Rx error.");
        SetText("CER_ERR_1_SCITTO", "SCI Tx timeout error.");
        SetText("CER_ERR_2_SCIRTO", "SCI Rx timeout error.");
        SetText("CER_ERR_4_CANRER", "Can Rx overrun error.");
        SetText("CER_ERR_5_CANTER", "Can Tx overrun error.");
        SetText("CER_ERR_6_CANBER", "CAN bus off error.");
        SetText("CER_ERR_7_SPITTO", "SPI timeout on write operation.");
        SetText("CER_ERR_8_ALRDER", "EnDat encodoer alarm read error.");
        SetText("CER_ERR_9_ALRSER", "EnDat encoder alarm reset error.");
        SetText("CER_ERR_10_OFRDER", "EnDat encoder offset read error.");
        SetText("CER_ERR_11_OFWRER", "EnDat encoder offset write error.");
    }
};

NUtils::NWStringID DefaultBitText()
{
    return NUtils::NWStringID("NUtils", "NWException", "UNKNOWN_ERROR");
}

} // namespace

// ---------------------------------------------------------------------------

NTechnosoftRegisterBit::NTechnosoftRegisterBit() : mBit(255), mError(false), mText(DefaultBitText()) {}

NTechnosoftRegisterBit::NTechnosoftRegisterBit(unsigned char bit, const NUtils::NWStringID& text, bool error)
    : mBit(bit), mError(error), mText(text)
{
}

NTechnosoftRegister::NTechnosoftRegister(NTechnosoftBoardSettings* settings, const std::string& name,
                                         const std::string& textsClass, uint16_t address)
    : NTechnosoftIntVariable(settings, name, address), mTexts(NUtils::NWClassID("NTechnosoft", textsClass))
{
}

void NTechnosoftRegister::DefineBit(unsigned char bit, const NUtils::NWStringID& text, bool error)
{
    mBits[bit] = NTechnosoftRegisterBit(bit, text, error);
}

void NTechnosoftRegister::DisableErroBit(unsigned char bit)
{
    mBits[bit].SetError(false);
}

void NTechnosoftRegister::EnableErroBit(unsigned char bit)
{
    mBits[bit].SetError(true);
}

bool NTechnosoftRegister::IsReported(const NTechnosoftRegisterBit& entry) const
{
    return entry.IsError() && GetBit(entry.GetBit());
}

void NTechnosoftRegister::AddErrorToException(NUtils::NWException* error) const
{
    for (const auto& [bit, entry] : mBits)
        if (IsReported(entry))
            error->AddChildException(NUtils::NWException(entry.GetText()));
}

bool NTechnosoftRegister::IsInError() const
{
    for (const auto& [bit, entry] : mBits)
        if (IsReported(entry))
            return true;
    return false;
}

// ---------------------------------------------------------------------------

NTechnosoftRegister_SRL::NTechnosoftRegister_SRL(NTechnosoftBoardSettings* settings)
    : NTechnosoftIntVariable(settings, "SRL", kAddress), mTexts(SRL_Language().GetClassID())
{
}

void NTechnosoftRegister_SRL::AddErrorToException(NUtils::NWException* error, bool checkAxisOn) const
{
    if (checkAxisOn && !IsAxisOn())
        error->AddChildException(NUtils::NWException(mTexts.GetStringID("SRL_ERR_15_AXISST")));
}

NTechnosoftRegister_SRH::NTechnosoftRegister_SRH(NTechnosoftBoardSettings* settings)
    : NTechnosoftIntVariable(settings, "SRH", kAddress), mTexts(SRH_Language().GetClassID())
{
}

void NTechnosoftRegister_SRH::AddErrorToException(NUtils::NWException* error, bool checkFault,
                                                  bool checkEndInit) const
{
    if (checkEndInit && !IsEndInitPerformed())
        error->AddChildException(NUtils::NWException(mTexts.GetStringID("SRH_ERR_0_ENDINIT")));
    if (checkFault && IsDriveMotorInFault())
        error->AddChildException(NUtils::NWException(mTexts.GetStringID("SRH_ERR_15_MOTORFAULT")));
}

NTechnosoftRegister_SR32::NTechnosoftRegister_SR32(NTechnosoftBoardSettings* settings, NTechnosoftRegister_SRH* srh,
                                                   NTechnosoftRegister_SRL* srl)
    : NTechnosoftIntVariable(settings, "SR32", kAddress), mSRH(srh), mSRL(srl)
{
}

void NTechnosoftRegister_SR32::SetFromEvent(long value)
{
    const auto bits = static_cast<unsigned long>(value);
    mSRH->SetFromEvent(static_cast<long>((bits >> 16) & 0xFFFFu));
    mSRL->SetFromEvent(static_cast<long>(bits & 0xFFFFu));
}

NTechnosoftRegister_MER::NTechnosoftRegister_MER(NTechnosoftBoardSettings* settings)
    : NTechnosoftRegister(settings, "MER", MER_Language().GetClassID().GetClassName(), kAddress)
{
    static const char* const keys[16] = {
        "MER_ERR_0_CANBER", "MER_ERR_1_SCER",   "MER_ERR_2_STPTBL", "MER_ERR_3_CTRER",
        "MER_ERR_4_SCIER",  "MER_ERR_5_WRPSER", "MER_ERR_6_LSPST",  "MER_ERR_7_LSNST",
        "MER_ERR_8_OCER",   "MER_ERR_9_I2TER",  "MER_ERR_10_OTERM", "MER_ERR_11_OTERD",
        "MER_ERR_12_OVER",  "MER_ERR_13_UVER",  "MER_ERR_14_CMDER", "MER_ERR_15_ENST",
    };
    for (unsigned char bit = 0; bit < 16; ++bit)
        DefineBit(bit, keys[bit], bit != 6 && bit != 7); // the limit switches are states, not errors
}

NTechnosoftRegister_CER::NTechnosoftRegister_CER(NTechnosoftBoardSettings* settings)
    : NTechnosoftRegister(settings, "CER", CER_Language().GetClassID().GetClassName(), kAddress)
{
    static const std::pair<unsigned char, const char*> bits[] = {
        {0, "CER_ERR_0_SCIRER"},  {1, "CER_ERR_1_SCITTO"},  {2, "CER_ERR_2_SCIRTO"},  {4, "CER_ERR_4_CANRER"},
        {5, "CER_ERR_5_CANTER"},  {6, "CER_ERR_6_CANBER"},  {7, "CER_ERR_7_SPITTO"},  {8, "CER_ERR_8_ALRDER"},
        {9, "CER_ERR_9_ALRSER"},  {10, "CER_ERR_10_OFRDER"}, {11, "CER_ERR_11_OFWRER"},
    };
    for (const auto& [bit, key] : bits)
        DefineBit(bit, key, true);
}

NTechnosoftRegister_MSR::NTechnosoftRegister_MSR(NTechnosoftBoardSettings* settings)
    : NTechnosoftRegister(settings, "MSR", "NTechnosoftRegister_MSR", kAddress)
{
}

NTechnosoftRegister_INSTATUS::NTechnosoftRegister_INSTATUS(NTechnosoftBoardSettings* settings)
    : NTechnosoftIntVariable(settings, "INSTATUS", kAddress)
{
}

NTechnosoftParameter_PVTSTS::NTechnosoftParameter_PVTSTS(NTechnosoftBoardSettings* settings)
    : NTechnosoftIntVariable(settings, "PVTSTS", kAddress)
{
    // While a profile streams, the drive reports its buffer with every point
    // it takes.
    SetEventLogLevel(kTraceLevel);
}

void NTechnosoftParameter_PVTSTS::SetIntegrityCounter(unsigned short n)
{
    for (unsigned char bit = 0; bit < 7; ++bit)
        SetBit(bit, (n >> bit) & 1u);
}
