/*
 * Stores texts by language, project, class and key, and answers look-ups with a fallback when a
 * text is missing. A look-up first tries the calling thread's own cache, then takes the store's
 * lock, fetches the class map and, on the first use of a project in a language, has the installed
 * translation files read. The caches hold only while the revision counter stands still, so code
 * that alters the maps must raise it. The instance is created on demand and can be erased and
 * built again; the installed translation files live outside it and survive that.
 */
#include "nutils/text/NWTranslator.h"

#include <cstdint>
#include <unordered_map>

namespace NUtils {

namespace {
std::shared_ptr<NWTranslationFiles>& TranslationFiles()
{
    static std::shared_ptr<NWTranslationFiles> files;
    return files;
}

bool ValidLanguage(int language) { return language >= 0 && language < NWTranslator::kLanguageCount; }

// Each thread keeps the texts it has looked up and answers them again
// without the store's lock while the store has not changed since: threads
// that build many text-showing objects at once (the drill import's workers)
// would otherwise take turns at the lock. Every change of the store counts,
// and so does every hand-out of a map to be worked on under the lock.
std::atomic<std::uint64_t> gRevision{0};
// Calls of the store's own functions into the map hand-outs, which do not
// count as changes; guarded by the store's lock.
int gInternal = 0;

void Changed() { gRevision.fetch_add(1, std::memory_order_acq_rel); }

// Marks the store's own use of its maps while it lives (lock held).
struct Internal {
    // A counter rather than a flag because uses nest: LookUp holds one while GetClassMap opens its
    // own, and the end of the inner one must not switch the counting back on.
    Internal() { ++gInternal; }
    ~Internal() { --gInternal; }
    Internal(const Internal&) = delete;
    Internal& operator=(const Internal&) = delete;
};

// The texts a thread has looked up, valid for one revision of the store.
struct LookedUp {
    static constexpr std::size_t kMaxTexts = 4096; // bounds what a thread keeps
    // Differs from the counter's start at 0, so a thread's first call misses and goes to the
    // store.
    std::uint64_t revision = ~std::uint64_t{0};
    std::unordered_map<std::string, NWString> texts;
};

// The zero bytes keep the parts apart, so that "ab" with "c" and "a" with "bc" give different
// keys. German (2) with P, C and K gives 2, P, zero, C, zero, K: six bytes, the three lengths plus
// 3. The language must be 0 to 9 to fit one digit, which GetText checks first.
std::string LookUpKey(const NWStringID& id, int language)
{
    const std::string& project = id.GetClassID().GetProjectName();
    const std::string& cls = id.GetClassID().GetClassName();
    const std::string& key = id.GetKey();
    std::string text;
    text.reserve(project.size() + cls.size() + key.size() + 3);
    text += static_cast<char>('0' + language);
    text += project;
    text += '\0';
    text += cls;
    text += '\0';
    text += key;
    return text;
}

NWString LookUp(const NWStringID& id, NWTranslator::LANG language)
{
    std::lock_guard lock(NWTranslator::Mutex());
    NWString result;
    {
        Internal internal;
        // The index operator adds an empty text for an unknown key, so a class map can grow by
        // being read. HasRegisteredTexts therefore tests the texts and not the size of the map.
        result = NWTranslator::GetTranslator()->GetClassMap(&id.GetClassID(), language)[id.GetKey()];
    }
    // A text without a French translation, say "Open", comes back as "#Open#". The recursion is
    // one step deep, since the English call does not enter this branch.
    if (language != NWTranslator::ENGLISH && result.IsEmpty())
        result.SetText(std::string("#") + LookUp(id, NWTranslator::ENGLISH).GetUTF8() + "#");
    if (std::string(result.GetUTF8()) == NWString::kNoMessage)
        result.SetText("MSG_ID#" + id.ToString());
    return result;
}
} // namespace

std::unique_ptr<NWTranslator> NWTranslator::mInstance;
std::atomic<NWTranslator::LANG> NWTranslator::mCurrentLanguage{NWTranslator::ENGLISH};
std::atomic<unsigned> NWTranslator::mGeneration{0};
// Indexed by LANG, so the order must match the enum. The ids also become part of the translation
// files' names.
const char* const NWTranslator::mLanguageID[kLanguageCount] = {"en", "fr", "de", "it", "es",
                                                                "pt", "zh", "ko", "el", "jp"};

// Recursive because the functions call each other with it held: GetText, LookUp, GetClassMap and
// Load each lock it again on the same thread.
std::recursive_mutex& NWTranslator::Mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

NWTranslator::NWTranslator()
{
    static const char* const labels[kLanguageCount] = {
        "English (US)", "Français", "Deutsch", "Italiano", "Español",
        "Português", "中國", "Korean", "ελληνικά", "日本語"};
    for (int i = 0; i < kLanguageCount; ++i)
        mLabels[i].SetText(labels[i]);
}

NWTranslator::~NWTranslator() = default;

NWTranslator* NWTranslator::GetTranslator()
{
    std::lock_guard lock(Mutex());
    if (!mInstance)
        mInstance.reset(new NWTranslator());
    return mInstance.get();
}

// Destroys the maps, so references obtained from GetProjectMap or GetClassMap dangle afterwards.
// The next GetTranslator call builds an empty store, whose projects are loaded anew on first use.
void NWTranslator::Erase()
{
    std::lock_guard lock(Mutex());
    mInstance.reset();
    mGeneration.fetch_add(1, std::memory_order_acq_rel);
    Changed();
}

std::shared_ptr<NWTranslationFiles> NWTranslator::SetTranslationFiles(std::shared_ptr<NWTranslationFiles> files)
{
    std::lock_guard lock(Mutex());
    // After the swap the parameter holds the previous object. Null uninstalls; projects already
    // marked as loaded stay so and are not read again on account of the new reader.
    std::swap(TranslationFiles(), files);
    Changed();
    return files;
}

NWTranslatorClassMap& NWTranslator::GetProjectMap(const std::string& project, LANG language)
{
    std::lock_guard lock(Mutex());
    // The count rises at the hand-out, not at the write. A caller must finish its changes before
    // it releases the lock, or other threads may go on answering with an older text.
    if (gInternal == 0)
        Changed();
    return mProjects[language][project];
}

NWTranslatorTextMap& NWTranslator::GetClassMap(const NWClassID* classId, LANG language)
{
    std::lock_guard lock(Mutex());
    if (gInternal == 0)
        Changed();
    Internal internal;
    NWTranslatorClassMap& project = GetProjectMap(classId->GetProjectName(), language);
    // The project reference survives Load, because std::map does not move its elements when others
    // are added.
    if (!project.mLoaded)
        Load(classId->GetProjectName(), language);
    return project.mClasses[classId->GetClassName()];
}

void NWTranslator::Load(const std::string& project, LANG language)
{
    std::lock_guard lock(Mutex());
    NWTranslator* store = GetTranslator();
    Changed();
    store->GetProjectMap(project, ENGLISH);
    NWTranslatorClassMap& target = store->GetProjectMap(project, language);
    if (language != ENGLISH && TranslationFiles())
        TranslationFiles()->Load(project, language);
    // Set after the reading. Until then a GetClassMap call for the same project and language would
    // start Load again, so a reader has to use GetProjectMap.
    target.mLoaded = true;
    Changed();
}

void NWTranslator::Save(const std::string& project, LANG language)
{
    std::lock_guard lock(Mutex());
    NWTranslator* store = GetTranslator();
    store->GetProjectMap(project, ENGLISH);
    store->GetProjectMap(project, language);
    if (language != ENGLISH && TranslationFiles())
        TranslationFiles()->Save(project, language);
}

void NWTranslator::SetText(const NWStringID& id, const char* text, LANG language)
{
    std::lock_guard lock(Mutex());
    NWTranslator* store = GetTranslator();
    Changed();
    NWTranslatorClassMap& project = store->GetProjectMap(id.GetClassID().GetProjectName(), language);
    project.mClasses[id.GetClassID().GetClassName()][id.GetKey()].SetText(text);
}

NWString NWTranslator::GetText(const NWStringID& id, LANG language)
{
    if (!ValidLanguage(language))
        return LookUp(id, language);
    thread_local LookedUp known;
    std::string key = LookUpKey(id, language);
    if (known.revision == gRevision.load(std::memory_order_acquire)) {
        const auto it = known.texts.find(key);
        if (it != known.texts.end())
            return it->second;
    }
    std::lock_guard lock(Mutex());
    NWString result = LookUp(id, language);
    // Read under the lock and after the look-up (which may load the
    // language): the texts cannot change between the two.
    const std::uint64_t revision = gRevision.load(std::memory_order_acquire);
    // An outdated or full cache is dropped whole. Load counts twice, so a look-up that starts at
    // revision 5 and loads one language is stored under 7, not 5, and stays valid for the next
    // call.
    if (known.revision != revision || known.texts.size() >= LookedUp::kMaxTexts) {
        known.texts.clear();
        known.revision = revision;
    }
    known.texts.insert_or_assign(std::move(key), result);
    return result;
}

NWString NWTranslator::GetText(const NWStringIdVar& id, LANG language)
{
    // The cached text is the one before replacement; the variables are filled in anew on each
    // call.
    return id.ReplaceVariables(GetText(id.GetID(), language));
}

NWString NWTranslator::GetTranslatedText(const NWStringID& id) { return GetText(id, mCurrentLanguage.load()); }

NWString NWTranslator::GetTranslatedText(const NWStringIdVar& id) { return GetText(id, mCurrentLanguage.load()); }

bool NWTranslator::IsEmpty(const NWClassID* classId)
{
    std::lock_guard lock(Mutex());
    Internal internal;
    return GetTranslator()->GetClassMap(classId, ENGLISH).empty();
}

bool NWTranslator::HasRegisteredTexts(const NWClassID* classId)
{
    std::lock_guard lock(Mutex());
    Internal internal;
    for (const auto& [key, text] : GetTranslator()->GetClassMap(classId, ENGLISH))
        if (!text.IsEmpty())
            return true;
    return false;
}

// Needs no new revision: the language is part of the cache key, so texts of the former language
// are not found for the new one.
void NWTranslator::SetDefaultLanguage(LANG language) { mCurrentLanguage = language; }

NWTranslator::LANG NWTranslator::GetCurrentLanguage() { return mCurrentLanguage.load(); }

const char* NWTranslator::GetLanguageID(LANG language)
{
    return ValidLanguage(language) ? mLanguageID[language] : "";
}

NWString NWTranslator::GetLanguageLabel(LANG language)
{
    std::lock_guard lock(Mutex());
    NWTranslator* store = GetTranslator();
    auto it = store->mLabels.find(language);
    return it == store->mLabels.end() ? NWString() : it->second;
}

} // namespace NUtils
