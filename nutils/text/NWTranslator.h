#pragma once
// The process-wide store of keyed texts in ten languages.
//
// English is the source language: the _Language tables register its texts;
// every other language is looked up against it, its translations read from
// the project's translation file the first time the project is used in it.
// All access to the maps is serialised by one recursive lock.

#include "nutils/text/NWString.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace NUtils {

using NWTranslatorTextMap = std::map<std::string, NWString>;

struct NWTranslatorClassMap {
    std::map<std::string, NWTranslatorTextMap> mClasses;
    bool mLoaded = false;
};

using NWTranslatorProjectMap = std::map<std::string, NWTranslatorClassMap>;

// Reader and writer of a project's translation file for one language; the
// translation-file module installs one. Called with the store's lock held.
class NWTranslationFiles {
public:
    virtual ~NWTranslationFiles() = default;
    virtual void Load(const std::string& project, int language) = 0;
    virtual void Save(const std::string& project, int language) = 0;
};

class NWTranslator {
public:
    enum LANG {
        ENGLISH = 0,
        FRENCH = 1,
        GERMAN = 2,
        ITALIAN = 3,
        SPANISH = 4,
        PORTUGUESE = 5,
        CHINESE = 6,
        KOREAN = 7,
        GREEK = 8,
        JAPANESE = 9,
    };
    static constexpr int kLanguageCount = 10;

    virtual ~NWTranslator();
    NWTranslator(const NWTranslator&) = delete;
    NWTranslator& operator=(const NWTranslator&) = delete;

    static NWTranslator* GetTranslator();

    static void SetText(const NWStringID& id, const char* text, LANG language);
    static NWString GetText(const NWStringID& id, LANG language);
    static NWString GetText(const NWStringIdVar& id, LANG language);
    static NWString GetTranslatedText(const NWStringID& id);
    static NWString GetTranslatedText(const NWStringIdVar& id);
    static bool IsEmpty(const NWClassID* classId);

    static void SetDefaultLanguage(LANG language);
    static LANG GetCurrentLanguage();
    static const char* GetLanguageID(LANG language);
    static NWString GetLanguageLabel(LANG language);

    NWTranslatorClassMap& GetProjectMap(const std::string& project, LANG language);
    NWTranslatorTextMap& GetClassMap(const NWClassID* classId, LANG language);

    static void Load(const std::string& project, LANG language);
    static void Save(const std::string& project, LANG language);
    static void GenerateTranslationFiles() {}
    static void Erase();

    // The lock of the whole store: hold it while working on the maps that
    // GetProjectMap and GetClassMap hand out.
    static std::recursive_mutex& Mutex();

    // Installs the translation-file reader/writer; returns the previous one.
    static std::shared_ptr<NWTranslationFiles> SetTranslationFiles(std::shared_ptr<NWTranslationFiles> files);

    // Whether the store holds at least one set English text for the class
    // (registration uses this, lookups alone do not count).
    static bool HasRegisteredTexts(const NWClassID* classId);
    // Counts the erasures of the store: what a thread remembers of it holds
    // while the count stays the same.
    static unsigned GetGeneration() { return mGeneration.load(std::memory_order_acquire); }

private:
    NWTranslator();

    static std::unique_ptr<NWTranslator> mInstance;
    static std::atomic<LANG> mCurrentLanguage;
    static std::atomic<unsigned> mGeneration;
    static const char* const mLanguageID[kLanguageCount];

    NWTranslatorProjectMap mProjects[kLanguageCount];
    std::map<int, NWString> mLabels;
};

} // namespace NUtils
