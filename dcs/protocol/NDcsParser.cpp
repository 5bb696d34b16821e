/*
 * Answers which kind a DCS label has and which field type a plain kind holds, from two constant
 * tables that all parsers share. A caller goes from label to kind with FindLabel, then from kind
 * to field type with DcsRecordType: "DBL" gives 2 and then FIELD_DECIMAL, while "BEVP" gives 11,
 * which has no entry and yields FIELD_NONE. The tables are built on first use and not changed
 * afterwards, so parsers hold plain pointers to them. The DEF label lists are separate from the
 * tables and are built anew on each call.
 */
#include "dcs/protocol/NDcsParser.h"


namespace {

struct Group {
    unsigned kind;
    std::vector<const char*> labels;
};

const std::vector<Group>& LabelGroups()
{
    static const std::vector<Group> groups = {
    {0, {"EYESIZ", "ETYP", "FTYP", "AR", "CPID", "POLAR", "GRADIENT", "POLISH"}},
    {1, {"LMATTYPE", "LMATID"}},
    {2, {"DBL"}},
    {3, {"GWIDTH", "GDEPTH", "HBOX", "VBOX", "CIRC", "LIND", "AX", "PRVM", "PRVA", "CTHICK", "DIA", "CRIB",
         "_BEVAM", "SHLFM", "_SHLFM", "SHLFC", "FPINB", "PINB", "IPD", "NPD", "OCHT", "SEGHT", "SWIDTH"}},
    {4, {"FCRV", "_ZRV_ROUGH_TOOL", "_ZRV_FINISH_TOOL", "_ZRV_GROOVE_TOOL", "_ZRV_SHELF_TOOL",
         "_ZRV_DRY_POLISH_TOOL", "_ZRV_WET_POLISH_TOOL", "_ZRV_DRILL_TOOL", "_ZRV_FRONT_SB_TOOL",
         "_ZRV_BACK_SB_TOOL"}},
    {5, {"FRNT",   "GBASE",  "GCROS",  "SPH",    "CYL",     "BEVM",    "BEVC",    "BSIZ",    "CSIZ",
         "_USERBSIZ", "_USERCSIZ", "BCOCIN", "BCOCUP", "FBOCIN", "FBOCUP", "FBERIN", "FBERUP", "FBSGIN",
         "FBSGUP", "SGOCIN", "SGOCUP", "EROCIN", "EROCUP", "ERDRIN", "ERDRUP", "ERNRIN", "ERNRUP", "ADD",
         "ADD2",   "LDDRSPH", "LDDRCYL", "LDNRSPH", "LDNRCYL", "LDSPH", "LDCYL", "LDADD", "BCSGIN", "BCSGUP",
         "FCOCIN", "FCOCUP", "FBFCIN", "FBFCUP"}},
    {7, {"JOB", "DO", "REM", "FMFR", "FRAM", "FUPC"}},
    {9, {"LMFR", "LNAM", "TINT"}},
    {10, {"_ZRV_BEVA", "_ZRV_GRVA"}},
    {11, {"BEVP", "SHLFP", "_SHLFP"}},
    {12, {"LTYPE", "LTYP"}},
    {13, {"_BEVEL"}},
    {14, {"DRILLE"}},
    {15, {"DRILLS"}},
    {16, {"_LBEVEL"}},
    {17, {"TRCFMT", "SHLFFMT", "_SHLFFMT"}},
    {18, {"TIND"}},
    {19, {"STATUS"}},
    {20, {"_SHLFH"}},
    };
    return groups;
}

} // namespace

namespace {

const std::map<std::string, unsigned>& SharedLabelTable()
{
    // Turns the groups around into one entry per label. As a function-local static it is built
    // once, even when several threads ask first, and it lives until the program ends, which the
    // pointers in the parsers rely on.
    static const std::map<std::string, unsigned> table = [] {
        std::map<std::string, unsigned> labels;
        for (const auto& group : LabelGroups()) {
            for (const char* label : group.labels) {
                // emplace keeps the first entry, so a label listed in two groups would stay with
                // the earlier kind.
                labels.emplace(label, group.kind);
            }
        }
        return labels;
    }();
    return table;
}

// Covers the plain kinds 0 to 9 only. Kinds 6 and 8 have a field type here although no label group
// uses them.
const std::map<unsigned, NDcsFieldValue::NDcsFieldType>& SharedKindTable()
{
    static const std::map<unsigned, NDcsFieldValue::NDcsFieldType> table = {
        {0, NDcsFieldValue::FIELD_INTEGER}, {1, NDcsFieldValue::FIELD_INTEGER}, {2, NDcsFieldValue::FIELD_DECIMAL},
        {3, NDcsFieldValue::FIELD_DECIMAL}, {4, NDcsFieldValue::FIELD_DECIMAL}, {5, NDcsFieldValue::FIELD_DECIMAL},
        {6, NDcsFieldValue::FIELD_DECIMAL}, {7, NDcsFieldValue::FIELD_TEXT},    {8, NDcsFieldValue::FIELD_TEXT},
        {9, NDcsFieldValue::FIELD_TEXT},
    };
    return table;
}

} // namespace

