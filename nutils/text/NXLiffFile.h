#pragma once
// Translation files: XLIFF 1.0, one per project and target language, at
// lang/<project>.<language id>.xliff below the working folder.
//
// Save writes the project's English texts with the translations already known,
// so that a translator fills in the missing ones; Load reads a file back and
// takes a translation only when its source still equals the current English
// text (after normalisation), it is approved or marked translated, and the
// key has no translation yet.
//
// NXLiffFile::Install() plugs the reader and writer into the text store
// (NWTranslator::Load and ::Save); the application calls it at start-up.

#include "nutils/text/NWTranslator.h"
#include "nutils/setup/XMLNode.h"

#include <string>

namespace NUtils {

class NXLiffFile {
public:
    NXLiffFile(const std::string& project, NWTranslatorClassMap* sourceMap, const std::string& sourceId,
               NWTranslatorClassMap* targetMap, const std::string& targetId);

    // "lang/" + project + "." + target id + ".xliff".
    std::string GetFileName() const;
    void Save();
    void Load();

    void SaveProject(XMLNode& top, unsigned& translated, unsigned& needed);
    void SaveClass(XMLNode& body, const std::string& className, const NWTranslatorTextMap& source, unsigned& translated,
                   unsigned& needed);
    void SaveText(XMLNode& group, const std::string& key, const NWString& english, NWTranslatorTextMap& target,
                  unsigned& translated, unsigned& needed);
    void LoadProject(const XMLNode& top);
    void LoadClass(const XMLNode& body, const std::string& className, const NWTranslatorTextMap& source);
    void LoadText(const XMLNode& group, const std::string& key, const NWString& english, NWTranslatorTextMap& target);

    static void ChangeNewLineToSpace(std::string& text) { NUtils::ChangeNewLineToSpace(text); }
    static void TrimLeadingSpaces(std::string& text) { NUtils::TrimLeadingSpaces(text); }
    static void TrimTrailingSpaces(std::string& text) { NUtils::TrimTrailingSpaces(text); }

    // Installs the XLIFF reader and writer into the text store.
    static void Install();

private:
    std::string mProject;
    NWTranslatorClassMap* mSourceMap;
    std::string mSourceId;
    NWTranslatorClassMap* mTargetMap;
    std::string mTargetId;
};

// The text store's translation files, read and written as XLIFF.
class NXLiffTranslationFiles : public NWTranslationFiles {
public:
    void Load(const std::string& project, int language) override;
    void Save(const std::string& project, int language) override;
};

} // namespace NUtils
