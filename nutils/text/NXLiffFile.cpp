/*
 * Writes a project's English texts with their known translations to an XLIFF file, and reads
 * finished translations back into the store's maps. Both directions are driven by the English map,
 * class by class and key by key, so units in a file that match no current English text are
 * ignored. An NXLiffFile borrows its two maps and is used for a single read or write; the adapter
 * at the end creates it when the store asks for one, with the store's lock held.
 */
#include "nutils/text/NXLiffFile.h"

#include "nutils/file/NFolder.h"
#include "nutils/file/NSafeFile.h"
#include "nutils/thread/NSystemTime.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace NUtils {

namespace {

// Line ends are turned into spaces before the trimming, so that one at either end goes too: "
// Open\nfile \n" gives "Open file". Null gives an empty string.
std::string Normalised(const char* text)
{
    std::string out(text ? text : "");
    ChangeNewLineToSpace(out);
    TrimTrailingSpaces(out);
    TrimLeadingSpaces(out);
    return out;
}

// An absent attribute arrives as null and counts as no match.
bool Is(const char* text, const char* expected)
{
    return text && std::strcmp(text, expected) == 0;
}

// A reading failure that ends the file (reported as "Error Loading").
struct LoadFailure {};

} // namespace

// The maps are borrowed and must outlive the object. Save needs a target map as soon as the source
// has a class, while loading simply takes nothing when either map is null.
NXLiffFile::NXLiffFile(const std::string& project, NWTranslatorClassMap* sourceMap, const std::string& sourceId,
                       NWTranslatorClassMap* targetMap, const std::string& targetId)
    : mProject(project), mSourceMap(sourceMap), mSourceId(sourceId), mTargetMap(targetMap), mTargetId(targetId)
{
    try {
        NFolder().CreateFolder("lang");
    } catch (...) {
        // Writing then fails quietly; reading finds no file.
    }
}

std::string NXLiffFile::GetFileName() const
{
    return "lang/" + mProject + "." + mTargetId + ".xliff";
}

void NXLiffFile::Save()
{
    std::unique_ptr<NSystemTime> now(NSystemTime::GetCurrentTimes());
    const std::string date = now->ToString(false);

    XMLNode top = XMLNode::createXMLTopNode("xml", true);
    top.addAttribute("version", "1.0");
    top.addAttribute("encoding", "UTF-8");
    XMLNode xliff = top.addChild("xliff");
    xliff.addAttribute("version", "1.0");
    XMLNode file = xliff.addChild("file");
    file.addAttribute("source-language", mSourceId.c_str());
    file.addAttribute("target-language", mTargetId.c_str());
    file.addAttribute("datatype", "plaintext");
    file.addAttribute("original", "messages");
    file.addAttribute("date", date.c_str());
    file.addAttribute("product-name", mProject.c_str());

    unsigned translated = 0;
    unsigned needed = 0;
    SaveProject(file, translated, needed);

    // Written through a checked ".tmp": a translator's file is never left half written.
    NSafeFile::Replace(GetFileName(), top.createXMLString(true));
}

void NXLiffFile::SaveProject(XMLNode& file, unsigned& translated, unsigned& needed)
{
    // The header is added first so that it precedes the body, but its notes are filled in last,
    // when the counts are known. With two of three texts translated they read 2 and 1.
    XMLNode header = file.addChild("header");
    XMLNode body = file.addChild("body");
    if (mSourceMap)
        for (const auto& [className, texts] : mSourceMap->mClasses)
            SaveClass(body, className, texts, translated, needed);
    char note[64];
    std::snprintf(note, sizeof note, "Translated count = %u", translated);
    header.addChild("note").addText(note);
    // The longest note is 26 characters plus at most 10 digits of a 32-bit count, well within the
    // 64 bytes.
    std::snprintf(note, sizeof note, "Needs translation count = %u", needed);
    header.addChild("note").addText(note);
}

void NXLiffFile::SaveClass(XMLNode& body, const std::string& className, const NWTranslatorTextMap& source,
                           unsigned& translated, unsigned& needed)
{
    XMLNode group = body.addChild("group");
    group.addAttribute("id", className.c_str());
    // Creates the class in the target map if it is not there yet. The group is written even when
    // the class has no set English text.
    NWTranslatorTextMap& target = mTargetMap->mClasses[className];
    for (const auto& [key, english] : source)
        if (!english.IsEmpty())
            SaveText(group, key, english, target, translated, needed);
}

void NXLiffFile::SaveText(XMLNode& group, const std::string& key, const NWString& english, NWTranslatorTextMap& target,
                          unsigned& translated, unsigned& needed)
{
    // A key without a translation gets an empty entry in the store here. A later load can still
    // fill it, since LoadText treats an empty text as missing.
    const NWString& known = target[key];
    const std::string translation = known.IsEmpty() ? std::string() : std::string(known.GetUTF8());
    XMLNode unit = group.addChild("trans-unit");
    unit.addAttribute("id", key.c_str());
    unit.addChild("source").addText(english.GetUTF8());
    if (!translation.empty()) {
        XMLNode t = unit.addChild("target");
        t.addText(translation.c_str());
        // LoadText asks for this mark or an approval, so the translations written here are
        // accepted when the file is read back. A unit without a target is one still to be
        // translated.
        t.addAttribute("state", "translated");
        ++translated;
    } else {
        ++needed;
    }
}

