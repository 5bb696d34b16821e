#pragma once
// The program's copy of one named variable in a drive's memory: 16-bit
// integer, 32-bit integer or fixed-point. A variable reads the drive with
// retries, writes it, tells its observers when a read or a drive message
// brings a new value, and describes itself in its errors (VAR_NAME, VAR_TYPE,
// VAR_VALUE besides the board's variables).
//
// The held value is the last one read, set or reported; it is kept atomically
// so that threads reading it never see a torn value. Observers are told on the
// thread that read the value or received the drive message.
//
// Each held value carries the order in which it was learnt
// (NTechnosoftValueOrder): a value read or written never gives way to one
// read before it, and a drive message never replaces a value read since the
// message may have been sent. Such a message may be older than that value or
// newer, so the variable reads the drive again and tells its observers what
// the drive holds now.

#include "drive/access/NTechnosoftAxisTmlLib.h"
#include "nutils/param/NObservable.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class NTechnosoftVariable_Language : public NUtils::NWLanguageDefinition {
public:
    NTechnosoftVariable_Language() : NWLanguageDefinition("NTechnosoft", "NTechnosoftVariable") { LoadText(); }
    void DefineText() override;
};

class NTechnosoftVariable : public NUtils::NObservable, private NUtils::NWLanguage, private NTechnosoftAxisTmlLib {
public:
    enum VAR_TYPE { VAR_INT = 0, VAR_LONG = 1, VAR_FIXED = 2 };

    // Address 0xFFFF for variables no drive message reaches.
    static constexpr uint16_t kNoAddress = 0xFFFF;
    // A log level above the log's default minimum: lines at it are dropped
    // unless the minimum is raised.
    static constexpr int kTraceLevel = NLog::LEVEL_DBG + 1;

    NTechnosoftVariable(NTechnosoftBoardSettings* settings, const std::string& name, uint16_t address, VAR_TYPE type);
    ~NTechnosoftVariable() override = default;

    // Reads the drive (up to 10 tries, 10 ms apart); with notify, tells the
    // observers when the value changed. UNABLE_TO_READ_VARIABLE.
    virtual void Read(bool notify, bool log) = 0;
    // Writes the held value to the drive once. UNABLE_TO_WRITE_VARIABLE.
    virtual void Write() = 0;
    virtual std::string GetValueToString() const = 0;
    // The drive reported a new value by itself.
    virtual void SetFromEvent(long value) = 0;
    NUtils::NWStringVar GetErrorStringVar() const override;

    const std::string& GetName() const { return mName; }
    uint16_t GetAddress() const { return mAddress; }
    VAR_TYPE GetType() const { return mType; }
    std::string GetTypeToString() const { return TypeToString(mType); }
    static std::string TypeToString(VAR_TYPE type);

    // The level of the lines that log each drive message of this variable
    // (level 6 unless set: a status the drive reports many times a second
    // logs its messages at kTraceLevel, so that they do not crowd the rest
    // of the machine's logs out of their files).
    int GetEventLogLevel() const { return mEventLogLevel; }
    void SetEventLogLevel(int level) { mEventLogLevel = level; }

    using NTechnosoftAxisTmlLib::GetAxisLogSource;
    using NTechnosoftAxisTmlLib::GetBoardSettings;

protected:
    using NTechnosoftAxisTmlLib::SelectAxis;

    // The read loop shared by the three kinds: returns the order stamp of
    // the answer, or throws after the tenth failure.
    template <typename Try>
    uint64_t ReadWithRetries(const char* function, Try tryRead) const;
    [[noreturn]] void ThrowWriteError(const std::string& logLine) const;
    void Tell();

    // Runs store (which changes the held value) when the stamp is not older
    // than the held value's, and keeps the stamp; returns whether it ran.
    template <typename Store>
    bool Learn(uint64_t stamp, Store store)
    {
        std::lock_guard<std::mutex> lock(mOrderLock);
        if (stamp < mLearnt)
            return false;
        store();
        mLearnt = stamp;
        return true;
    }
    // Holds a drive message's value through store unless a value was read
    // or written since the message may have been sent; logs the message.
    // Returns false when it was not held: the caller reads the drive again.
    template <typename Store>
    bool LearnFromEvent(const char* valueText, Store store);

private:
    std::string mName;
    uint16_t mAddress;
    VAR_TYPE mType;
    int mEventLogLevel = NLog::LEVEL_SWD2;
    std::mutex mOrderLock;
    uint64_t mLearnt = 0; // the held value's order stamp
};

class NTechnosoftIntVariable : public NTechnosoftVariable {
public:
    NTechnosoftIntVariable(NTechnosoftBoardSettings* settings, const std::string& name, uint16_t address);

    void Read(bool notify, bool log) override;
    void Write() override;
    std::string GetValueToString() const override;
    void SetFromEvent(long value) override;

    // Reads the drive (telling the observers of a change) and gives the
    // value read (the held value may meanwhile give way to a newer one).
    int16_t Get();
    void Set(int16_t value);
    int16_t GetValue() const { return mValue.load(); }
    void SetBit(unsigned char bit, bool on);
    bool GetBit(unsigned char bit) const;

protected:
    std::atomic<int16_t> mValue{0};

private:
    int16_t ReadFromDrive(bool notify, bool log);
};

class NTechnosoftLongVariable : public NTechnosoftVariable {
public:
    NTechnosoftLongVariable(NTechnosoftBoardSettings* settings, const std::string& name, uint16_t address);

    void Read(bool notify, bool log) override;
    // Writes the low 32 bits of the held value.
    void Write() override;
    std::string GetValueToString() const override;
    // Stores the value and tells the observers; the drive already holds it.
    void SetFromEvent(long value) override;

    long Get();
    void Set(long value);
    long GetValue() const { return mValue.load(); }
    void SetBit(unsigned char bit, bool on);
    bool GetBit(unsigned char bit) const;

private:
    std::atomic<long> mValue{0};
};

class NTechnosoftFixedVariable : public NTechnosoftVariable {
public:
    NTechnosoftFixedVariable(NTechnosoftBoardSettings* settings, const std::string& name, uint16_t address);

    void Read(bool notify, bool log) override;
    void Write() override;
    std::string GetValueToString() const override;
    // Logged only: no drive reports fixed-point variables.
    void SetFromEvent(long value) override;

    double Get();
    void Set(double value);
    double GetValue() const { return mValue.load(); }

private:
    std::atomic<double> mValue{0.0};
};
