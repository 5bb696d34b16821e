#pragma once
// Bridges between part parameters and values of the data tree shared with
// the I/O daemon. A bridge is a data value bound to one parameter: when the
// parameter changes to something the value does not hold, the value takes it
// and is published on the MQTT link's next pass; a message from the broker
// is stored in the value and then written into the parameter, whose
// observers run on the link's delivery thread. Equal values cause nothing,
// so a change that came from the broker does not echo back.
//
// Texts from the broker are checked where they enter: numbers must read as
// finite numbers (integers within 32 bits), anything else keeps the value,
// except on a safety input: there a reading that cannot be read ("PRESSED",
// "nan", the empty text a stopping daemon leaves) counts as the unsafe case
// (SetFailSafe), as a broken wire would. While the daemon cannot be heard a
// part holds its safety inputs at the unsafe case (Hold) and shows the
// daemon's last readings again once it can (Release).

#include "data/DataValue.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NObservable.h"
#include "nutils/param/NStringParam.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace NIoDataDetail {

// Reading rules of the four kinds; false leaves the value alone.
bool Parse(const std::string& text, bool& value);
bool Parse(const std::string& text, double& value);
bool Parse(const std::string& text, int32_t& value);
bool Parse(const std::string& text, std::string& value);

inline bool Differs(bool a, bool b) { return a != b; }
inline bool Differs(int32_t a, int32_t b) { return a != b; }
inline bool Differs(const std::string& a, const std::string& b) { return a != b; }
// Not equal, or either is not a number.
inline bool Differs(double a, double b) { return !(a == b); }

inline bool Read(const NUtils::NBoolParam& p) { return p.GetValue(); }
inline double Read(const NUtils::NDoubleParam& p) { return p.GetValue(); }
inline int32_t Read(const NUtils::NIntParam& p) { return p.GetValue(); }
inline std::string Read(const NUtils::NStringParam& p) { return p.GetValue(); }

inline void Write(NUtils::NBoolParam& p, bool v) { p.SetValue(v, false, nullptr, true, true); }
inline void Write(NUtils::NDoubleParam& p, double v) { p.SetValue(v, false, nullptr, true, true); }
inline void Write(NUtils::NIntParam& p, int32_t v) { p.SetValue(v, false, nullptr, true); }
inline void Write(NUtils::NStringParam& p, const std::string& v) { p.SetValue(v); }

// Reports a safety reading that could not be read and what it was taken for.
void ReportUnreadable(const std::string& name, const std::string& text, const std::string& taken);

} // namespace NIoDataDetail

template <typename Value, typename Param, typename T>
class NIoDataBridge : public Value, public NUtils::NObserver {
public:
    // Starts with the parameter's value (the kind's zero without one) and
    // observes the parameter.
    NIoDataBridge(const std::string& name, Param* param)
        : Value(name, param ? NIoDataDetail::Read(*param) : T{}), mParam(param)
    {
        if (mParam)
            mParam->AddObserver(this);
    }
    NIoDataBridge(const NIoDataBridge&) = delete;
    NIoDataBridge& operator=(const NIoDataBridge&) = delete;
    ~NIoDataBridge() override
    {
        if (mParam)
            mParam->RemoveObserver(this);
    }

    // A safety input: a reading that cannot be read stands for this value.
    void SetFailSafe(T unsafe)
    {
        std::lock_guard<std::mutex> lock(DataValue::gDataLock);
        mFailSafe = unsafe;
        mHasFailSafe = true;
    }

    bool DeserializeFromRemote(const std::string& text) override { return ReceiveFromRemote(text, DataReceipt{}); }

    bool ReceiveFromRemote(const std::string& text, const DataReceipt& receipt) override
    {
        T shown{};
        const bool taken = StoreFromRemote(text, &shown);
        // Also with a text that did not parse: the parameter takes the value kept.
        if (mParam)
            NIoDataDetail::Write(*mParam, shown);
        if (taken && mOnArrival)
            mOnArrival(receipt);
        return taken;
    }

