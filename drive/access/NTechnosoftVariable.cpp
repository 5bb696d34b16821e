/*
 * Moves values between drive variables and their held copies, for 16-bit, 32-bit and fixed-point
 * types. A read or write selects the axis, calls the library and, once the drive has answered,
 * passes the value to Learn with a fresh stamp. A 16-bit or 32-bit drive message goes through
 * Learn too, under the stamp of its poll, and is replaced by a new read when Learn turns it down.
 * Observers are told after that, by reads that changed the value and by messages; failed reads and
 * writes are logged and thrown as exceptions with the texts defined here.
 */
#include "drive/access/NTechnosoftVariable.h"

#include "drive/access/NTechnosoftClock.h"
#include "drive/access/NTechnosoftValueOrder.h"
#include "drive/lib/TmlLib.h"

#include <cmath>
#include <cstdio>
#include <string>

// The VAR_ placeholders must match the keys set in GetErrorStringVar, so a rename has to be made
// in both places.
void NTechnosoftVariable_Language::DefineText()
{
    SetText("UNABLE_TO_READ_VARIABLE", "Axis %AXIS_NAME%: Unable to read variable %VAR_NAME% of type %VAR_TYPE%.");
    SetText("UNABLE_TO_WRITE_VARIABLE",
            "Axis %AXIS_NAME%: Unable to write variable %VAR_NAME% of type %VAR_TYPE% with value %VAR_VALUE%.");
}

namespace {
// Ten tries have nine pauses between them, so a read that keeps failing asks for 90 ms of sleep,
// besides the time of the calls, before it throws.
constexpr int kReadTries = 10;
constexpr unsigned long kRetryPauseMs = 10;

// Call it directly after the failed write, as it fetches the library's last error text. The line
// is cut at 255 characters.
std::string IntWriteError(const std::string& name, int16_t value)
{
    char line[256];
    std::snprintf(line, sizeof(line), "TS_SetIntVariable for %s = %d with error: %s", name.c_str(), value,
                  TS_GetLastErrorText());
    return line;
}

// Keeps the low 32 bits, going through unsigned types: 4294967295 becomes -1, and -1 stays -1.
int32_t LowWord(long value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(value))); }

std::string LongWriteError(const std::string& name, int32_t value)
{
    char line[256];
    std::snprintf(line, sizeof(line), "TS_SetLongVariable for %s = %d with error: %s", name.c_str(), value,
                  TS_GetLastErrorText());
    return line;
}

// The value is written with six decimals, so 0.0000001 shows as 0.000000. Built as a string, the
// line has no length limit.
std::string FixedWriteError(const std::string& name, double value)
{
    return "TS_SetFixedVariable for " + name + " = " + std::to_string(value) + " with error: " + TS_GetLastErrorText();
}
} // namespace

NTechnosoftVariable::NTechnosoftVariable(NTechnosoftBoardSettings* settings, const std::string& name,
                                         uint16_t address, VAR_TYPE type)
    : NWLanguage(NTechnosoftVariable_Language().GetClassID()),
      NTechnosoftAxisTmlLib(settings, static_cast<const NUtils::NWLanguage*>(this)),
      mName(name),
      mAddress(address),
      mType(type)
{
}

std::string NTechnosoftVariable::TypeToString(VAR_TYPE type)
{
    // There is no default case, so compilers that check switches over an enum can point out a type
    // added later; a value outside the enum falls through to the last return.
    switch (type) {
    case VAR_INT:
        return "INT";
    case VAR_LONG:
        return "LONG";
    case VAR_FIXED:
        return "FIXED";
    }
    return "UNKNOWN";
}

// VAR_VALUE is the value held when this is called. Set stores the requested value before it asks
// the drive, so a failed Set reports that value unless another thread has replaced it meanwhile.
NUtils::NWStringVar NTechnosoftVariable::GetErrorStringVar() const
{
    NUtils::NWStringVar vars = NTechnosoftAxisTmlLib::GetErrorStringVar();
    vars.Set("VAR_NAME", mName);
    vars.Set("VAR_TYPE", GetTypeToString());
    vars.Set("VAR_VALUE", GetValueToString());
    return vars;
}

