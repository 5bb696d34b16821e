#include "dcs/lensdb/NDcsDBRecord.h"

#include <fstream>
#include <utility>

NDcsDBRecord::NDcsDBRecord(std::string mfr, std::string model, std::string eyeSize, std::string packetPath)
    : mMfr(std::move(mfr)), mModel(std::move(model)), mEyeSize(std::move(eyeSize)), mPacketPath(std::move(packetPath))
{
}

std::string NDcsDBRecord::Upper(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

bool NDcsDBRecord::IsEmpty() const
{
    return mMfr.empty() || mModel.empty() || mEyeSize.empty();
}

bool NDcsDBRecord::operator==(const NDcsDBRecord& other) const
{
    return SameName(mMfr, other.mMfr) && SameName(mModel, other.mModel) && SameName(mEyeSize, other.mEyeSize);
}

bool NDcsDBRecord::operator()(const NDcsDBRecord& a, const NDcsDBRecord& b) const
{
    if (a.mMfr < b.mMfr) {
        return true;
    }
    if (!SameName(a.mMfr, b.mMfr)) {
        return false;
    }
    if (a.mModel < b.mModel) {
        return true;
    }
    if (!SameName(a.mModel, b.mModel)) {
        return false;
    }
    return a.mEyeSize < b.mEyeSize;
}

NDcsPacket NDcsDBRecord::LoadPacket() const
{
    std::string text;
    std::ifstream file(mPacketPath, std::ios::binary);
    std::string line;
    while (file && std::getline(file, line)) {
        text += line;
        text += "\r\n";
    }
    return NDcsPacket(text);
}
