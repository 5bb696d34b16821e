#pragma once
// Version-1 setup files: one tree of setup groups whose parameters are written
// as elements with their text value and flags.
//
//     <?xml version="1.0"?>
//     <root>
//         <speed valid="yes" empty="no" min="0" max="10">5</speed>
//         <hardware> ...parameters, then sub-groups... </hardware>
//     </root>
//
// Writing never loses the previous file: the document goes to path + ".tmp",
// which is flushed, read back and parsed, and then renamed over path; the
// parameters' changed flags are cleared only after that, so a failed write is
// retried. Reading tells a missing file from a damaged one, so that the
// registry can set a damaged file aside instead of overwriting it.

#include "nutils/param/NParamGroup.h"
#include "nutils/setup/NSetupAddress.h"
#include "nutils/setup/NSetupGroup.h"
#include "nutils/setup/XMLNode.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Parameters written in place of live ones: the stand-in's text and flags go
// into the file under the live parameter's name, so a file can hold
// other values than the objects in memory without touching those objects.
using NSetupSubstitutes = std::map<const NUtils::NParam*, const NUtils::NParam*>;

// What reading a file found.
enum class NSetupReadResult {
    READ = 0,    // parsed (what it holds was read)
    MISSING = 1, // no such file: nothing read
    DAMAGED = 2, // the file exists but cannot be parsed or has no "root": nothing read
};

class NSetupFile : public NSetupGroup {
public:
    explicit NSetupFile(const std::string& fileName);
    ~NSetupFile() override;

    const std::string& getFileName() const { return mFileName; }
    // False when the file could not be written (the old file is kept);
    // GetSaveError then tells why.
    bool Save(const std::string& path);
    bool Save(const std::string& path, const NSetupSubstitutes& substitutes);
    const std::string& GetSaveError() const { return mSaveError; }
    NSetupReadResult Read(const std::string& path);

    // A new empty group appended to parent, owned by this file.
    NSetupGroup* NewGroup(NSetupGroup* parent, const std::string& name);
    // Destroys the group when this file created it (parameter groups hung
    // into the tree belong to their owners).
    void DestroyGroup(NSetupGroup* group);

private:
    std::string mFileName;
    std::string mSaveError;
    std::vector<std::unique_ptr<NSetupGroup>> mOwnedGroups;
};

class NSetupParser {
public:
    virtual ~NSetupParser() = default;
    virtual NSetupReadResult Read(const std::string& path, NSetupFile& file, const NSetupAddress& address) = 0;
    virtual bool Write(const std::string& path, NSetupFile& file) = 0;
};

class NXmlSetupParser : public NSetupParser {
public:
    // A parameter as it was written; its changed flag is cleared after a
    // successful write when it still holds what was written.
    struct Written {
        NUtils::NParam* mParam;
        std::string mText;
        bool mValid;
        bool mEmpty;
    };

    // Reads the part of the file below the address (groups along the address
    // are created in the file's tree).
    NSetupReadResult Read(const std::string& path, NSetupFile& file, const NSetupAddress& address) override;
    // Writes the whole tree, then flushes the file systems ("/usr/bin/sync").
    bool Write(const std::string& path, NSetupFile& file) override;
    bool Write(const std::string& path, NSetupFile& file, const NSetupSubstitutes& substitutes);
    // Writes the whole tree without the system-wide flush: the file and its
    // folder entry reach the disk as every replacement's do (NSafeFile).
    bool WriteAlone(const std::string& path, NSetupFile& file);
    // Reads the element "root" into the group.
    NSetupReadResult Read(const std::string& path, NUtils::NParamGroup& group);
    // Writes the group as the top element (named after it), without the system-wide flush.
    bool Write(const std::string& path, NUtils::NParamGroup& group);

    static void ReadGroup(const XMLNode& element, NSetupGroup& group);
    static void ReadGroup(const XMLNode& element, NUtils::NParamGroup& group);
    static void WriteGroup(XMLNode& parent, const NSetupGroup& group, std::vector<Written>& written,
                           const NSetupSubstitutes* substitutes = nullptr);
    static void WriteGroup(XMLNode& parent, const NUtils::NParamGroup& group, std::vector<Written>& written);
    // Text, "valid" and "empty" of a parameter element (taken from shown,
    // which is param itself unless a stand-in is written in its place).
    static void FormatNode(XMLNode& element, NUtils::NParam& param, std::vector<Written>& written);
    static void FormatNode(XMLNode& element, const NUtils::NParam& shown, NUtils::NParam& param,
                           std::vector<Written>& written);
    static void FormatAsInt(XMLNode& element, const NUtils::NParam& param);
    static void FormatAsDouble(XMLNode& element, const NUtils::NParam& param);
    static void FormatAsAngle(XMLNode& element, const NUtils::NParam& param);

    // Why the last write failed (the folder and the cause), empty after one that succeeded.
    const std::string& GetError() const { return mError; }

private:
    static void ReadParam(const XMLNode& element, NUtils::NParam& param);
    static void WriteParam(XMLNode& parent, NUtils::NParam& param, std::vector<Written>& written,
                           const NSetupSubstitutes* substitutes = nullptr);
    bool WriteDocument(const std::string& path, const XMLNode& top, const std::string& topName,
                       const std::vector<Written>& written);
    static NSetupReadResult Open(const std::string& path, XMLNode& root);

    std::string mError;
};

namespace NUtils {
using ::NSetupFile;
using ::NSetupParser;
using ::NSetupReadResult;
using ::NSetupSubstitutes;
using ::NXmlSetupParser;
} // namespace NUtils