    // Runs after each message taken, changed or not (after the parameter's
    // observers when it changed), with how it arrived; set before the link
    // starts.
    void SetOnArrival(std::function<void(const DataReceipt&)> onArrival) { mOnArrival = std::move(onArrival); }

    // Reads a text from the broker into the value without telling the
    // parameter; `shown` gets what the parameter is to show (the held value
    // while held). False when the text was left.
    bool StoreFromRemote(const std::string& text, T* shown = nullptr)
    {
        bool read = false;
        bool failedSafe = false;
        {
            std::lock_guard<std::mutex> lock(DataValue::gDataLock);
            T value{};
            read = NIoDataDetail::Parse(text, value);
            if (!read && mHasFailSafe) {
                value = mFailSafe;
                failedSafe = true;
            }
            if (read || failedSafe) {
                this->mValue = value;
                this->mHasChangedRemotely = true;
            }
            if (shown)
                *shown = mHeld ? mHeldValue : this->mValue;
            // The parameter takes it: it has been read.
            if (mParam)
                this->mHasChangedRemotely = false;
        }
        if (failedSafe)
            NIoDataDetail::ReportUnreadable(this->GetName(), text, DataValueDetail::ToText(mFailSafe));
        return read || failedSafe;
    }

    // The parameter shows `value` whatever arrives, until Release. What
    // arrives meanwhile is kept (and nothing is published): Release shows
    // the last reading again.
    // `write` false: the held state only; the caller shows the parameter.
    void Hold(T value, bool write = true)
    {
        {
            std::lock_guard<std::mutex> lock(DataValue::gDataLock);
            mHeld = true;
            mHeldValue = value;
        }
        if (mParam && write)
            NIoDataDetail::Write(*mParam, value);
    }
    void Release(bool write = true)
    {
        T last{};
        {
            std::lock_guard<std::mutex> lock(DataValue::gDataLock);
            if (!mHeld)
                return;
            mHeld = false;
            last = this->mValue;
        }
        if (mParam && write)
            NIoDataDetail::Write(*mParam, last);
    }
    bool IsHeld()
    {
        std::lock_guard<std::mutex> lock(DataValue::gDataLock);
        return mHeld;
    }

    // Publishes again: the parameter's value, or the value's own without one.
    void ForceUpdate() override
    {
        if (mParam && !IsHeld())
            this->Set(NIoDataDetail::Read(*mParam), true);
        else
            this->Set(Peek(), true);
    }

    void UpdateObserver(NUtils::NObservable* source, void*) override
    {
        if (!mParam || source != static_cast<NUtils::NObservable*>(mParam))
            return;
        // A held parameter shows what the value is not: nothing to publish.
        if (IsHeld())
            return;
        const T value = NIoDataDetail::Read(*mParam);
        if (NIoDataDetail::Differs(value, Peek()))
            this->Set(value, true);
    }

    // The value held, without touching its remote mark.
    T Peek()
    {
        std::lock_guard<std::mutex> lock(DataValue::gDataLock);
        return this->mValue;
    }

    Param* GetParam() const { return mParam; }

private:
    std::function<void(const DataReceipt&)> mOnArrival;
    Param* mParam;
    T mFailSafe{};
    bool mHasFailSafe = false;
    bool mHeld = false; // guarded by the data lock, as mHeldValue
    T mHeldValue{};
};

class NIoDataBoolean : public NIoDataBridge<DataValueBoolean, NUtils::NBoolParam, bool> {
public:
    using NIoDataBridge::NIoDataBridge;
};

class NIoDataDouble : public NIoDataBridge<DataValueDouble, NUtils::NDoubleParam, double> {
public:
    using NIoDataBridge::NIoDataBridge;
};

class NIoDataInteger : public NIoDataBridge<DataValueInteger, NUtils::NIntParam, int32_t> {
public:
    using NIoDataBridge::NIoDataBridge;
};

class NIoDataString : public NIoDataBridge<DataValueString, NUtils::NStringParam, std::string> {
public:
    using NIoDataBridge::NIoDataBridge;
};
