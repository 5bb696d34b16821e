/*
 * Reads and writes setup files as XML in which each group and parameter is an element of its own
 * name. Reading goes from Open through ReadGroup to ReadParam and fills only parameters that the
 * groups already hold. Writing builds the whole document in memory with WriteGroup and WriteParam,
 * then WriteDocument replaces the file. Along the way a list of Written records notes what was put
 * down for each live parameter, and only after a successful replacement are the changed flags
 * cleared from it. NSetupFile is the root group, hands its work to a parser and owns the groups
 * made while following an address.
 */
#include "nutils/setup/NSetupFile.h"

#include "nutils/geometry/NAngle.h"
#include "nutils/param/NAngleParam.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/thread/NLog.h"
#include "nutils/file/NSafeFile.h"
#include "nutils/setup/NSetupValue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const NLogSource gLogSource("NSetupFile");

std::string FormatDouble(const char* format, double value)
{
    // Large enough for "%f" with any double: the largest has 309 digits before the point, and
    // sign, point and six decimals bring it to 317 characters.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

// ---------------------------------------------------------------- NSetupFile

NSetupFile::NSetupFile(const std::string& fileName) : NSetupGroup("root"), mFileName(fileName) {}

NSetupFile::~NSetupFile() = default;

bool NSetupFile::Save(const std::string& path)
{
    NXmlSetupParser parser;
    const bool saved = parser.Write(path, *this);
    // Copied after success as well, so the error of an earlier failed save does not linger.
    mSaveError = parser.GetError();
    return saved;
}

bool NSetupFile::Save(const std::string& path, const NSetupSubstitutes& substitutes)
{
    NXmlSetupParser parser;
    const bool saved = parser.Write(path, *this, substitutes);
    mSaveError = parser.GetError();
    return saved;
}

NSetupReadResult NSetupFile::Read(const std::string& path)
{
    // Nothing follows the ":/", so the address has no folders and reading starts at this file's
    // own group.
    return NXmlSetupParser().Read(path, *this, NSetupAddress(path + ":/"));
}

// A null parent means the file itself. The file owns the new group and the tree gets a plain
// pointer, which stays good when the vector grows because only the unique_ptr moves.
NSetupGroup* NSetupFile::NewGroup(NSetupGroup* parent, const std::string& name)
{
    mOwnedGroups.push_back(std::make_unique<NSetupGroup>(name));
    NSetupGroup* group = mOwnedGroups.back().get();
    (parent ? parent : this)->AddGroup(group);
    return group;
}

// Destroys only groups made by NewGroup; any other pointer, null included, is not found and
// nothing happens.
void NSetupFile::DestroyGroup(NSetupGroup* group)
{
    auto it = std::find_if(mOwnedGroups.begin(), mOwnedGroups.end(), [&](const auto& g) { return g.get() == group; });
    if (it != mOwnedGroups.end())
        mOwnedGroups.erase(it);
}

// ---------------------------------------------------------------- NXmlSetupParser

NSetupReadResult NXmlSetupParser::Open(const std::string& path, XMLNode& root)
{
    XMLNode top = XMLNode::openFileHelper(path.c_str(), "xml");
    // The outer element must be called "root", the name the NSetupFile constructor gives its
    // group. An existing file without it counts as DAMAGED, just like one that cannot be parsed,
    // and root is then left empty for the callers to test.
    root = top.getChildNode("root");
    if (!root.isEmpty())
        return NSetupReadResult::READ;
    return NUtils::NSafeFile::IsFile(path) ? NSetupReadResult::DAMAGED : NSetupReadResult::MISSING;
}

NSetupReadResult NXmlSetupParser::Read(const std::string& path, NSetupFile& file, const NSetupAddress& address)
{
    XMLNode element;
    const NSetupReadResult result = Open(path, element);
    // ReadParam gets the file's name from NSetupValue::CurrentFile(), so this object has to live
    // until ReadGroup is done.
    const NSetupValue::FileScope reading(path);
    NSetupGroup* group = &file;
    const unsigned folders = address.GetNumberOfFolder();
    // Walks down the group tree and the XML in step. For "machine.xml:/hardware/" the one folder
    // is "hardware": the group is found or created below the file, and the element is looked up
    // below "root". Groups are created even when the file is missing or damaged, so the tree has
    // the same shape either way.
    for (unsigned i = 0; i < folders; ++i) {
        std::string name = address.GetFolder(i);
        // The cut name serves for the lookup, the new group and the element alike, so all three
        // agree.
        if (name.size() > 127)
            name.resize(127);
        NSetupGroup* sub = group->GetGroup(name);
        group = sub ? sub : file.NewGroup(group, name);
        if (!element.isEmpty())
            element = element.getChildNode(name.c_str());
    }
    if (!element.isEmpty())
        ReadGroup(element, *group);
    // Tells how opening the file went, not whether the folder was in it: READ is also returned
    // when the addressed element is absent and nothing was taken.
    return result;
}

NSetupReadResult NXmlSetupParser::Read(const std::string& path, NUtils::NParamGroup& group)
{
    XMLNode element;
    const NSetupReadResult result = Open(path, element);
    const NSetupValue::FileScope reading(path);
    if (!element.isEmpty())
        ReadGroup(element, group);
    return result;
}

// The flags are set first and the text is applied only when the element is valid and not empty.
// With valid="no" and the text "12" the parameter becomes invalid but keeps its old value. An
// element without text changes the flags alone.
void NXmlSetupParser::ReadParam(const XMLNode& element, NUtils::NParam& param)
{
    // A missing flag leaves the parameter's flag as it is and does not stop the value.
    bool valid = true;
    bool empty = false;
    const bool wasValid = param.IsValid();
    const bool wasEmpty = param.IsEmpty();
    if (const char* text = element.getAttribute("valid")) {
        // Only the exact word "yes" counts; "Yes" or "1" is taken as no.
        valid = std::strcmp(text, "yes") == 0;
        param.SetValid(valid);
    }
    if (const char* text = element.getAttribute("empty")) {
        empty = std::strcmp(text, "yes") == 0;
        param.SetEmpty(empty);
    }
    const char* text = element.getText(0);
    // A number outside the parameter's range is refused: the parameter keeps
    // its value and its flags.
    if (text && valid && !empty && !NSetupValue::Apply(param, text, NSetupValue::CurrentFile())) {
        param.SetValid(wasValid);
        param.SetEmpty(wasEmpty);
    }
}

// The group decides what is looked up, not the file: elements with no matching parameter or
// sub-group are ignored, and parameters the file lacks keep their value and flags.
void NXmlSetupParser::ReadGroup(const XMLNode& element, NSetupGroup& group)
{
    // Ends the recursion for sub-groups the file does not have, since their child lookup gives an
    // empty node.
    if (element.isEmpty())
        return;
    for (unsigned i = 0; i < group.GetNbrOfParam(); ++i) {
        NUtils::NParam* param = group.GetParam(i);
        if (!param)
            continue;
        XMLNode child = element.getChildNode(param->GetName().c_str());
        if (!child.isEmpty())
            ReadParam(child, *param);
    }
    for (unsigned i = 0; i < group.GetNbrOfGroup(); ++i) {
        NSetupGroup* sub = group.GetGroup(i);
        if (sub)
            ReadGroup(element.getChildNode(sub->GetName().c_str()), *sub);
    }
}

void NXmlSetupParser::ReadGroup(const XMLNode& element, NUtils::NParamGroup& group)
{
    if (element.isEmpty())
        return;
    for (unsigned i = 0; i < group.GetNumberOfParam(); ++i) {
        // The qualified call goes straight to the NParamGroup version, even if a derived class
        // overrides it.
        NUtils::NParam* param = group.NUtils::NParamGroup::GetParam(i);
        if (!param)
            continue;
        XMLNode child = element.getChildNode(param->GetName().c_str());
        if (!child.isEmpty())
            ReadParam(child, *param);
    }
    for (unsigned i = 0; i < group.GetNumberOfGroup(); ++i) {
        NUtils::NParamGroup& sub = group.NUtils::NParamGroup::GetGroup(i);
        ReadGroup(element.getChildNode(sub.GetName().c_str()), sub);
    }
}

void NXmlSetupParser::FormatNode(XMLNode& element, NUtils::NParam& param, std::vector<Written>& written)
{
    FormatNode(element, param, param, written);
}

void NXmlSetupParser::FormatNode(XMLNode& element, const NUtils::NParam& shown, NUtils::NParam& param,
                                 std::vector<Written>& written)
{
    // Taken once, so the file and the Written record hold the same text even if the parameter
    // changes in between.
    const std::string text = shown.ToString();
    element.addText(text.c_str());
    element.addAttribute("valid", shown.IsValid() ? "yes" : "no");
    element.addAttribute("empty", shown.IsEmpty() ? "yes" : "no");
    // A live parameter that differs from its stand-in is not what the file
    // holds, so it stays marked as changed.
    written.push_back({&param, text, shown.IsValid(), shown.IsEmpty()});
}

// The range is written for whoever reads the file; ReadParam looks only at "valid", "empty" and
// the text, so editing "min" or "max" there changes no limit.
void NXmlSetupParser::FormatAsInt(XMLNode& element, const NUtils::NParam& param)
{
    if (param.GetType() != NUtils::NParam::INT_PARAM)
        return;
    const auto* p = dynamic_cast<const NUtils::NIntParam*>(&param);
    if (!p)
        return;
    element.addAttribute("min", std::to_string(p->GetMinRange()).c_str());
    element.addAttribute("max", std::to_string(p->GetMaxRange()).c_str());
}

void NXmlSetupParser::FormatAsDouble(XMLNode& element, const NUtils::NParam& param)
{
    if (param.GetType() != NUtils::NParam::DOUBLE_PARAM)
        return;
    const auto* p = dynamic_cast<const NUtils::NDoubleParam*>(&param);
    if (!p)
        return;
    // "%f" keeps six decimals, so 2.5 is written as 2.500000.
    element.addAttribute("min", FormatDouble("%f", p->GetMin()).c_str());
    element.addAttribute("max", FormatDouble("%f", p->GetMax()).c_str());
}

void NXmlSetupParser::FormatAsAngle(XMLNode& element, const NUtils::NParam& param)
{
    if (param.GetType() != NUtils::NParam::ANGLE_PARAM)
        return;
    const auto* p = dynamic_cast<const NUtils::NAngleParam*>(&param);
    if (!p)
        return;
    // The limits are written in degrees.
    element.addAttribute("min", FormatDouble("%f", p->GetMinAngle().GetDegrees()).c_str());
    element.addAttribute("max", FormatDouble("%f", p->GetMaxAngle().GetDegrees()).c_str());
}

void NXmlSetupParser::WriteParam(XMLNode& parent, NUtils::NParam& param, std::vector<Written>& written,
                                 const NSetupSubstitutes* substitutes)
{
    const NUtils::NParam* shown = &param;
    // Substitutes are looked up by the address of the live parameter. With no entry, or a null
    // one, the live parameter's own value is written.
    if (substitutes) {
        const auto found = substitutes->find(&param);
        if (found != substitutes->end() && found->second)
            shown = found->second;
    }
    // The range attributes are the live parameter's own.
    XMLNode element = parent.addChild(param.GetName().c_str());
    // The record is tied to the live parameter even when a substitute is shown, because its
    // changed flag is the one WriteDocument may clear.
    FormatNode(element, *shown, param, written);
    // Each of the three tests the parameter's type itself, so at most one adds a range and other
    // types get none.
    FormatAsInt(element, param);
    FormatAsDouble(element, param);
    FormatAsAngle(element, param);
}

void NXmlSetupParser::WriteGroup(XMLNode& parent, const NSetupGroup& group, std::vector<Written>& written,
                                 const NSetupSubstitutes* substitutes)
{
    // The element is added before its content is looked at, so an empty group still appears in the
    // file. Null parameters and sub-groups are skipped.
    XMLNode element = parent.addChild(group.GetName().c_str());
    for (unsigned i = 0; i < group.GetNbrOfParam(); ++i)
        if (NUtils::NParam* param = group.GetParam(i))
            WriteParam(element, *param, written, substitutes);
    for (unsigned i = 0; i < group.GetNbrOfGroup(); ++i)
        if (const NSetupGroup* sub = group.GetGroup(i))
            WriteGroup(element, *sub, written, substitutes);
}

void NXmlSetupParser::WriteGroup(XMLNode& parent, const NUtils::NParamGroup& group, std::vector<Written>& written)
{
    XMLNode element = parent.addChild(group.GetName().c_str());
    for (unsigned i = 0; i < group.GetNumberOfParam(); ++i)
        if (NUtils::NParam* param = group.NUtils::NParamGroup::GetParam(i))
            WriteParam(element, *param, written);
    for (unsigned i = 0; i < group.GetNumberOfGroup(); ++i)
        WriteGroup(element, static_cast<const NUtils::NParamGroup&>(group.NUtils::NParamGroup::GetGroup(i)), written);
}

bool NXmlSetupParser::WriteDocument(const std::string& path, const XMLNode& top, const std::string& topName,
                                    const std::vector<Written>& written)
{
    // Reads the written file back and accepts it only if it parses and holds the expected outer
    // element.
    auto check = [&topName](const std::string& tmp) {
        return !XMLNode::openFileHelper(tmp.c_str(), "xml").getChildNode(topName.c_str()).isEmpty();
    };
    std::string why;
    // On failure the function leaves before the changed flags are touched, so the values still
    // count as unsaved and a later save can pick them up.
    if (!NUtils::NSafeFile::Replace(path, top.createXMLString(true), check, &why)) {
        NLog::Log(&gLogSource, NLog::LOG_SYS, NLog::LEVEL_ERR, "Unable to save setup file: %s (%s).", path.c_str(),
                  why.c_str());
        mError = why;
        return false;
    }
    // Suppose "3" was written and the parameter now reads "5", through a substitute or a change
    // since: the texts differ and the flag stays. It is cleared only when text, valid and empty
    // all still match.
    mError.clear();
    // Only what is on the disk counts as saved; a value set meanwhile stays changed.
    for (const Written& w : written)
        if (w.mParam->ToString() == w.mText && w.mParam->IsValid() == w.mValid && w.mParam->IsEmpty() == w.mEmpty)
            w.mParam->SetValueChanged(false);
    return true;
}

bool NXmlSetupParser::Write(const std::string& path, NSetupFile& file)
{
    return Write(path, file, NSetupSubstitutes{});
}

bool NXmlSetupParser::Write(const std::string& path, NSetupFile& file, const NSetupSubstitutes& substitutes)
{
    XMLNode top = XMLNode::createXMLTopNode("xml", true);
    top.addAttribute("version", "1.0");
    // Holds plain pointers to the live parameters, so none of them may be destroyed before
    // WriteDocument returns.
    std::vector<Written> written;
    WriteGroup(top, static_cast<const NSetupGroup&>(file), written, &substitutes);
    if (!WriteDocument(path, top, file.GetName(), written))
        return false;
    // Runs only after the file was replaced, and asks the system to flush its buffered writes to
    // the disk.
    NUtils::NCommandRunner::Instance().Run({"/usr/bin/sync"});
    return true;
}

// Writes the same document as Write, with live values only and without the sync command
// afterwards.
bool NXmlSetupParser::WriteAlone(const std::string& path, NSetupFile& file)
{
    XMLNode top = XMLNode::createXMLTopNode("xml", true);
    top.addAttribute("version", "1.0");
    std::vector<Written> written;
    WriteGroup(top, static_cast<const NSetupGroup&>(file), written, nullptr);
    return WriteDocument(path, top, file.GetName(), written);
}

bool NXmlSetupParser::Write(const std::string& path, NUtils::NParamGroup& group)
{
    XMLNode top = XMLNode::createXMLTopNode("xml", true);
    top.addAttribute("version", "1.0");
    std::vector<Written> written;
    WriteGroup(top, static_cast<const NUtils::NParamGroup&>(group), written);
    // The outer element carries the group's own name, while Open looks for "root"; a file meant to
    // be read back with Read therefore needs a group of that name.
    return WriteDocument(path, top, group.GetName(), written);
}
