#include "drive/access/NTechnosoftMemory.h"

#include "drive/access/NTechnosoftBoardSettings.h"
#include "drive/access/NTechnosoftClock.h"
#include "drive/access/NTechnosoftSw.h"
#include "drive/lib/TmlLib.h"

#include <cstdio>

void NTechnosoftMemory_Language::DefineText()
{
    SetText("UNKNOWN_VARIABLE", "Axis %AXIS_NAME%: Unknown variable %VAR_NAME%.");
    SetText("UNKNOWN_VARIABLE_ADDRESS", "Axis %AXIS_NAME%: Unknown variable address %VAR_ADDR%.");
    SetText("WRONG_VARIABLE_TYPE", "Axis %AXIS_NAME%: variable %VAR_NAME% is type %VAR_TYPE% not %WRONG_TYPE%.");
    SetText("UNABLE_TO_PROGRAM_AXIS", "Axis %AXIS_NAME%: Unable to program axis.");
    SetText("UNABLE_TO_GET_ONLINE_CHECKSUM", "Axis %AXIS_NAME%: Unable to read checksum.");
    SetText("UNABLE_TO_READ_INPUT", "Axis %AXIS_NAME%: Unable to read input.");
    SetText("UNABLE_TO_READ_BUFFER", "Axis %AXIS_NAME%: Unable to read drive memory at %VAR_ADDR%.");
    SetText("UNABLE_TO_WRITE_BUFFER", "Axis %AXIS_NAME%: Unable to write drive memory at %VAR_ADDR%.");
    SetText("SOFTWARE_DIGEST_MISMATCH",
            "Axis %AXIS_NAME%: Drive software file %FILE% does not match its shipped digest; it is not downloaded.");
    SetText("SOFTWARE_NOT_VERIFIED", "Axis %AXIS_NAME%: Drive software does not match %FILE% after download.");
}

NTechnosoftMemory::NTechnosoftMemory(NTechnosoftBoardSettings* settings)
    : NTechnosoftAxisTmlLib(settings, static_cast<const NUtils::NWLanguage*>(this)),
      NWLanguage(NTechnosoftMemory_Language().GetClassID())
{
    auto srh = std::make_unique<NTechnosoftRegister_SRH>(settings);
    auto srl = std::make_unique<NTechnosoftRegister_SRL>(settings);
    auto sr32 = std::make_unique<NTechnosoftRegister_SR32>(settings, srh.get(), srl.get());
    auto mer = std::make_unique<NTechnosoftRegister_MER>(settings);
    auto cer = std::make_unique<NTechnosoftRegister_CER>(settings);
    auto msr = std::make_unique<NTechnosoftRegister_MSR>(settings);
    auto instatus = std::make_unique<NTechnosoftRegister_INSTATUS>(settings);
    auto pvtsts = std::make_unique<NTechnosoftParameter_PVTSTS>(settings);
    mSRH = srh.get();
    mSRL = srl.get();
    mMER = mer.get();
    mCER = cer.get();
    mMSR = msr.get();
    mINSTATUS = instatus.get();
    mPVTSTS = pvtsts.get();
    std::lock_guard<std::mutex> lock(mMutex);
    AddVariableLocked(std::move(srh));
    AddVariableLocked(std::move(srl));
    AddVariableLocked(std::move(sr32));
    AddVariableLocked(std::move(mer));
    AddVariableLocked(std::move(cer));
    AddVariableLocked(std::move(msr));
    AddVariableLocked(std::move(instatus));
    AddVariableLocked(std::move(pvtsts));
}

NTechnosoftMemory::~NTechnosoftMemory()
{
    ClearVariables();
}

void NTechnosoftMemory::ClearVariables()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mByAddress.clear();
    mByName.clear();
    mReplaced.clear();
}

void NTechnosoftMemory::AddVariable(NTechnosoftVariable* variable)
{
    if (!variable)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    AddVariableLocked(std::unique_ptr<NTechnosoftVariable>(variable));
}

void NTechnosoftMemory::AddVariableLocked(std::unique_ptr<NTechnosoftVariable> variable)
{
    NTechnosoftVariable* raw = variable.get();
    auto& slot = mByName[raw->GetName()];
    if (slot) {
        // The earlier variable of that name no longer receives messages.
        for (auto it = mByAddress.begin(); it != mByAddress.end();)
            it = it->second == slot.get() ? mByAddress.erase(it) : std::next(it);
        mReplaced.push_back(std::move(slot));
    }
    slot = std::move(variable);
    mByAddress[raw->GetAddress()] = raw;
}

NTechnosoftVariable* NTechnosoftMemory::FindVariable(const std::string& name) const
{
    auto it = mByName.find(name);
    return it == mByName.end() ? nullptr : it->second.get();
}

