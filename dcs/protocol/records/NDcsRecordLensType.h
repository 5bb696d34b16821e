#pragma once
// Records whose text does not map one to one onto a job parameter:
//   LTYPE, LTYP  each lens's type bit field as key texts ("TR 60 FT AS")
//   TIND         each lens's index (1.53 when the host leaves it out)
//   STATUS       the code and message of a host reply

#include "dcs/protocol/records/NDcsRecordChiral.h"

#include <map>
#include <string>

namespace NUtils {
class NIntParam;
class NParam;
} // namespace NUtils

class NDcsRecordLTYPE : public NDcsRecordChiral {
public:
    using Table = std::map<std::string, int>;

    explicit NDcsRecordLTYPE(const std::string& text);

    void Parse(NUtils::NParam* right, NUtils::NParam* left);
    void Parse(const NUtils::NParam* right, const NUtils::NParam* left);

    // Adds to the parameter the code of every key of the table found in the text.
    static void SetValue(const std::string& text, const Table& table, NUtils::NIntParam& parameter);
    // "?", or the key of the parameter's lens type (low byte).
    static void SetLensType(std::string& text, const Table& table, const NUtils::NIntParam& parameter);
    // Unless the text is "?": the trifocal key of bits 8 to 11.
    static void SetTrifocalPower(std::string& text, const Table& table, const NUtils::NIntParam& parameter);
    // Unless the text is "?": every key whose bits are all set.
    static void SetAdditionalOptions(std::string& text, const Table& table, const NUtils::NIntParam& parameter);

    // The key tables, the same for every record.
    const Table& GetLensTypes() const { return LensTypes(); }
    const Table& GetTrifocalPowers() const { return TrifocalPowers(); }
    const Table& GetAttributes() const { return Attributes(); }
    const Table& GetMoreAttributes() const { return MoreAttributes(); }

private:
    std::string ToText(const NUtils::NParam* parameter) const;

    static const Table& LensTypes();
    static const Table& TrifocalPowers();
    static const Table& Attributes();
    static const Table& MoreAttributes();
};

class NDcsRecordINDEX : public NDcsRecordChiral {
public:
    static constexpr double kDefaultIndex = 1.53;

    explicit NDcsRecordINDEX(const std::string& text);

    void Parse(NUtils::NParam* right, NUtils::NParam* left);
    void Parse(const NUtils::NParam* right, const NUtils::NParam* left);
};

class NDcsRecordSTATUS : public NDcsRecordNonChiral {
public:
    explicit NDcsRecordSTATUS(const std::string& text);
    // STATUS=code;text (the text once when it equals the code).
    NDcsRecordSTATUS(const std::string& label, unsigned int code, const std::string& text);

    // Code into an integer parameter, text into a string parameter.
    void Parse(NUtils::NParam* code, NUtils::NParam* text);
    void Parse(const NUtils::NParam* code, const NUtils::NParam* text);
};
