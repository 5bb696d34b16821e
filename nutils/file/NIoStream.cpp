/*
 * Keeps a queue of bytes in a deque: writes add at the back, reads take from the front. Block,
 * text and binary writes pass byte by byte through Write(char), so the trigger and escape rule
 * sees them in order, and observers run inside the writing call. The binary readers mirror the
 * writers and must be called in the same order, since no type marks are stored. Nothing here
 * acquires the semaphore, so callers sharing a stream between threads must do so around each group
 * of calls.
 */
#include "nutils/file/NIoStream.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace NUtils {

// These keys are the ones thrown when a read finds no byte and when a bool byte is neither 0x00
// nor 0xFF.
void NIoStream_Language::DefineText()
{
    SetText("IO_STREAM_EMPTY", "Try to read into an empty IO stream.");
    SetText("IO_STREAM_OUT_OF_RANGE", "Try to read outside the IO stream range.");
}

NIoStream::NIoStream() : NSemaphore("IoStream", 1, 1), NWLanguage(NIoStream_Language().GetClassID()) {}

NIoStream::NIoStream(const NIoStream& other)
    : NObservable(), NSemaphore("IoStream", 1, 1), NWLanguage(other), mBytes(other.mBytes)
{
}

NIoStream::~NIoStream()
{
    mBytes.clear();
    mTriggerOnChar = false;
}

void NIoStream::Notify()
{
    SetChanged(true, nullptr);
    NotifyObservers(this, this);
}

void NIoStream::Write(char c)
{
    // The byte is queued before observers run, so they can read it at once. mLastChar changes only
    // afterwards, so the escape test sees the preceding byte: with trigger ';' and escape '\',
    // "a;" notifies and "\;" does not.
    mBytes.push_back(c);
    if (mTriggerOnChar && c == mTriggerChar && (!mEscapeInUse || mLastChar != mEscapeChar))
        Notify();
    mLastChar = c;
}

void NIoStream::Write(const char* data, unsigned long length)
{
    for (unsigned long i = 0; i < length; ++i)
        Write(data[i]);
    // Comes after the loop so that observers find the whole block. A block of length 0 also
    // notifies.
    if (mTriggerOnData)
        Notify();
}

void NIoStream::Write(const std::string& text)
{
    // Applies only the character trigger; the data trigger belongs to the pointer and length
    // overload.
    for (char c : text)
        Write(c);
}

void NIoStream::WriteShort(short value) { WriteLittleEndian(static_cast<uint16_t>(value), 2); }

char NIoStream::Read(bool remove)
{
    if (mBytes.empty())
        throw NWUtilsException(this, "IO_STREAM_EMPTY");
    char c = mBytes.front();
    if (remove)
        mBytes.pop_front();
    return c;
}

unsigned NIoStream::Read(char* buffer, unsigned length)
{
    unsigned n = 0;
    while (n < length && !mBytes.empty()) {
        buffer[n++] = mBytes.front();
        mBytes.pop_front();
    }
    return n;
}

std::string NIoStream::ReadString(unsigned count)
{
    std::string out;
    while (out.size() < count && !mBytes.empty()) {
        out.push_back(mBytes.front());
        mBytes.pop_front();
    }
    return out;
}

void NIoStream::ToStringStream(std::istringstream* out)
{
    // Empties the queue into the target. Its state flags are cleared as well, because a string
    // stream that was read to its end would otherwise refuse further reads.
    std::string all(mBytes.begin(), mBytes.end());
    mBytes.clear();
    out->clear();
    out->str(all);
}

void NIoStream::TriggerOnChar(char c)
{
    mTriggerChar = c;
    mTriggerOnChar = true;
}

void NIoStream::DisableTriggeringOnChar()
{
    mTriggerOnChar = false;
    mTriggerChar = 0;
}

void NIoStream::EscapeChar(char c)
{
    mEscapeChar = c;
    mEscapeInUse = true;
}