bool NTechnosoftMemory::IsVariableExist(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mByName.count(name) != 0;
}

bool NTechnosoftMemory::IsVariableAddressExist(uint16_t address) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mByAddress.count(address) != 0;
}

NTechnosoftVariable& NTechnosoftMemory::GetVariable(const std::string& name) const
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (NTechnosoftVariable* variable = FindVariable(name))
            return *variable;
    }
    NUtils::NWStringVar vars = ErrorVars();
    vars.Set("VAR_NAME", name);
    throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "UNKNOWN_VARIABLE", vars);
}

NTechnosoftVariable& NTechnosoftMemory::GetVariable(uint16_t address) const
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mByAddress.find(address);
        if (it != mByAddress.end())
            return *it->second;
    }
    NUtils::NWStringVar vars = ErrorVars();
    vars.Set("VAR_ADDR", static_cast<int>(address));
    throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "UNKNOWN_VARIABLE_ADDRESS", vars);
}

template <typename Variable>
Variable& NTechnosoftMemory::GetTypedVariable(const std::string& name, NTechnosoftVariable::VAR_TYPE type)
{
    NTechnosoftVariable* variable = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        variable = FindVariable(name);
        if (!variable) {
            auto created = std::make_unique<Variable>(GetBoardSettings(), name, NTechnosoftVariable::kNoAddress);
            variable = created.get();
            mByName[name] = std::move(created);
        }
    }
    CheckVariableType(variable, type);
    return static_cast<Variable&>(*variable);
}

NTechnosoftIntVariable& NTechnosoftMemory::GetIntVariable(const std::string& name)
{
    return GetTypedVariable<NTechnosoftIntVariable>(name, NTechnosoftVariable::VAR_INT);
}

NTechnosoftLongVariable& NTechnosoftMemory::GetLongVariable(const std::string& name)
{
    return GetTypedVariable<NTechnosoftLongVariable>(name, NTechnosoftVariable::VAR_LONG);
}

NTechnosoftFixedVariable& NTechnosoftMemory::GetFixedVariable(const std::string& name)
{
    return GetTypedVariable<NTechnosoftFixedVariable>(name, NTechnosoftVariable::VAR_FIXED);
}

void NTechnosoftMemory::CheckVariableType(const NTechnosoftVariable* variable,
                                          NTechnosoftVariable::VAR_TYPE wanted) const
{
    if (variable->GetType() == wanted)
        return;
    NUtils::NWStringVar vars = ErrorVars();
    vars.Set("VAR_NAME", variable->GetName());
    vars.Set("VAR_TYPE", variable->GetTypeToString());
    vars.Set("WRONG_TYPE", NTechnosoftVariable::TypeToString(wanted));
    throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "WRONG_VARIABLE_TYPE", vars);
}

NTechnosoftRegister& NTechnosoftMemory::GetRegister_DER() const
{
    NTechnosoftVariable& variable = GetVariable("DER");
    if (auto* reg = dynamic_cast<NTechnosoftRegister*>(&variable))
        return *reg;
    NUtils::NWStringVar vars = ErrorVars();
    vars.Set("VAR_NAME", "DER");
    throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "UNKNOWN_VARIABLE", vars);
}

void NTechnosoftMemory::WatchRegister_SRH(bool enable, uint16_t mask)
{
    GetIntVariable("SRH_MASK").Set(static_cast<int16_t>(enable ? mask : 0));
}

void NTechnosoftMemory::WatchRegister_SRL(bool enable, uint16_t mask)
{
    GetIntVariable(kSrlMaskVariable).Set(static_cast<int16_t>(enable ? mask : 0));
}

void NTechnosoftMemory::WatchRegister_MER(bool enable, uint16_t mask)
{
    GetIntVariable("MER_MASK").Set(static_cast<int16_t>(enable ? mask : 0));
}

void NTechnosoftMemory::FireMessageReceived(uint16_t address, long value)
{
    try {
        NTechnosoftVariable& variable = GetVariable(address);
        variable.SetFromEvent(value);
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, variable.GetEventLogLevel(),
                  "Event received for variable %s with value %d (0x%08X)",
                  variable.GetName().c_str(), static_cast<int>(value), static_cast<unsigned>(value));
    } catch (const NUtils::NWException&) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_WRN,
                  "Event received for unknow variable address 0x%04X with value 0x%08X.", address,
                  static_cast<unsigned>(value));
    } catch (...) {
    }
}