void NXLiffFile::Load()
{
    try {
        XMLNode top = XMLNode::openFileHelper(GetFileName().c_str(), "xml");
        if (top.isEmpty())
            return;
        LoadProject(top);
    } catch (...) {
        // Failures end here and do not reach the store, which then marks the project as loaded all
        // the same. Texts taken before the failure stay.
        std::printf("Error Loading %s\n", mProject.c_str());
    }
}

void NXLiffFile::LoadProject(const XMLNode& top)
{
    XMLNode file = top.getChildNode("xliff").getChildNode("file");
    if (file.isEmpty())
        throw LoadFailure();
    const char* source = file.getAttribute("source-language");
    const char* target = file.getAttribute("target-language");
    const char* product = file.getAttribute("product-name");
    if (!source || !target || !product)
        throw LoadFailure();
    // Guards against a file under the wrong name: a French one copied to the German name carries
    // "fr" where "de" is expected, and is refused before any text is taken.
    if (mProject != product || mSourceId != source || mTargetId != target) {
        std::printf("ERROR : The file doesn't contains expected data\n");
        std::printf("Project data:%s from:%s to:%s\n", mProject.c_str(), mSourceId.c_str(), mTargetId.c_str());
        return;
    }
    XMLNode body = file.getChildNode("body");
    if (body.isEmpty() || !mSourceMap || !mTargetMap)
        return;
    // Only English texts already registered are looked for, so registration has to come before the
    // load; a text added later gets nothing from this reading.
    for (const auto& [className, texts] : mSourceMap->mClasses)
        LoadClass(body, className, texts);
}

void NXLiffFile::LoadClass(const XMLNode& body, const std::string& className, const NWTranslatorTextMap& source)
{
    XMLNode group = body.getChildNodeWithAttribute("group", "id", className.c_str());
    if (group.isEmpty())
        return;
    NWTranslatorTextMap& target = mTargetMap->mClasses[className];
    for (const auto& [key, english] : source)
        if (!english.IsEmpty())
            LoadText(group, key, english, target);
}

void NXLiffFile::LoadText(const XMLNode& group, const std::string& key, const NWString& english,
                          NWTranslatorTextMap& target)
{
    XMLNode unit = group.getChildNodeWithAttribute("trans-unit", "id", key.c_str());
    if (unit.isEmpty())
        return;
    // Either sign is enough: approved="yes" on the unit, or state="translated" on its target,
    // which is tested further down.
    bool translated = Is(unit.getAttribute("approved"), "yes");
    XMLNode source = unit.getChildNode("source");
    if (source.isEmpty())
        return;
    const std::string englishText = english.GetUTF8();
    if (englishText.empty())
        return;
    const char* sourceText = source.getText(0);
    // A translation belongs to one wording. If the file says "Open" and the store now says "Open
    // file", the old translation is left out and the look-up falls back to English.
    if (!sourceText || Normalised(sourceText) != englishText)
        return;
    XMLNode translation = unit.getChildNode("target");
    if (translation.isEmpty())
        return;
    if (!translated)
        translated = Is(translation.getAttribute("state"), "translated");
    auto known = target.find(key);
    // A text already in the store wins, so one set by the program is not overwritten, and loading
    // a file twice adds only what is still missing.
    if (!translated || (known != target.end() && !known->second.IsEmpty()))
        return;
    const char* text = translation.getText(0);
    if (!text)
        return;
    target[key].SetText(Normalised(text));
}

void NXLiffFile::Install()
{
    // Projects loaded before this call are not read again by themselves, so it belongs before the
    // first look-up in another language.
    NWTranslator::SetTranslationFiles(std::make_shared<NXLiffTranslationFiles>());
}

// ---------------------------------------------------------------- NXLiffTranslationFiles

void NXLiffTranslationFiles::Load(const std::string& project, int language)
{
    const auto lang = static_cast<NWTranslator::LANG>(language);
    NWTranslator* store = NWTranslator::GetTranslator();
    // GetProjectMap and not GetClassMap: the project is not marked as loaded until this returns,
    // and GetClassMap would call Load again without end.
    NWTranslatorClassMap& source = store->GetProjectMap(project, NWTranslator::ENGLISH);
    NWTranslatorClassMap& target = store->GetProjectMap(project, lang);
    NXLiffFile(project, &source, "en", &target, NWTranslator::GetLanguageID(lang)).Load();
}

void NXLiffTranslationFiles::Save(const std::string& project, int language)
{
    const auto lang = static_cast<NWTranslator::LANG>(language);
    NWTranslator* store = NWTranslator::GetTranslator();
    NWTranslatorClassMap& source = store->GetProjectMap(project, NWTranslator::ENGLISH);
    NWTranslatorClassMap& target = store->GetProjectMap(project, lang);
    NXLiffFile(project, &source, "en", &target, NWTranslator::GetLanguageID(lang)).Save();
}

} // namespace NUtils
