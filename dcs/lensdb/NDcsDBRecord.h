#pragma once
// The key of a stored lens-database packet: manufacturer, model and eye size,
// with the path of the file that holds the packet.

#include "dcs/protocol/NDcsPacket.h"

#include <string>

class NDcsDBRecord {
public:
    NDcsDBRecord() = default;
    NDcsDBRecord(std::string mfr, std::string model, std::string eyeSize, std::string packetPath);
    virtual ~NDcsDBRecord() = default;
    NDcsDBRecord(const NDcsDBRecord&) = default;
    NDcsDBRecord& operator=(const NDcsDBRecord&) = default;

    const std::string& GetMfr() const { return mMfr; }
    void SetMfr(const std::string& text) { mMfr = text; }
    const std::string& GetModel() const { return mModel; }
    void SetModel(const std::string& text) { mModel = text; }
    const std::string& GetEyeSize() const { return mEyeSize; }
    void SetEyeSize(const std::string& text) { mEyeSize = text; }
    const std::string& GetPacketPath() const { return mPacketPath; }
    void SetPacketPath(const std::string& text) { mPacketPath = text; }

    // Manufacturer, model or eye size missing (the path does not count).
    bool IsEmpty() const;
    // The three names equal ignoring (ASCII) case; the path is not compared.
    bool operator==(const NDcsDBRecord& other) const;
    // Sort order: manufacturer, then model, then eye size, each as a byte
    // string, a level counting only when the levels above are equal ignoring case.
    bool operator()(const NDcsDBRecord& a, const NDcsDBRecord& b) const;

    // The stored packet: every line of the file followed by CR LF, decoded.
    // A file that cannot be opened gives the packet of an empty text.
    NDcsPacket LoadPacket() const;

    // ASCII upper case, character by character.
    static std::string Upper(const std::string& text);
    static bool SameName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

    std::string mMfr;
    std::string mModel;
    std::string mEyeSize;
    std::string mPacketPath;
};