// Calls tryRead until it succeeds and returns the stamp of that success; after the last failure it
// logs and throws. The callers' tryRead fills a local variable, so failed tries leave the held
// value as it was.
template <typename Try>
uint64_t NTechnosoftVariable::ReadWithRetries(const char* function, Try tryRead) const
{
    SelectAxis();
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        if (tryRead()) {
            // Taken before the logging, so that the stamp marks the drive's answer and not the end
            // of the log call.
            const uint64_t stamp = NTechnosoftValueOrder::Next();
            if (attempt > 0)
                NLog::Log(GetAxisLogSource(), NLog::LOG_AUTOMATION, NLog::LEVEL_ERR,
                          "%s failed %d times before success", function, attempt);
            return stamp;
        }
        // No pause after the last try, since nothing follows it but the error.
        if (attempt + 1 < kReadTries)
            NTechnosoftClock::Sleep(kRetryPauseMs);
    }
    const std::string error = TS_GetLastErrorText();
    NLog::Log(GetAxisLogSource(), NLog::LOG_AUTOMATION, NLog::LEVEL_ERR, "%s for %s with error: %s", function,
              mName.c_str(), error.c_str());
    throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "UNABLE_TO_READ_VARIABLE",
                              GetErrorStringVar());
}

// Never returns normally. The callers build logLine before the call, so the library's error text
// is already fetched when logging starts.
void NTechnosoftVariable::ThrowWriteError(const std::string& logLine) const
{
    NLog::Log(GetAxisLogSource(), NLog::LOG_AUTOMATION, NLog::LEVEL_ERR, "%s", logLine.c_str());
    throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "UNABLE_TO_WRITE_VARIABLE",
                              GetErrorStringVar());
}

// Callers reach this after Learn has returned, never from within a store function. Keep that
// order, or an observer asking for the value could still get the previous one.
void NTechnosoftVariable::Tell()
{
    SetChanged(true, nullptr);
    NotifyObservers(this, nullptr);
}

// Returns false when the message may be older than the held value; the caller must then read the
// drive. Example: a poll begins at stamp 40, a read is stamped 43, and the next poll tells a
// message. That message carries 40, which is below 43, so the variable is read again.
template <typename Store>
bool NTechnosoftVariable::LearnFromEvent(const char* valueText, Store store)
{
    if (Learn(NTechnosoftValueOrder::OfMessage(), store)) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_AUTOMATION, mEventLogLevel,
                  "Event received for variable %s with value %s", mName.c_str(), valueText);
        return true;
    }
    NLog::Log(GetAxisLogSource(), NLog::LOG_AUTOMATION, mEventLogLevel,
              "Event received for variable %s with value %s, maybe older than the value read: read again",
              mName.c_str(), valueText);
    return false;
}

// ---------------------------------------------------------------------------
// 16-bit

NTechnosoftIntVariable::NTechnosoftIntVariable(NTechnosoftBoardSettings* settings, const std::string& name,
                                               uint16_t address)
    : NTechnosoftVariable(settings, name, address, VAR_INT)
{
}

void NTechnosoftIntVariable::Read(bool notify, bool log) { ReadFromDrive(notify, log); }

// Returns what the drive answered to this call, whatever other threads do to the held copy in the
// meantime.
int16_t NTechnosoftIntVariable::ReadFromDrive(bool notify, bool log)
{
    int16_t value = 0;
    const uint64_t stamp =
        ReadWithRetries("TS_GetIntVariable", [&] { return TS_GetIntVariable(GetName().c_str(), value); });
    // A negative value is widened with its sign for the hexadecimal part: -2 is logged as -2
    // (fffffffe).
    if (log)
        NLog::Log(GetAxisLogSource(), NLog::LOG_AUTOMATION, NLog::LEVEL_DBG, "Read int variable %s = %d (%x)",
                  GetName().c_str(), value, static_cast<unsigned>(value));
    bool changed = false;
    // The exchange stores the new value and yields the old one in a single step. If the function
    // is not run, changed stays false and no observer is told.
    Learn(stamp, [&] { changed = value != mValue.exchange(value); });
    if (notify && changed)
        Tell();
    return value;
}

void NTechnosoftIntVariable::Write()
{
    SelectAxis();
    // Loaded once, so that the drive, the held copy and the error line all get the same number
    // even if another thread changes the held value during the call.
    const int16_t value = mValue.load();
    if (TS_SetIntVariable(GetName().c_str(), value)) {
        Learn(NTechnosoftValueOrder::Next(), [&] { mValue.store(value); });
        return;
    }
    ThrowWriteError(IntWriteError(GetName(), value));
}