void NIoStream::WriteLittleEndian(uint64_t value, int bytes)
{
    // Lowest byte first: 0x0102 in two bytes is queued as 02 01.
    for (int i = 0; i < bytes; ++i)
        Write(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t NIoStream::ReadLittleEndian(int bytes)
{
    uint64_t value = 0;
    // The cast to unsigned char prevents sign extension: a byte 0x80 would otherwise set all
    // higher bits. Bytes 78 56 34 12 give 0x12345678. If the queue runs dry midway, Read throws
    // and the bytes already taken are gone.
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(Read(true))) << (8 * i);
    return value;
}

void NIoStream::WriteBinaryBool(bool value) { Write(static_cast<char>(value ? 0xFF : 0x00)); }
void NIoStream::WriteBinaryChar(char value) { Write(value); }
void NIoStream::WriteBinaryInt(int32_t value) { WriteLittleEndian(static_cast<uint32_t>(value), 4); }
void NIoStream::WriteBinaryLong(int64_t value) { WriteLittleEndian(static_cast<uint64_t>(value), 8); }

void NIoStream::WriteBinaryDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittleEndian(bits, 8);
}

void NIoStream::WriteBinaryString(const std::string& text)
{
    for (char c : text) {
        if (c == '\0')
            break; // the terminator ends the text on reading
        Write(c);
    }
    Write('\0');
}

void NIoStream::WriteBinaryData(unsigned long length, const char* data)
{
    WriteBinaryLong(static_cast<int64_t>(length));
    for (unsigned long i = 0; i < length; ++i)
        Write(data[i]);
}

void NIoStream::WriteBinaryStream(NIoStream* source)
{
    // A stream moved into itself would put each byte back as it takes it and never become empty.
    if (!source || source == this)
        return;
    while (!source->mBytes.empty()) {
        char c = source->mBytes.front();
        source->mBytes.pop_front();
        Write(c);
    }
}

void NIoStream::WriteBinaryStream(NIoStream* source, unsigned count)
{
    if (!source || source == this)
        return;
    for (unsigned i = 0; i < count && !source->mBytes.empty(); ++i) {
        char c = source->mBytes.front();
        source->mBytes.pop_front();
        Write(c);
    }
}

bool NIoStream::ReadBinaryBool()
{
    unsigned char b = static_cast<unsigned char>(Read(true));
    if (b == 0x00)
        return false;
    if (b == 0xFF)
        return true;
    throw NWUtilsException(this, "IO_STREAM_OUT_OF_RANGE");
}

char NIoStream::ReadBinaryChar() { return Read(true); }
int32_t NIoStream::ReadBinaryInt() { return static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian(4))); }
int64_t NIoStream::ReadBinaryLong() { return static_cast<int64_t>(ReadLittleEndian(8)); }

double NIoStream::ReadBinaryDouble()
{
    uint64_t bits = ReadLittleEndian(8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string NIoStream::ReadBinaryString()
{
    std::string out;
    // Throws IO_STREAM_EMPTY when the queue ends before a terminator, having consumed the text so
    // far.
    for (char c = Read(true); c != '\0'; c = Read(true))
        out.push_back(c);
    return out;
}

uint64_t NIoStream::ReadBinaryData(std::vector<char>& data)
{
    uint64_t length = static_cast<uint64_t>(ReadBinaryLong());
    data.clear();
    // Stops at the end of the queue, so data may be shorter than the returned length; callers
    // compare the two to detect a cut block.
    while (data.size() < length && !mBytes.empty()) {
        data.push_back(mBytes.front());
        mBytes.pop_front();
    }
    return length;
}

NInputStream::NInputStream(std::istream* in)
{
    if (!in)
        return;
    char c;
    while (in->get(c))
        Write(c);
}

std::string NInputStream::ReadLine(unsigned timeoutMs, char terminator)
{
    std::string line;
    // Counts the waiting of the whole call and is not reset when bytes arrive. With a time-out of
    // 250 an empty stream is slept on three times, 300 ms in all; with 0 the call returns as soon
    // as the queue is empty.
    unsigned elapsed = 0;
    for (;;) {
        if (IsEmpty()) {
            if (elapsed >= timeoutMs)
                return line;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            elapsed += 100;
            continue;
        }
        char c = Read(true);
        // A CR or LF terminator ends the line without being part of it, while another one is kept:
        // "ab;" read up to ';' returns "ab;".
        if (c != '\r' && c != '\n')
            line.push_back(c);
        if (c == terminator)
            return line;
    }
}

} // namespace NUtils
