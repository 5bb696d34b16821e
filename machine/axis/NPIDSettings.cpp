#include "machine/axis/NPIDSettings.h"

#include "drive/board/NTechnosoftBoard.h"
#include "nutils/text/NWTranslator.h"

#include <cstdio>

const std::array<const char*, NPIDSettings::kGainCount> NPIDSettings::kNames = {
    "KPI", "SFTKPI", "KII", "SFTKII", "KPS", "SFTKPS", "KIS", "SFTKIS", "KPP", "SFTKPP", "KIP", "SFTKIP", "KDP", "SFTKDP"};

void NPIDSettings_Language::DefineText()
{
    SetText("KPI", "KPI");
    SetText("SFTKPI", "Scaling KPI");
    SetText("KII", "KII");
    SetText("SFTKII", "Scaling KII");
    SetText("KPS", "KPS");
    SetText("SFTKPS", "Scaling KPS");
    SetText("KIS", "KIS");
    SetText("SFTKIS", "Scaling KIS");
    SetText("KPP", "KPP");
    SetText("SFTKPP", "Scaling KPP");
    SetText("KIP", "KIP");
    SetText("SFTKIP", "Scaling KIP");
    SetText("KDP", "KDP");
    SetText("SFTKDP", "Scaling KDP");
}

NPIDSettings::NPIDSettings(NTechnosoftBoard* board)
    : NWLanguage(NPIDSettings_Language().GetClassID()), mBoard(board)
{
    for (size_t i = 0; i < kGainCount; ++i) {
        // The drive variables are signed 16-bit: a gain keeps its sign.
        mParams[i].Init(0, -32768, 32767, kNames[i]);
        mParams[i].SetUILabel(NUtils::NWTranslator::GetTranslatedText(GetStringID(kNames[i])).GetUTF8());
        mParams[i].AddObserver(this);
    }
}

NPIDSettings::~NPIDSettings()
{
    for (auto& param : mParams)
        param.RemoveObserver(this);
}

void NPIDSettings::UpdateObserver(NUtils::NObservable*, void*)
{
    if (!mReadPending)
        mWritePending = true;
}

std::vector<NUtils::NUIIntParam*> NPIDSettings::List(size_t first, size_t count)
{
    std::vector<NUtils::NUIIntParam*> list;
    for (size_t i = first; i < first + count; ++i) {
        mParams[i].SetRequiredUserLevel(1);
        list.push_back(&mParams[i]);
    }
    return list;
}

std::vector<NUtils::NUIIntParam*> NPIDSettings::GetCurrentLoopParams() { return List(0, 4); }
std::vector<NUtils::NUIIntParam*> NPIDSettings::GetSpeedLoopParams() { return List(4, 4); }
std::vector<NUtils::NUIIntParam*> NPIDSettings::GetPositionLoopParams() { return List(8, 6); }

void NPIDSettings::ReadValuesFromBoard()
{
    if (!mBoard)
        return;
    std::printf("Reading PID Settings from board \n");
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Read PID settings from memory");
    for (size_t i = 0; i < kGainCount; ++i) {
        const int16_t value = mBoard->GetMemory().GetIntVariable(kNames[i]).Get();
        mParams[i].SetValue(static_cast<int>(value));
    }
}

void NPIDSettings::WriteValuesToBoard()
{
    if (!mBoard)
        return;
    // Cleared first: a change made while the values go out asks for another write.
    mWritePending = false;
    try {
        for (size_t i = 0; i < kGainCount; ++i) {
            if (!mParams[i].IsValid()) {
                NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_WRN, "%s out of range: the drive keeps its value",
                          kNames[i]);
                continue;
            }
            mBoard->GetMemory().GetIntVariable(kNames[i]).Set(static_cast<int16_t>(mParams[i].GetValue()));
        }
    } catch (...) {
        mWritePending = true;
        throw;
    }
}