std::string NTechnosoftIntVariable::GetValueToString() const
{
    char text[32];
    // At least four digits, padded with zeros: 7 gives 0007 and -7 gives -0007.
    std::snprintf(text, sizeof(text), "%.4d", static_cast<int>(mValue.load()));
    return text;
}

void NTechnosoftIntVariable::SetFromEvent(long value)
{
    // The low 16 bits are kept and then stored as signed: 65534 is logged as 0xFFFE and held as
    // -2.
    const auto received = static_cast<uint16_t>(value & 0xFFFF);
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04X", static_cast<unsigned>(received));
    if (!LearnFromEvent(text, [&] { mValue.store(static_cast<int16_t>(received)); })) {
        try {
            // Read without notifying, because the Tell below does it once for both paths. Unlike a
            // read, a message is told even if the value is the same as before.
            ReadFromDrive(false, false);
        } catch (const NUtils::NWException&) {
            return; // logged by the read; the value read before stays
        }
    }
    Tell();
}

int16_t NTechnosoftIntVariable::Get() { return ReadFromDrive(true, false); }

// The drive gets the value asked for, not the held one: the update thread's
// read of the same variable may replace the held value with the drive's old
// one at any moment, and writing that back would undo the command.
void NTechnosoftIntVariable::Set(int16_t value)
{
    mValue.store(value);
    SelectAxis();
    if (TS_SetIntVariable(GetName().c_str(), value)) {
        // Stored again, because a read on another thread may have replaced the held value while
        // the drive was being written.
        Learn(NTechnosoftValueOrder::Next(), [&] { mValue.store(value); });
        return;
    }
    ThrowWriteError(IntWriteError(GetName(), value));
}

// Works on the unsigned pattern, so the sign bit is a bit like the others: bit 15 set in 0 gives
// 0x8000, held as -32768. A bit above 15 is ignored.
void NTechnosoftIntVariable::SetBit(unsigned char bit, bool on)
{
    if (bit > 15)
        return;
    const auto mask = static_cast<uint16_t>(1u << bit);
    uint16_t value = static_cast<uint16_t>(mValue.load());
    value = on ? static_cast<uint16_t>(value | mask) : static_cast<uint16_t>(value & ~mask);
    mValue.store(static_cast<int16_t>(value));
}

// A bit above 15 reads as false, and the range test comes first so that the shift stays within the
// word.
bool NTechnosoftIntVariable::GetBit(unsigned char bit) const
{
    return bit <= 15 && ((static_cast<uint16_t>(mValue.load()) >> bit) & 1u);
}

// ---------------------------------------------------------------------------
// 32-bit

NTechnosoftLongVariable::NTechnosoftLongVariable(NTechnosoftBoardSettings* settings, const std::string& name,
                                                 uint16_t address)
    : NTechnosoftVariable(settings, name, address, VAR_LONG)
{
}

void NTechnosoftLongVariable::Read(bool notify, bool)
{
    int32_t value = 0;
    const uint64_t stamp =
        ReadWithRetries("TS_GetLongVariable", [&] { return TS_GetLongVariable(GetName().c_str(), value); });
    bool changed = false;
    // Compared at the full width of long: a held 4294967295 and an answer of -1 count as a change,
    // although their low 32 bits agree.
    Learn(stamp, [&] { changed = static_cast<long>(value) != mValue.exchange(value); });
    if (notify && changed)
        Tell();
}

void NTechnosoftLongVariable::Write()
{
    SelectAxis();
    // The drive gets the low 32 bits, while the held copy keeps its full width.
    const long held = mValue.load();
    const int32_t value = LowWord(held);
    if (TS_SetLongVariable(GetName().c_str(), value)) {
        Learn(NTechnosoftValueOrder::Next(), [&] { mValue.store(held); });
        return;
    }
    ThrowWriteError(LongWriteError(GetName(), value));
}

std::string NTechnosoftLongVariable::GetValueToString() const
{
    char text[40];
    std::snprintf(text, sizeof(text), "%.4ld", mValue.load());
    return text;
}

