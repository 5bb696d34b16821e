// The outline's file forms: the version-1 setup XML file of its group, a CSV
// point list and a PNG picture.
//
// The XML form is written here directly in the version-1 setup layout: the
// declaration, a "root" element, then one element per group holding one
// element per parameter (text, "valid", "empty" and, for numbers, "min" and
// "max") followed by the sub-groups.

#include "job/outline/NShape.h"

#include "nutils/geometry/NAngle.h"
#include "nutils/file/NFileReader.h"
#include "nutils/file/NFileWriter.h"
#include "nutils/file/NSafeFile.h"
#include "nutils/image/NImage.h"
#include "nutils/image/NImagePNG.h"
#include "nutils/geometry/NLine.h"
#include "nutils/text/NWException.h"
#include "nutils/setup/XMLNode.h"

#include <cstdio>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <sys/stat.h>

namespace NJob {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

std::string Printf(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

// A number as a parameter writes its text: of any length (a value far out
// of its range prints hundreds of digits with "%f").
std::string PrintfWhole(const char* format, double value)
{
    const int n = std::snprintf(nullptr, 0, format, value);
    if (n <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

XMLNode WriteGroup(XMLNode& parent, const NSetupGroup& group)
{
    XMLNode element = parent.addChild(group.GetName().c_str());
    for (unsigned i = 0; i < group.GetNbrOfParam(); ++i) {
        NUtils::NParam* p = group.GetParam(i);
        XMLNode node = element.addChild(p->GetName().c_str());
        node.addText(p->ToString().c_str());
        node.addAttribute("valid", p->IsValid() ? "yes" : "no");
        node.addAttribute("empty", p->IsEmpty() ? "yes" : "no");
        if (p->GetType() == NUtils::NParam::INT_PARAM) {
            auto* ip = static_cast<NUtils::NIntParam*>(p);
            node.addAttribute("min", std::to_string(ip->GetMinRange()).c_str());
            node.addAttribute("max", std::to_string(ip->GetMaxRange()).c_str());
        } else if (p->GetType() == NUtils::NParam::DOUBLE_PARAM) {
            auto* dp = static_cast<NUtils::NDoubleParam*>(p);
            node.addAttribute("min", Printf("%f", dp->GetMin()).c_str());
            node.addAttribute("max", Printf("%f", dp->GetMax()).c_str());
        } else if (p->GetType() == NUtils::NParam::ANGLE_PARAM) {
            auto* ap = static_cast<NUtils::NAngleParam*>(p);
            node.addAttribute("min", Printf("%f", ap->GetMinAngle().GetDegrees()).c_str());
            node.addAttribute("max", Printf("%f", ap->GetMaxAngle().GetDegrees()).c_str());
        }
        p->SetValueChanged(false);
    }
    for (unsigned i = 0; i < group.GetNbrOfGroup(); ++i)
        WriteGroup(element, *group.GetGroup(i));
    return element;
}

// The group a point would build ("PointN" with R, A, X, Y and Z), written
// from its plain values as WriteGroup writes the parameters of a built one
// (A in degrees with 12 decimals, its range in degrees), each value then
// marked saved.
void WritePlainPoint(XMLNode& parent, const std::string& name, NShapePoint& point)
{
    XMLNode element = parent.addChild(name.c_str());
    NShapePointValue* const values[5] = {&point.R, &point.A, &point.X, &point.Y, &point.Z};
    const char* const names[5] = {"R", "A", "X", "Y", "Z"};
    for (int i = 0; i < 5; ++i) {
        NShapePointValue& v = *values[i];
        const bool angle = &v == &point.A;
        const double value = v.GetRawValue();
        XMLNode node = element.addChild(names[i]);
        node.addText(angle ? PrintfWhole("%.12f", NAngle(value, NAngle::RADIANS).GetDegrees()).c_str()
                           : PrintfWhole("%f", value).c_str());
        node.addAttribute("valid", v.IsValid() ? "yes" : "no");
        node.addAttribute("empty", v.IsEmpty() ? "yes" : "no");
        const NShapePointRange& range = kShapePointRanges[i];
        if (angle) {
            node.addAttribute("min", Printf("%f", NAngle(range.minimum, NAngle::RADIANS).GetDegrees()).c_str());
            node.addAttribute("max", Printf("%f", NAngle(range.maximum, NAngle::RADIANS).GetDegrees()).c_str());
        } else {
            node.addAttribute("min", Printf("%f", range.minimum).c_str());
            node.addAttribute("max", Printf("%f", range.maximum).c_str());
        }
        v.SetValueChanged(false);
    }
}

std::string PointGroupName(std::size_t index)
{
    char buffer[32] = "Point";
    const auto written = std::to_chars(buffer + 5, buffer + sizeof(buffer), index);
    return std::string(buffer, written.ptr);
}

// Whether `name` is the name of a point group, "Point" and its index written
// as PointGroupName writes it (no sign, no leading zero), and its index.
bool PointIndexOf(std::string_view name, std::size_t& index)
{
    constexpr std::string_view kPrefix = "Point";
    if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix)
        return false;
    const std::string_view digits = name.substr(kPrefix.size());
    if (digits.size() > 1 && digits.front() == '0')
        return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    return error == std::errc() && end == digits.data() + digits.size();
}

// The child elements of one element by name, the first of each name winning
// as in a search by name. An outline's element holds one child per point:
// searching it once per point would make loading quadratic in the points.
// The point groups ("Point0", "Point1", ...) are kept by their index in one
// list, read in one pass in file order; the few other names by name.
class ChildIndex {
public:
    // `lookups` is how many names will be asked for; point groups with an
    // index below it are kept by index.
    ChildIndex(const XMLNode& element, std::size_t lookups)
        : mElement(element)
    {
        if (lookups < kIndexFrom)
            return;
        mPoints.resize(lookups);
        for (XMLNode child = element.getFirstChildNode(); !child.isEmpty(); child = child.getNextSiblingNode()) {
            const char* name = child.getName();
            if (!name)
                continue;
            std::size_t index = 0;
            if (PointIndexOf(name, index) && index < mPoints.size()) {
                if (mPoints[index].isEmpty())
                    mPoints[index] = child;
            } else {
                mByName.emplace(std::string_view(name), child);
            }
        }
        mIndexed = true;
    }

    XMLNode Find(const std::string& name) const
    {
        if (!mIndexed)
            return mElement.getChildNode(name.c_str());
        std::size_t index = 0;
        if (PointIndexOf(name, index) && index < mPoints.size())
            return mPoints[index];
        const auto it = mByName.find(std::string_view(name));
        return it == mByName.end() ? XMLNode() : it->second;
    }

    // The point group of this index (Find of its name).
    XMLNode FindPoint(std::size_t index) const
    {
        if (mIndexed && index < mPoints.size())
            return mPoints[index];
        return Find(PointGroupName(index));
    }

private:
    // Below this many lookups a search by name costs less than the index.
    static constexpr std::size_t kIndexFrom = 32;
    const XMLNode& mElement;
    bool mIndexed = false;
    std::vector<XMLNode> mPoints;
    std::unordered_map<std::string_view, XMLNode> mByName;
};

void ReadParams(const ChildIndex& children, NSetupGroup& group)
{
    for (unsigned i = 0; i < group.GetNbrOfParam(); ++i) {
        NUtils::NParam* p = group.GetParam(i);
        XMLNode node = children.Find(p->GetName());
        if (node.isEmpty())
            continue;
        // A missing flag counts as the usual state: valid and not empty.
        const char* valid = node.getAttribute("valid");
        const char* empty = node.getAttribute("empty");
        p->SetValid(valid == nullptr || std::strcmp(valid, "yes") == 0);
        p->SetEmpty(empty != nullptr && std::strcmp(empty, "yes") == 0);
        const char* text = node.getText();
        if (text && p->IsValid() && !p->IsEmpty())
            p->SetValueAsString(text, false, nullptr, true);
    }
}

void ReadParams(const XMLNode& element, NSetupGroup& group)
{
    if (element.isEmpty())
        return;
    ReadParams(ChildIndex(element, group.GetNbrOfParam()), group);
}

void ReadGroup(const XMLNode& element, NSetupGroup& group)
{
    if (element.isEmpty())
        return;
    const ChildIndex children(element, std::size_t{group.GetNbrOfParam()} + group.GetNbrOfGroup());
    ReadParams(children, group);
    for (unsigned i = 0; i < group.GetNbrOfGroup(); ++i)
        ReadGroup(children.Find(group.GetGroup(i)->GetName()), *group.GetGroup(i));
}

// ReadParams for the five values of a point that has no group: the same
// flags and writes, value by value.
void ReadPoint(const XMLNode& element, NShapePoint& point)
{
    if (element.isEmpty())
        return;
    const ChildIndex children(element, 5);
    NShapePointValue* const values[5] = {&point.R, &point.A, &point.X, &point.Y, &point.Z};
    const char* const names[5] = {"R", "A", "X", "Y", "Z"};
    for (int i = 0; i < 5; ++i) {
        NShapePointValue& v = *values[i];
        XMLNode node = children.Find(names[i]);
        if (node.isEmpty())
            continue;
        const char* valid = node.getAttribute("valid");
        const char* empty = node.getAttribute("empty");
        v.SetValid(valid == nullptr || std::strcmp(valid, "yes") == 0);
        v.SetEmpty(empty != nullptr && std::strcmp(empty, "yes") == 0);
        const char* text = node.getText();
        if (!text || !v.IsValid() || v.IsEmpty())
            continue;
        const double number = std::strtod(text, nullptr);
        if (&v == &point.A)
            point.A.SetAngle(NAngle(number, NAngle::DEGREES)); // written in degrees
        else
            v.SetValue(number, false, nullptr, true, true);
    }
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

void NShape::SaveToXml(const std::string& path)
{
    Lock lock(mLock);
    XMLNode top = XMLNode::createXMLTopNode("xml", true);
    top.addAttribute("version", "1.0");
    XMLNode root = top.addChild("root");
    // An outline outside a setup tree builds no point groups to be saved
    // (they would stay, at a few kilobytes a point): its points are written
    // from their values, after the outline's other groups, where building
    // them would have put them.
    XMLNode element = WriteGroup(root, mGroup);
    if (!mPointGroups)
        for (std::size_t i = 0; i < mPoints.size(); ++i)
            WritePlainPoint(element, PointGroupName(i), *mPoints[i]);
    // Written beside the file first, so that a failed write keeps the old
    // file; the failure carries its cause.
    std::string why = "no file named";
    if (path.empty() || !NUtils::NSafeFile::Replace(path, top.createXMLString(true), {}, &why))
        throw NUtils::NWException(NUtils::NWException(why),
                                  NUtils::NWStringIdVar(GetStringID("ERR_SHAPE_FILE_NOT_WRITTEN"),
                                                        NUtils::NWStringVar("PATH", path)));
}

void NShape::LoadFromXml(const std::string& path)
{
    if (!IsRegularFile(path))
        return;
    Lock lock(mLock);
    XMLNode top = XMLNode::openFileHelper(path.c_str(), "xml");
    XMLNode element = top.isEmpty() ? XMLNode() : top.getChildNode("root").getChildNode("EdgeShape");
    // A file without this outline's group describes no points: keep ours.
    if (element.isEmpty() || element.getChildNode("NumPoints").isEmpty()) {
        mGroup.SetName("EdgeShape");
        return;
    }
    // The count is checked against what the file holds before the points are
    // made: a damaged or hostile file must not allocate without bound.
    const char* countText = element.getChildNode("NumPoints").getText();
    const long long count = countText ? std::strtoll(countText, nullptr, 10) : 0;
    const int held = MaxPointsHeldBy(element);
    if (count < 0 || count > held) {
        NUtils::NWStringVar vars("PATH", path);
        vars.Set("COUNT", std::to_string(count));
        vars.Set("HELD", std::to_string(held));
        throw NUtils::NWException(GetStringID("ERR_SHAPE_FILE_DAMAGED"), vars);
    }
    mGroup.SetName("EdgeShape");
    ReadParams(element, mGroup);
    AllocateStorage();
    if (mPointGroups) {
        ReadGroup(element, mGroup);
    } else {
        // ReadGroup with the points read straight into their values: an
        // outline outside a setup tree builds no point groups to load.
        const ChildIndex children(element, std::size_t{mGroup.GetNbrOfParam()} + mGroup.GetNbrOfGroup() +
                                               mPoints.size());
        ReadParams(children, mGroup);
        for (unsigned i = 0; i < mGroup.GetNbrOfGroup(); ++i)
            ReadGroup(children.Find(mGroup.GetGroup(i)->GetName()), *mGroup.GetGroup(i));
        for (std::size_t i = 0; i < mPoints.size(); ++i)
            ReadPoint(children.FindPoint(i), *mPoints[i]);
    }
    mValuesStale = true;
}

int NShape::MaxPointsHeldBy(const XMLNode& element)
{
    int points = 0;
    for (XMLNode child = element.getFirstChildNode(); !child.isEmpty() && points < kMaxFilePoints;
         child = child.getNextSiblingNode()) {
        const char* name = child.getName();
        if (name && std::strncmp(name, "Point", 5) == 0)
            ++points;
    }
    return points;
}

void NShape::Export(const std::string& path) const
{
    NFileWriter writer(path, NFileWriter::MODE_WRITE);
    writer.Open();
    if (!writer.IsOpen())
        throw NUtils::NWException(GetStringID("ERR_SHAPE_FILE_NOT_WRITTEN"), NUtils::NWStringVar("PATH", path));
    Lock lock(mLock);
    writer.Write(std::string("X,Y,corner,\n"));
    char line[128];
    for (const auto& p : mPoints) {
        std::snprintf(line, sizeof(line), "%f,%f,%d\n", p->X.GetValue(), p->Y.GetValue(), p->IsACorner() ? 1 : 0);
        writer.Write(std::string(line));
    }
    writer.Write(std::string("\n"));
    writer.Close();
}

void NShape::Import(const std::string& path)
{
    if (!IsRegularFile(path))
        return;
    NFileReader reader(path, NFileReader::MODE_READ);
    reader.Open();
    if (!reader.IsOpen())
        return;
    Lock lock(mLock);
    ClearPoints();
    bool header = true;
    while (!reader.Eof()) {
        const std::string line = reader.GetLine();
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t comma = line.find(','); comma != std::string::npos; comma = line.find(',', start)) {
            fields.push_back(line.substr(start, comma - start));
            start = comma + 1;
        }
        if (start < line.size())
            fields.push_back(line.substr(start));
        if (fields.size() == 3)
            AddPoint(std::atof(fields[0].c_str()), std::atof(fields[1].c_str()), 0.0);
    }
}

void NShape::ExportAsImage(const std::string& path) const
{
    NUtils::NImage image(800, 800);
    image.SetAllPixel(255, 255, 255);
    {
        Lock lock(mLock);
        const size_t n = mPoints.size();
        for (size_t i = 0; i < n; ++i) {
            const NShapePoint& a = *mPoints[i];
            const NShapePoint& b = *mPoints[(i + 1) % n];
            const NLine line(400.0 + 10.0 * a.X.GetValue(), 400.0 - 10.0 * a.Y.GetValue(),
                             400.0 + 10.0 * b.X.GetValue(), 400.0 - 10.0 * b.Y.GetValue());
            image.DrawLine(line, NUtils::NImage::MakeColour(0, 0, 0), false);
        }
    }
    NUtils::NImagePNG png;
    png.Set(image);
    if (!png.Save(path))
        throw NUtils::NWException(GetStringID("ERR_SHAPE_FILE_NOT_WRITTEN"), NUtils::NWStringVar("PATH", path));
}

} // namespace NJob
