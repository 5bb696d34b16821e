#pragma once
// One drive's memory as the program sees it: the directory of the board's
// drive variables by name and by address, the eight status and error
// registers, the drive messages handed to the variable at their address, the
// register watch masks, the drive software check and download, the digital
// inputs, and blocks of 32-bit values in the drive's memory.
//
// Variables are created once and stay where they are until the memory goes,
// so callers keep the references they get. Lookups from several threads are
// serialised by the memory's own lock; drive calls select the board's axis in
// the calling thread.

#include "drive/access/NTechnosoftRegister.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class NTechnosoftMemory_Language : public NUtils::NWLanguageDefinition {
public:
    NTechnosoftMemory_Language() : NWLanguageDefinition("NTechnosoft", "NTechnosoftMemory") { LoadText(); }
    void DefineText() override;
};

class NTechnosoftMemory : private NTechnosoftAxisTmlLib, private NUtils::NWLanguage {
public:
    // Drive variable holding the watch mask of SRL (beside "SRH_MASK" and "MER_MASK").
    static constexpr const char* kSrlMaskVariable = "SRL_MASK";

    explicit NTechnosoftMemory(NTechnosoftBoardSettings* settings);
    ~NTechnosoftMemory() override;
    NTechnosoftMemory(const NTechnosoftMemory&) = delete;
    NTechnosoftMemory& operator=(const NTechnosoftMemory&) = delete;

    // Files the variable (the memory takes it) under its name and its address.
    void AddVariable(NTechnosoftVariable* variable);
    bool IsVariableExist(const std::string& name) const;
    bool IsVariableAddressExist(uint16_t address) const;
    // UNKNOWN_VARIABLE (VAR_NAME) / UNKNOWN_VARIABLE_ADDRESS (VAR_ADDR).
    NTechnosoftVariable& GetVariable(const std::string& name) const;
    NTechnosoftVariable& GetVariable(uint16_t address) const;
    // The variable of that name, created (no drive traffic) on first use;
    // WRONG_VARIABLE_TYPE when the name holds another type.
    NTechnosoftIntVariable& GetIntVariable(const std::string& name);
    NTechnosoftLongVariable& GetLongVariable(const std::string& name);
    NTechnosoftFixedVariable& GetFixedVariable(const std::string& name);
    void CheckVariableType(const NTechnosoftVariable* variable, NTechnosoftVariable::VAR_TYPE wanted) const;

    NTechnosoftRegister_SRH& GetRegister_SRH() const { return *mSRH; }
    NTechnosoftRegister_SRL& GetRegister_SRL() const { return *mSRL; }
    NTechnosoftRegister_MER& GetRegister_MER() const { return *mMER; }
    NTechnosoftRegister_CER& GetRegister_CER() const { return *mCER; }
    NTechnosoftRegister_MSR& GetRegister_MSR() const { return *mMSR; }
    NTechnosoftRegister_INSTATUS& GetRegister_INSTATUS() const { return *mINSTATUS; }
    NTechnosoftParameter_PVTSTS& GetParameter_PVTSTS() const { return *mPVTSTS; }
    // No drive defines DER: always UNKNOWN_VARIABLE.
    NTechnosoftRegister& GetRegister_DER() const;

    // The drive reports changes of the masked bits by itself.
    void WatchRegister_SRH(bool enable, uint16_t mask);
    void WatchRegister_SRL(bool enable, uint16_t mask);
    void WatchRegister_MER(bool enable, uint16_t mask);

    // One unrequested drive message of this board; never throws.
    void FireMessageReceived(uint16_t address, long value);

    // Downloads the board's software file to the drive, only when the file
    // matches its shipped digest, and checks the drive against the file
    // afterwards. UNABLE_TO_PROGRAM_AXIS, SOFTWARE_DIGEST_MISMATCH, SOFTWARE_NOT_VERIFIED.
    void Program();
    uint16_t ReadChecksum(uint16_t first, uint16_t last);
    // Whether the drive runs the board's software file (true without a file).
    bool IsProgrammedSoftware();
    bool ReadInput(unsigned char input);

    // Reads words 16-bit words at address as 32-bit values (low word first);
    // an odd last word is dropped. UNABLE_TO_READ_BUFFER.
    std::vector<long> GetLongMemoryValues(short address, short words);
    // Writes the values as pairs of 16-bit words. UNABLE_TO_WRITE_BUFFER.
    void SetLongMemoryValues(short address, const std::vector<long>& values);

    using NTechnosoftAxisTmlLib::GetBoardSettings;

private:
    template <typename Variable>
    Variable& GetTypedVariable(const std::string& name, NTechnosoftVariable::VAR_TYPE type);
    NTechnosoftVariable* FindVariable(const std::string& name) const;
    void AddVariableLocked(std::unique_ptr<NTechnosoftVariable> variable);
    NUtils::NWStringVar ErrorVars() const { return GetErrorStringVar(); }
    void ClearVariables();

    mutable std::mutex mMutex;
    std::map<std::string, std::unique_ptr<NTechnosoftVariable>> mByName;
    std::map<uint16_t, NTechnosoftVariable*> mByAddress;
    // Variables whose name was taken over by a later one; kept alive because
    // callers may still hold them.
    std::vector<std::unique_ptr<NTechnosoftVariable>> mReplaced;

    NTechnosoftRegister_SRH* mSRH = nullptr;
    NTechnosoftRegister_SRL* mSRL = nullptr;
    NTechnosoftRegister_MER* mMER = nullptr;
    NTechnosoftRegister_CER* mCER = nullptr;
    NTechnosoftRegister_MSR* mMSR = nullptr;
    NTechnosoftRegister_INSTATUS* mINSTATUS = nullptr;
    NTechnosoftParameter_PVTSTS* mPVTSTS = nullptr;
};