void NTechnosoftMemory::Program()
{
    SelectAxis();
    const std::string& path = GetBoardSettings()->GetSoftwareFile();
    const int id = GetBoardSettings()->GetId();
    NUtils::NWStringVar fileVars = ErrorVars();
    fileVars.Set("FILE", path);

    // Only the image as shipped goes onto the drive.
    std::string reason;
    if (!NTechnosoftSw::MatchesShippedDigest(path, reason)) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Program axis %d refused: %s", id,
                  reason.c_str());
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "SOFTWARE_DIGEST_MISMATCH", fileVars);
    }

    std::printf("Updating technosoft with %s\n", path.c_str());
    if (!TS_DownloadSwFile(path.c_str())) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Program axis %d with error: %s", id,
                  TS_GetLastErrorText());
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "UNABLE_TO_PROGRAM_AXIS", ErrorVars());
    }
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Axis %d programmed", id);
    NTechnosoftClock::Sleep(1000);

    if (!IsProgrammedSoftware()) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR,
                  "Axis %d does not hold %s after download", id, path.c_str());
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "SOFTWARE_NOT_VERIFIED", fileVars);
    }
}

uint16_t NTechnosoftMemory::ReadChecksum(uint16_t first, uint16_t last)
{
    SelectAxis();
    uint16_t checksum = 0;
    if (!TS_OnlineChecksum(first, last, checksum))
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "UNABLE_TO_GET_ONLINE_CHECKSUM",
                                  ErrorVars());
    return checksum;
}

bool NTechnosoftMemory::IsProgrammedSoftware()
{
    const std::string& path = GetBoardSettings()->GetSoftwareFile();
    if (path.empty())
        return true;
    const NTechnosoftSw software(path);
    if (software.GetNumberOfMemoryBlock() == 0)
        return false;
    for (unsigned i = 0; i < software.GetNumberOfMemoryBlock(); ++i) {
        const NTechnosoftSwMemoryBlock& block = software.GetBlockIndex(i);
        // A block without words holds nothing to compare.
        if (block.GetSize() == 0)
            continue;
        const uint16_t first = block.GetStartAddress();
        const auto last = static_cast<uint16_t>(first + block.GetSize() - 1);
        if (ReadChecksum(first, last) != block.GetChecksum())
            return false;
    }
    return true;
}

bool NTechnosoftMemory::ReadInput(unsigned char input)
{
    SelectAxis();
    uint8_t value = 0;
    if (!TS_GetInput(input, value)) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Read input #%d axis %d with error: %s", input,
                  GetBoardSettings()->GetId(), TS_GetLastErrorText());
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "UNABLE_TO_READ_INPUT", ErrorVars());
    }
    return value != 0;
}

std::vector<long> NTechnosoftMemory::GetLongMemoryValues(short address, short words)
{
    SelectAxis();
    std::vector<long> values;
    if (words <= 0)
        return values;
    std::vector<uint16_t> buffer(static_cast<size_t>(words), 0);
    const auto at = static_cast<uint16_t>(address);
    if (!TS_GetBuffer(at, buffer.data(), static_cast<uint16_t>(words))) {
        // Words the drive did not send are no data.
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Read memory 0x%04X axis %d with error: %s",
                  at, GetBoardSettings()->GetId(), TS_GetLastErrorText());
        NUtils::NWStringVar vars = ErrorVars();
        vars.Set("VAR_ADDR", static_cast<int>(at));
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "UNABLE_TO_READ_BUFFER", vars);
    }
    NTechnosoftClock::Sleep(2);
    for (size_t k = 0; 2 * k + 1 < buffer.size(); ++k) {
        const uint32_t bits = static_cast<uint32_t>(buffer[2 * k]) | (static_cast<uint32_t>(buffer[2 * k + 1]) << 16);
        values.push_back(static_cast<long>(static_cast<int32_t>(bits)));
    }
    return values;
}

void NTechnosoftMemory::SetLongMemoryValues(short address, const std::vector<long>& values)
{
    SelectAxis();
    const auto at = static_cast<uint16_t>(address);
    NUtils::NWStringVar vars = ErrorVars();
    vars.Set("VAR_ADDR", static_cast<int>(at));
    // The word count travels as 16 bits.
    if (values.size() > 0x7FFF)
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "UNABLE_TO_WRITE_BUFFER", vars);
    std::vector<uint16_t> words;
    words.reserve(2 * values.size());
    for (long value : values) {
        const auto bits = static_cast<uint32_t>(static_cast<unsigned long>(value));
        words.push_back(static_cast<uint16_t>(bits & 0xFFFFu));
        words.push_back(static_cast<uint16_t>(bits >> 16));
    }
    if (!TS_SetBuffer(at, words.data(), static_cast<uint16_t>(words.size()))) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Write memory 0x%04X axis %d with error: %s",
                  at, GetBoardSettings()->GetId(), TS_GetLastErrorText());
        vars.Set("ERROR", std::string(TS_GetLastErrorText()));
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "UNABLE_TO_WRITE_BUFFER", vars);
    }
}
