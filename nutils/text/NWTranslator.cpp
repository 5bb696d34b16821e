#include "nutils/text/NWTranslator.h"

namespace NUtils {

namespace {
std::shared_ptr<NWTranslationFiles>& TranslationFiles()
{
    static std::shared_ptr<NWTranslationFiles> files;
    return files;
}

bool ValidLanguage(int language) { return language >= 0 && language < NWTranslator::kLanguageCount; }
} // namespace

std::unique_ptr<NWTranslator> NWTranslator::mInstance;
std::atomic<NWTranslator::LANG> NWTranslator::mCurrentLanguage{NWTranslator::ENGLISH};
std::atomic<unsigned> NWTranslator::mGeneration{0};
const char* const NWTranslator::mLanguageID[kLanguageCount] = {"en", "fr", "de", "it", "es",
                                                                "pt", "zh", "ko", "el", "jp"};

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

void NWTranslator::Erase()
{
    std::lock_guard lock(Mutex());
    mInstance.reset();
    mGeneration.fetch_add(1, std::memory_order_acq_rel);
}

std::shared_ptr<NWTranslationFiles> NWTranslator::SetTranslationFiles(std::shared_ptr<NWTranslationFiles> files)
{
    std::lock_guard lock(Mutex());
    std::swap(TranslationFiles(), files);
    return files;
}

NWTranslatorClassMap& NWTranslator::GetProjectMap(const std::string& project, LANG language)
{
    std::lock_guard lock(Mutex());
    return mProjects[language][project];
}

NWTranslatorTextMap& NWTranslator::GetClassMap(const NWClassID* classId, LANG language)
{
    std::lock_guard lock(Mutex());
    NWTranslatorClassMap& project = GetProjectMap(classId->GetProjectName(), language);
    if (!project.mLoaded)
        Load(classId->GetProjectName(), language);
    return project.mClasses[classId->GetClassName()];
}

void NWTranslator::Load(const std::string& project, LANG language)
{
    std::lock_guard lock(Mutex());
    NWTranslator* store = GetTranslator();
    store->GetProjectMap(project, ENGLISH);
    NWTranslatorClassMap& target = store->GetProjectMap(project, language);
    if (language != ENGLISH && TranslationFiles())
        TranslationFiles()->Load(project, language);
    target.mLoaded = true;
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
    NWTranslatorClassMap& project = store->GetProjectMap(id.GetClassID().GetProjectName(), language);
    project.mClasses[id.GetClassID().GetClassName()][id.GetKey()].SetText(text);
}

NWString NWTranslator::GetText(const NWStringID& id, LANG language)
{
    std::lock_guard lock(Mutex());
    NWTranslatorTextMap& texts = GetTranslator()->GetClassMap(&id.GetClassID(), language);
    NWString result = texts[id.GetKey()];
    if (language != ENGLISH && result.IsEmpty())
        result.SetText(std::string("#") + GetText(id, ENGLISH).GetUTF8() + "#");
    if (std::string(result.GetUTF8()) == NWString::kNoMessage)
        result.SetText("MSG_ID#" + id.ToString());
    return result;
}

NWString NWTranslator::GetText(const NWStringIdVar& id, LANG language)
{
    return id.ReplaceVariables(GetText(id.GetID(), language));
}

NWString NWTranslator::GetTranslatedText(const NWStringID& id) { return GetText(id, mCurrentLanguage.load()); }

NWString NWTranslator::GetTranslatedText(const NWStringIdVar& id) { return GetText(id, mCurrentLanguage.load()); }

bool NWTranslator::IsEmpty(const NWClassID* classId)
{
    std::lock_guard lock(Mutex());
    return GetTranslator()->GetClassMap(classId, ENGLISH).empty();
}

bool NWTranslator::HasRegisteredTexts(const NWClassID* classId)
{
    std::lock_guard lock(Mutex());
    for (const auto& [key, text] : GetTranslator()->GetClassMap(classId, ENGLISH))
        if (!text.IsEmpty())
            return true;
    return false;
}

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
