#include "dcs/lensdb/NDcsDBTree.h"

#include "dcs/lensdb/NDcsDBRecord.h"
#include "dcs/lensdb/NDcsDBFolder.h"
#include "dcs/protocol/NDcsPacket.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> RegularFiles(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code fileEc;
        if (entry.is_regular_file(fileEc) && !fileEc) {
            files.push_back(entry.path().string());
        }
    }
    return files;
}

std::string ValueOfLine(std::string line)
{
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    const auto pos = line.find('=');
    return pos == std::string::npos ? std::string() : line.substr(pos + 1);
}

std::string FolderOf(const std::string& path)
{
    const auto pos = path.find_last_of('/');
    return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

std::string FileNameOf(const std::string& path)
{
    const auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

template <typename Node>
void AddListItems(NUtils::NListParam& list, bool addBlank, const std::string& filter,
                  const std::vector<std::unique_ptr<Node>>& nodes)
{
    list.ClearItems();
    if (addBlank) {
        list.AddItem(std::make_unique<NUtils::NListItem>("", "", -1, false, nullptr));
    }
    const std::string upper = NDcsDBRecord::Upper(filter);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Node* node = nodes[i].get();
        if (upper.empty() || upper == "*" || NDcsDBRecord::Upper(node->GetName()).find(upper) != std::string::npos) {
            list.AddItem(std::make_unique<NUtils::NListItem>(node->GetName(), "", static_cast<int>(i), true, node));
        }
    }
}

// The pair (i, j) of the first two equal names where one of them is the index.
template <typename Node>
bool FindDuplicate(const std::vector<std::unique_ptr<Node>>& nodes, int index, std::size_t& other)
{
    if (index < 0 || static_cast<std::size_t>(index) >= nodes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            if (i == j || (static_cast<int>(i) != index && static_cast<int>(j) != index)) {
                continue;
            }
            if (NDcsDBRecord::SameName(nodes[i]->GetName(), nodes[j]->GetName())) {
                other = static_cast<int>(i) == index ? j : i;
                return true;
            }
        }
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- eye size

NDcsDBEyeSize::NDcsDBEyeSize(NDcsDBModel* model, std::string name, std::string packetPath)
    : mName(std::move(name)), mPacketPath(std::move(packetPath)), mModel(model)
{
}

bool NDcsDBEyeSize::operator==(const NDcsDBEyeSize& other) const
{
    return NDcsDBRecord::SameName(mName, other.mName);
}

bool NDcsDBEyeSize::operator==(const std::string& name) const
{
    const NDcsDBEyeSize other(mModel, name, "");
    return *this == other;
}

bool NDcsDBEyeSize::ExportFile(const std::string& folder) const
{
    std::string content;
    {
        std::ifstream in(mPacketPath, std::ios::binary);
        if (in) {
            content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    const std::string path = NFolder::RemoveSlash(folder) + "/" + FileNameOf(mPacketPath);
    std::error_code ec;
    // A link in the target folder could lead anywhere: not written through.
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out << content;
    out.close();
    return static_cast<bool>(out);
}

// ---------------------------------------------------------------- model

NDcsDBModel::NDcsDBModel(NDcsDBMfr* mfr, std::string name) : mName(std::move(name)), mMfr(mfr) {}

NDcsDBFolder* NDcsDBModel::Database() const
{
    return mMfr ? mMfr->GetDatabase() : nullptr;
}

std::unique_lock<std::recursive_mutex> NDcsDBModel::LockTree() const
{
    NDcsDBFolder* database = Database();
    return database ? database->LockTree() : std::unique_lock<std::recursive_mutex>();
}

bool NDcsDBModel::operator==(const NDcsDBModel& other) const
{
    return NDcsDBRecord::SameName(mName, other.mName);
}

bool NDcsDBModel::operator==(const std::string& name) const
{
    const NDcsDBModel other(mMfr, name);
    return *this == other;
}

bool NDcsDBModel::IsSameEye(const NDcsDBEyeSize* node, const std::string& name)
{
    return node && NDcsDBRecord::SameName(node->GetName(), name);
}

std::size_t NDcsDBModel::GetNumberOfEyeSizes() const
{
    auto lock = LockTree();
    return mEyeSizes.size();
}

NDcsDBEyeSize* NDcsDBModel::GetEyeSizeAt(std::size_t index) const
{
    auto lock = LockTree();
    return index < mEyeSizes.size() ? mEyeSizes[index].get() : nullptr;
}

int NDcsDBModel::IndexOf(const NDcsDBEyeSize* node) const
{
    auto lock = LockTree();
    for (std::size_t i = 0; i < mEyeSizes.size(); ++i) {
        if (mEyeSizes[i].get() == node) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

NDcsDBEyeSize* NDcsDBModel::GetEyeSize(const std::string& name, bool create, const std::string& packetPath)
{
    auto lock = LockTree();
    for (const auto& eye : mEyeSizes) {
        if (IsSameEye(eye.get(), name)) {
            return eye.get();
        }
    }
    if (!create) {
        return nullptr;
    }
    mEyeSizes.push_back(std::make_unique<NDcsDBEyeSize>(this, name, packetPath));
    return mEyeSizes.back().get();
}

void NDcsDBModel::CreateEyeSizes()
{
    auto lock = LockTree();
    if (!mMfr) {
        return;
    }
    for (const auto& path : RegularFiles(mMfr->GetPath())) {
        if (path.find(mName) == std::string::npos) {
            continue;
        }
        std::ifstream file(path, std::ios::binary);
        std::string line;
        std::string eye;
        std::string frame;
        bool haveEye = false;
        bool haveFrame = false;
        while ((!haveEye || !haveFrame) && std::getline(file, line)) {
            if (!haveEye && line.find("EYESIZ=") != std::string::npos) {
                eye = ValueOfLine(line);
                haveEye = true;
            } else if (!haveFrame && line.find("FRAM=") != std::string::npos) {
                frame = ValueOfLine(line);
                haveFrame = true;
            }
        }
        if (haveEye && frame == mName) {
            GetEyeSize(eye, true, path);
        }
    }
}

void NDcsDBModel::Retire(std::size_t index)
{
    mRetired.push_back(std::move(mEyeSizes[index]));
    mEyeSizes.erase(mEyeSizes.begin() + static_cast<std::ptrdiff_t>(index));
}

void NDcsDBModel::ClearEyeSizes(bool keepLast)
{
    auto lock = LockTree();
    const std::size_t keep = keepLast && !mEyeSizes.empty() ? 1 : 0;
    while (mEyeSizes.size() > keep) {
        Retire(0);
    }
}

void NDcsDBModel::FillEyeSizeList(NUtils::NListParam& list, bool keepLast, bool addBlank, const std::string& filter)
{
    auto lock = LockTree();
    list.ClearItems();
    ClearEyeSizes(keepLast);
    CreateEyeSizes();
    AddListItems(list, addBlank, filter, mEyeSizes);
}

bool NDcsDBModel::RenameEyeSize(NDcsDBEyeSize* node, const std::string& newName)
{
    auto lock = LockTree();
    NDcsDBFolder* database = Database();
    if (!node || !database || !mMfr) {
        return false;
    }
    const int index = IndexOf(node);
    if (!NDcsDBFolder::IsSafeName(newName)) {
        return false;
    }
    const std::string oldPath = node->GetPacketPath();
    NDcsPacket packet;
    packet.ReadPacket(oldPath);
    if (NDcsRecord* record = packet.findRecord("EYESIZ")) {
        record->mLine = "EYESIZ=" + newName;
    }
    // The eye-size field of a file named by the naming rule; elsewhere every occurrence.
    std::string fileName = FileNameOf(oldPath);
    const std::string oldField = " " + node->GetName() + " Eye" + database->GetExtension();
    if (fileName.size() >= oldField.size() &&
        fileName.compare(fileName.size() - oldField.size(), oldField.size(), oldField) == 0) {
        fileName = fileName.substr(0, fileName.size() - oldField.size()) + " " + newName + " Eye" +
                   database->GetExtension();
    } else {
        NDcsDBFolder::ReplaceStringInPlace(fileName, node->GetName(), newName);
    }
    const std::string newPath = FolderOf(oldPath) + "/" + fileName;
    if (!NDcsDBFolder::IsSafeName(fileName) || !database->WriteLinesSafely(packet, newPath)) {
        return false;
    }
    if (newPath != oldPath) {
        database->RemoveFile(oldPath);
    }
    node->SetPacketPath(newPath);
    node->SetName(newName);
    MergeDuplicates(index);
    return true;
}

bool NDcsDBModel::RenameEyeSize(const std::string& oldName, const std::string& newName)
{
    auto lock = LockTree();
    NDcsDBEyeSize* node = GetEyeSize(oldName, false, "");
    return node ? RenameEyeSize(node, newName) : false;
}

void NDcsDBModel::MergeDuplicates(int index)
{
    auto lock = LockTree();
    std::size_t other = 0;
    if (FindDuplicate(mEyeSizes, index, other)) {
        Retire(other);
    }
}

void NDcsDBModel::DeleteAll()
{
    auto lock = LockTree();
    if (mEyeSizes.empty()) {
        CreateEyeSizes();
    }
    NDcsDBFolder* database = Database();
    while (!mEyeSizes.empty()) {
        if (database) {
            database->RemoveFile(mEyeSizes.front()->GetPacketPath());
            database->RemoveFolderIfEmpty(mEyeSizes.front()->GetPacketPath());
        }
        Retire(0);
    }
}

void NDcsDBModel::DeleteEyeSize(NDcsDBEyeSize* node)
{
    auto lock = LockTree();
    const int index = IndexOf(node);
    if (index < 0) {
        return;
    }
    if (NDcsDBFolder* database = Database()) {
        database->RemoveFile(node->GetPacketPath());
        database->RemoveFolderIfEmpty(node->GetPacketPath());
    }
    Retire(static_cast<std::size_t>(index));
}

void NDcsDBModel::DeleteEyeSize(const std::string& name)
{
    auto lock = LockTree();
    DeleteEyeSize(GetEyeSize(name, false, ""));
}

void NDcsDBModel::ExportFiles(const std::string& target) const
{
    auto lock = LockTree();
    for (const auto& eye : mEyeSizes) {
        eye->ExportFile(target);
    }
}

// ---------------------------------------------------------------- manufacturer

NDcsDBMfr::NDcsDBMfr(std::string name, const std::string& folderPath, NDcsDBFolder* database)
    : NFolder(folderPath.empty() ? NFolder() : NFolder(folderPath)),
      mName(std::move(name)),
      mFolderPathText(NFolder::RemoveSlash(NFolder::ConvertSlashesIfNeeded(folderPath))),
      mDatabase(database)
{
}

std::unique_lock<std::recursive_mutex> NDcsDBMfr::LockTree() const
{
    return mDatabase ? mDatabase->LockTree() : std::unique_lock<std::recursive_mutex>();
}

bool NDcsDBMfr::operator==(const NDcsDBMfr& other) const
{
    return NDcsDBRecord::SameName(mName, other.mName);
}

bool NDcsDBMfr::operator==(const std::string& name) const
{
    return NDcsDBRecord::SameName(mName, name);
}

bool NDcsDBMfr::IsSameModel(const NDcsDBModel* node, const std::string& name)
{
    return node && NDcsDBRecord::SameName(node->GetName(), name);
}

std::size_t NDcsDBMfr::GetNumberOfModels() const
{
    auto lock = LockTree();
    return mModels.size();
}

NDcsDBModel* NDcsDBMfr::GetModelAt(std::size_t index) const
{
    auto lock = LockTree();
    return index < mModels.size() ? mModels[index].get() : nullptr;
}

int NDcsDBMfr::IndexOf(const NDcsDBModel* node) const
{
    auto lock = LockTree();
    for (std::size_t i = 0; i < mModels.size(); ++i) {
        if (mModels[i].get() == node) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

NDcsDBModel* NDcsDBMfr::GetModel(const std::string& name, bool create)
{
    auto lock = LockTree();
    for (const auto& model : mModels) {
        if (IsSameModel(model.get(), name)) {
            return model.get();
        }
    }
    if (!create) {
        return nullptr;
    }
    mModels.push_back(std::make_unique<NDcsDBModel>(this, name));
    return mModels.back().get();
}

void NDcsDBMfr::CreateModels()
{
    auto lock = LockTree();
    for (const auto& path : RegularFiles(mFolderPathText)) {
        std::ifstream file(path, std::ios::binary);
        std::string line;
        std::string name;
        while (std::getline(file, line)) {
            if (line.find("FRAM=") != std::string::npos) {
                name = ValueOfLine(line);
                break;
            }
        }
        GetModel(name, true);
    }
}

void NDcsDBMfr::Retire(std::size_t index)
{
    mRetired.push_back(std::move(mModels[index]));
    mModels.erase(mModels.begin() + static_cast<std::ptrdiff_t>(index));
}

void NDcsDBMfr::ClearModels(bool keepLast)
{
    auto lock = LockTree();
    const std::size_t keep = keepLast && !mModels.empty() ? 1 : 0;
    while (mModels.size() > keep) {
        Retire(0);
    }
}

void NDcsDBMfr::FillModelList(NUtils::NListParam& list, bool keepLast, bool addBlank, const std::string& filter)
{
    auto lock = LockTree();
    list.ClearItems();
    ClearModels(keepLast);
    CreateModels();
    AddListItems(list, addBlank, filter, mModels);
}

bool NDcsDBMfr::RenameModel(NDcsDBModel* node, const std::string& newName)
{
    auto lock = LockTree();
    if (!node || !mDatabase || !NDcsDBFolder::IsSafeName(newName)) {
        return false;
    }
    const int index = IndexOf(node);
    const std::string oldName = node->GetName();
    const std::string oldField = mName + " " + oldName + " ";
    for (const auto& eye : node->mEyeSizes) {
        const std::string oldPath = eye->GetPacketPath();
        NDcsPacket packet;
        packet.ReadPacket(oldPath);
        if (NDcsRecord* record = packet.findRecord("FRAM")) {
            record->mLine = "FRAM=" + newName;
        }
        // The model field of a file named by the naming rule; elsewhere every occurrence.
        std::string fileName = FileNameOf(oldPath);
        if (NDcsDBRecord::Upper(fileName).compare(0, oldField.size(), NDcsDBRecord::Upper(oldField)) == 0) {
            fileName = fileName.substr(0, mName.size() + 1) + newName + fileName.substr(oldField.size() - 1);
        } else {
            NDcsDBFolder::ReplaceStringInPlace(fileName, oldName, newName);
        }
        const std::string newPath = FolderOf(oldPath) + "/" + fileName;
        if (!NDcsDBFolder::IsSafeName(fileName) || !mDatabase->WriteLinesSafely(packet, newPath)) {
            return false;
        }
        if (newPath != oldPath) {
            mDatabase->RemoveFile(oldPath);
        }
        eye->SetPacketPath(newPath);
    }
    node->SetName(newName);
    MergeDuplicates(index);
    return true;
}

bool NDcsDBMfr::RenameModel(const std::string& oldName, const std::string& newName)
{
    auto lock = LockTree();
    NDcsDBModel* node = GetModel(oldName, false);
    return node ? RenameModel(node, newName) : false;
}

void NDcsDBMfr::MergeDuplicates(int index)
{
    auto lock = LockTree();
    std::size_t other = 0;
    if (!FindDuplicate(mModels, index, other)) {
        return;
    }
    NDcsDBModel* survivor = mModels[static_cast<std::size_t>(index)].get();
    NDcsDBModel* duplicate = mModels[other].get();
    while (!duplicate->mEyeSizes.empty()) {
        NDcsDBEyeSize* from = duplicate->mEyeSizes.front().get();
        NDcsDBEyeSize* entry = survivor->GetEyeSize(from->GetName(), true, "");
        entry->SetPacketPath(from->GetPacketPath());
        survivor->MergeDuplicates(survivor->IndexOf(entry));
        duplicate->Retire(0);
    }
    Retire(other);
}

void NDcsDBMfr::DeleteAll()
{
    auto lock = LockTree();
    while (!mModels.empty()) {
        mModels.front()->DeleteAll();
        Retire(0);
    }
}

void NDcsDBMfr::DeleteModel(NDcsDBModel* node)
{
    auto lock = LockTree();
    const int index = IndexOf(node);
    if (index < 0) {
        return;
    }
    node->DeleteAll();
    Retire(static_cast<std::size_t>(index));
}

void NDcsDBMfr::ExportFiles(const std::string& target)
{
    auto lock = LockTree();
    for (const auto& model : mModels) {
        model->CreateEyeSizes();
        model->ExportFiles(target);
    }
}