// The packet pointer is kept as given and is not owned; a copied parser refers to the same packet.
NDcsParser::NDcsParser(NDcsPacket* packet, NDcsRecordTRCFMT::NTraceFormat traceFormat)
    : mLabelTable(&SharedLabelTable()), mKindTable(&SharedKindTable()), mPacket(packet), mTraceFormat(traceFormat)
{
}

bool NDcsParser::OptionalChiral(unsigned kind) const
{
    return kind == KIND_CHIRAL_DECIMAL_OPTIONAL || kind == KIND_CHIRAL_DECIMAL_OPTIONAL_2 ||
           kind == KIND_CHIRAL_TEXT_OPTIONAL;
}

NDcsFieldValue::NDcsFieldType NDcsParser::DcsRecordType(unsigned kind) const
{
    const auto it = mKindTable->find(kind);
    return it == mKindTable->end() ? NDcsFieldValue::FIELD_NONE : it->second;
}

bool NDcsParser::FindLabel(const std::string& label, unsigned& kind) const
{
    const auto it = mLabelTable->find(label);
    if (it == mLabelTable->end()) {
        // The caller's kind keeps its old value here, so it may be used only after a true result.
        return false;
    }
    kind = it->second;
    return true;
}

std::vector<std::string> NDcsParser::EdgerDefRecords()
{
    return {"JOB",    "STATUS", "DO",     "REM",       "FMFR",      "FRAM",  "EYESIZ", "DBL",   "FUPC",  "ETYP",
            "FTYP",   "FCRV",   "GWIDTH", "GDEPTH",    "DRILLE",    "LTYPE", "AR",     "CPID",  "FRNT",  "GBASE",
            "GCROS",  "AX",     "PRVM",   "PRVA",      "CTHICK",    "DIA",   "CRIB",   "BEVP",  "BEVM",  "BEVC",
            "_ZRV_GRVA", "_ZRV_BEVA", "SHLFP", "SHLFM", "SHLFC",   "POLISH", "FPINB", "PINB",  "BSIZ",  "CSIZ",
            "LMATTYPE", "LMATID", "IPD",  "NPD",       "OCHT",      "SEGHT"};
}

// Against the edger's list this one leaves out GWIDTH, GDEPTH, DRILLE, POLISH, FPINB, PINB and the
// SHLF and _ZRV_ labels, and adds those from BCOCIN to FCOCUP.
std::vector<std::string> NDcsParser::BlockerDefRecords()
{
    return {"JOB",    "STATUS", "DO",     "REM",    "FMFR",   "FRAM",   "EYESIZ", "DBL",    "FUPC",   "ETYP",
            "FTYP",   "FCRV",   "LTYPE",  "AR",     "CPID",   "FRNT",   "GBASE",  "GCROS",  "AX",     "PRVM",
            "PRVA",   "CTHICK", "DIA",    "CRIB",   "BEVP",   "BEVM",   "BEVC",   "BSIZ",   "CSIZ",   "LMATTYPE",
            "LMATID", "IPD",    "NPD",    "OCHT",   "SEGHT",  "BCOCIN", "BCOCUP", "BCSGIN", "BCSGUP", "FBOCIN",
            "FBOCUP", "FBERIN", "FBERUP", "FBSGIN", "FBSGUP", "SGOCIN", "SGOCUP", "FCOCIN", "FCOCUP"};
}

// TNORM and ZTILT have no entry in the label table, so a label from this list is not certain to be
// found by FindLabel.
std::vector<std::string> NDcsParser::TracerDefRecords()
{
    return {"JOB", "STATUS", "DO", "BSIZ", "CIRC", "CSIZ", "DBL", "FCRV", "FTYP", "HBOX", "TNORM", "VBOX", "ZTILT"};
}
