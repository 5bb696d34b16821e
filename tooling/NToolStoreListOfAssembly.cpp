/*
 * Reads the assembly files of a folder into an owning list, searches that list, and deletes an
 * assembly together with its file. Load() sends each path through ImportFileIfMatch(), which logs
 * it and either imports it or passes it over. Read and added assemblies alike get the libraries
 * and the catalogue folder that the list was built with.
 */
#include "tooling/NToolStoreListOfAssembly.h"

#include "nutils/file/NFolder.h"
#include "nutils/text/NWException.h"

#include <cstdio>
#include <iostream>

NToolStoreListOfAssembly::NToolStoreListOfAssembly(NLogSource* logSource, const std::string& folder,
                                                   NProcessDataLibrary* processLibrary,
                                                   NMaterialLibrary* materialLibrary,
                                                   const std::string& catalogueFolder)
    : mFolder(folder),
      mCatalogueFolder(catalogueFolder),
      mLogSource(logSource),
      mProcessLibrary(processLibrary),
      mMaterialLibrary(materialLibrary)
{
}

// The copy mark is searched in the whole path, the ending only in the name after the last slash.
// "12.xml" passes; "12.xml.bak" fails since its ".xml" ends at 6 of 10 characters;
// "12.counters.xml" ends correctly but is excluded by name.
bool NToolStoreListOfAssembly::Qualifies(const std::string& path, std::string* reason)
{
    const bool copy = path.find("- Copy") != std::string::npos;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t at = name.find(".xml");
    const bool valid = at != std::string::npos && at + 4 == name.size() &&
                       name.find(".counters.xml") == std::string::npos;
    // Written on success too, as an empty string, so text from an earlier path does not linger.
    if (reason)
        *reason = !valid && copy ? "not valid and or copy" : copy ? "copy" : !valid ? "not valid" : "";
    return valid && !copy;
}

// Appends to what the list already holds, so reading the folder afresh needs DeleteAll() first.
void NToolStoreListOfAssembly::Load()
{
    std::cout << "Loading tools from " << mFolder << std::endl;
    const std::vector<std::string> files = NFolder(mFolder).GetFileList(false);
    std::cout << "NToolStoreListOfAssembly found " << files.size() << " files" << std::endl;
    for (const std::string& path : files)
        ImportFileIfMatch(path);
}

void NToolStoreListOfAssembly::ImportFileIfMatch(const std::string& path)
{
    std::string reason;
    if (Qualifies(path, &reason)) {
        NLog::Log(mLogSource, NLog::LOG_TOOLS, 4, "Loading file <%s>", path.c_str());
        ImportFile(path);
    } else {
        NLog::Log(mLogSource, NLog::LOG_TOOLS, 2, "Ignoring file <%s> because %s", path.c_str(), reason.c_str());
    }
}

void NToolStoreListOfAssembly::ImportFile(const std::string& path)
{
    // The path is not tested here; a direct caller has to apply Qualifies() itself.
    mAssemblies.push_back(std::make_unique<NToolAssembly>(path, mProcessLibrary, mMaterialLibrary, mCatalogueFolder));
    mAssemblies.back()->Load();
}

void NToolStoreListOfAssembly::Save()
{
    for (auto& assembly : mAssemblies)
        assembly->Save();
}

NToolAssembly* NToolStoreListOfAssembly::Get(const std::string& uid) const
{
    for (const auto& assembly : mAssemblies)
        if (assembly->EqualTo(uid))
            return assembly.get();
    // An unknown UID throws, so the result is never null, whereas GetToolAtLocation() returns
    // nullptr when nothing matches.
    throw NUtils::NWException("Tool not found.");
}

// Several assemblies may share this id, so all matches are returned in list order, or an empty
// vector.
std::vector<NToolAssembly*> NToolStoreListOfAssembly::GetAssemblyID(const std::string& id) const
{
    std::vector<NToolAssembly*> result;
    for (const auto& assembly : mAssemblies)
        if (assembly->GetAssemblyID() == id)
            result.push_back(assembly.get());
    return result;
}

void NToolStoreListOfAssembly::Add(const NToolAssembly& assembly)
{
    // Builds a new assembly from the given one; the caller keeps its own, and GetLastAssembly()
    // then reaches the new one.
    mAssemblies.push_back(std::make_unique<NToolAssembly>(assembly, mProcessLibrary, mMaterialLibrary,
                                                          NFolder::AddSlash(mFolder), mCatalogueFolder));
}

NToolAssembly* NToolStoreListOfAssembly::GetToolAtLocation(const NToolStoreLocation* location) const
{
    for (const auto& assembly : mAssemblies)
        if (assembly->GetLocation() == location)
            return assembly.get();
    return nullptr;
}

void NToolStoreListOfAssembly::DeleteAssembly(NToolAssembly* assembly)
{
    for (auto it = mAssemblies.begin(); it != mAssemblies.end(); ++it)
        if (it->get() == assembly) {
            // The name is copied first, because erase() destroys the assembly that supplies it.
            // The return then matters, as the iterator is no longer valid. A pointer that is not
            // in the list changes nothing.
            const std::string file = assembly->GetFileName();
            mAssemblies.erase(it);
            std::remove(file.c_str());
            return;
        }
}
