#pragma once
// In-memory first-in first-out byte queue shared by a transport and a protocol
// layer, with the primitives of the little-endian binary object form.
//
// Observers are woken on the writing thread when the trigger character (not
// preceded by the escape character) or a block of data arrives. The stream's
// own operations take no lock: holders on different threads guard groups of
// operations with the stream's semaphore (Acquire/Release).

#include "nutils/param/NObservable.h"
#include "nutils/thread/NSemaphore.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <deque>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace NUtils {

class NIoStream_Language : public NWLanguageDefinition {
public:
    NIoStream_Language() : NWLanguageDefinition("NUtils", "NIoStream") { LoadText(); }
    void DefineText() override;
};

class NIoStream : public NObservable, public NSemaphore, private NWLanguage {
public:
    NIoStream();
    // Copies the held bytes only: own lock, no observers, triggers off.
    NIoStream(const NIoStream& other);
    NIoStream& operator=(const NIoStream&) = delete;
    ~NIoStream() override;

    void Write(char c);
    // Each byte with the character rule; then one data notification when
    // triggering on data.
    void Write(const char* data, unsigned long length);
    void Write(const std::string& text);
    void WriteShort(short value);

    // Front byte, removed or left; throws IO_STREAM_EMPTY on an empty stream.
    char Read(bool remove);
    // Moves up to length bytes; returns how many. Never throws.
    unsigned Read(char* buffer, unsigned length);
    std::string ReadString(unsigned count);
    void ToStringStream(std::istringstream* out);

    bool IsEmpty() const { return mBytes.empty(); }
    unsigned long GetSize() const { return mBytes.size(); }
    bool IsFull() const { return false; }
    void Clear() { mBytes.clear(); }

    void TriggerOnChar(char c);
    void DisableTriggeringOnChar();
    bool IsTriggeringOnChar() const { return mTriggerOnChar; }
    void TriggerOnData() { mTriggerOnData = true; }
    void DisableTriggeringOnData() { mTriggerOnData = false; }
    bool IsTriggeringOnData() const { return mTriggerOnData; }
    void EscapeChar(char c);
    void DisableEscapeChar() { mEscapeInUse = false; }
    bool HasEscapeChar() const { return mEscapeInUse; }
    char GetLastChar() const { return mLastChar; }

    // Binary object form, little-endian.
    void WriteBinaryBool(bool value);
    void WriteBinaryChar(char value);
    void WriteBinaryInt(int32_t value);
    void WriteBinaryLong(int64_t value);
    void WriteBinaryDouble(double value);
    void WriteBinaryString(const std::string& text);
    void WriteBinaryData(unsigned long length, const char* data);
    // Moves all (or at most count) bytes of another stream to the back of this one.
    void WriteBinaryStream(NIoStream* source);
    void WriteBinaryStream(NIoStream* source, unsigned count);

    // 0x00 false, 0xFF true, anything else throws IO_STREAM_OUT_OF_RANGE.
    bool ReadBinaryBool();
    char ReadBinaryChar();
    int32_t ReadBinaryInt();
    int64_t ReadBinaryLong();
    double ReadBinaryDouble();
    // Bytes up to the first 0x00, which is consumed.
    std::string ReadBinaryString();
    // Reads the length, then takes up to that many bytes into data; returns the length.
    uint64_t ReadBinaryData(std::vector<char>& data);

private:
    uint64_t ReadLittleEndian(int bytes);
    void WriteLittleEndian(uint64_t value, int bytes);
    void Notify();

    std::deque<char> mBytes;
    char mTriggerChar = 0;
    bool mTriggerOnChar = false;
    bool mTriggerOnData = false;
    char mEscapeChar = 0;
    bool mEscapeInUse = false;
    char mLastChar = 0;
};

class NInputStream : public NIoStream {
public:
    NInputStream() = default;
    NInputStream(const NInputStream&) = default;
    // Reads the standard stream to its end and keeps every byte.
    explicit NInputStream(std::istream* in);

    // A line up to and including the terminator; CR and LF are dropped. While
    // the stream is empty it sleeps 100 ms at a time, giving up with what it
    // has once the time-out (ms) is used.
    std::string ReadLine(unsigned timeoutMs, char terminator);
};

class NOutputStream : public NIoStream {
public:
    NOutputStream() = default;
    NOutputStream(const NOutputStream&) = default;
};

// Objects with a binary object form.
class NSerializable {
public:
    virtual ~NSerializable() = default;
    virtual void WriteObject(std::shared_ptr<NOutputStream> out) = 0;
    virtual void ReadObject(std::shared_ptr<NInputStream> in) = 0;
};

} // namespace NUtils