void NTechnosoftLongVariable::SetFromEvent(long value)
{
    char text[48];
    // The log shows the low 32 bits in both forms, so -1 gives 0xFFFFFFFF (-1); the value is
    // stored uncut.
    std::snprintf(text, sizeof(text), "0x%08X (%d)", static_cast<unsigned>(value), static_cast<int>(value));
    // The drive sent the value it holds: keep it and tell the observers; a
    // write back would only repeat it to the drive.
    if (!LearnFromEvent(text, [&] { mValue.store(value); })) {
        try {
            Read(false, false);
        } catch (const NUtils::NWException&) {
            return; // logged by the read; the value read before stays
        }
    }
    Tell();
}

// Returns the held value after the read, so a value stored by another thread in between is what
// the caller gets. The 16-bit Get returns the drive's own answer instead.
long NTechnosoftLongVariable::Get()
{
    Read(true, false);
    return mValue.load();
}

// As for the 16-bit variable: the value asked for goes to the drive.
void NTechnosoftLongVariable::Set(long value)
{
    mValue.store(value);
    SelectAxis();
    const int32_t low = LowWord(value);
    if (TS_SetLongVariable(GetName().c_str(), low)) {
        Learn(NTechnosoftValueOrder::Next(), [&] { mValue.store(value); });
        return;
    }
    ThrowWriteError(LongWriteError(GetName(), low));
}

// Covers the whole held value and relies on a 64-bit long. Bits 32 to 63 stay in the held copy, as
// Write sends the low 32.
void NTechnosoftLongVariable::SetBit(unsigned char bit, bool on)
{
    if (bit > 63)
        return;
    const unsigned long mask = 1ul << bit;
    unsigned long value = static_cast<unsigned long>(mValue.load());
    value = on ? (value | mask) : (value & ~mask);
    mValue.store(static_cast<long>(value));
}

bool NTechnosoftLongVariable::GetBit(unsigned char bit) const
{
    return bit <= 63 && ((static_cast<unsigned long>(mValue.load()) >> bit) & 1ul);
}

// ---------------------------------------------------------------------------
// Fixed-point

NTechnosoftFixedVariable::NTechnosoftFixedVariable(NTechnosoftBoardSettings* settings, const std::string& name,
                                                   uint16_t address)
    : NTechnosoftVariable(settings, name, address, VAR_FIXED)
{
}

void NTechnosoftFixedVariable::Read(bool notify, bool)
{
    double value = 0.0;
    const uint64_t stamp =
        ReadWithRetries("TS_GetFixedVariable", [&] { return TS_GetFixedVariable(GetName().c_str(), value); });
    // A NaN never equals anything, so it counts as a change.
    bool changed = false;
    Learn(stamp, [&] { changed = !(value == mValue.exchange(value)); });
    if (notify && changed)
        Tell();
}

void NTechnosoftFixedVariable::Write()
{
    SelectAxis();
    // One load serves the drive, the held copy and the error line, as in the 16-bit Write.
    const double value = mValue.load();
    if (TS_SetFixedVariable(GetName().c_str(), value)) {
        Learn(NTechnosoftValueOrder::Next(), [&] { mValue.store(value); });
        return;
    }
    ThrowWriteError(FixedWriteError(GetName(), value));
}

std::string NTechnosoftFixedVariable::GetValueToString() const
{
    char text[64];
    // Four decimals, so 0.00004 shows as 0.0000 in error texts; a very large number is cut at 63
    // characters.
    std::snprintf(text, sizeof(text), "%0.4f", mValue.load());
    return text;
}

void NTechnosoftFixedVariable::SetFromEvent(long value)
{
    NLog::Log(GetAxisLogSource(), NLog::LOG_AUTOMATION, GetEventLogLevel(),
              "Event received for variable %s with value %f (NOT IMPLEMENTED!!!)", GetName().c_str(),
              static_cast<double>(value));
}

// As with the 32-bit Get, the result is the held value after the read. A failed read throws, so an
// old value is not returned in its place.
double NTechnosoftFixedVariable::Get()
{
    Read(true, false);
    return mValue.load();
}

// As for the 16-bit variable: the value asked for goes to the drive.
void NTechnosoftFixedVariable::Set(double value)
{
    // Held before the write so that the exception's VAR_VALUE shows the value asked for; it stays
    // held if the write fails.
    mValue.store(value);
    SelectAxis();
    if (TS_SetFixedVariable(GetName().c_str(), value)) {
        Learn(NTechnosoftValueOrder::Next(), [&] { mValue.store(value); });
        return;
    }
    ThrowWriteError(FixedWriteError(GetName(), value));
}
