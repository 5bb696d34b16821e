/*
 * Ties the link's small interfaces to the real job tray and settings group. A downloaded packet is
 * rebuilt as a copy and parsed into the tray, while the JOB value is kept aside for comparison
 * with the number requested. The job number functions do that comparison on a normalised key.
 * NDcsOptionsLink observes five settings, copies them as a group on each change and then notifies
 * its own observers.
 */
#include "dcs/link/NDcsJobLink.h"

#include "dcs/convert/NDcsInterpreter.h"
#include "dcs/convert/NDcsOptions.h"
#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/records/NDcsRecordCustom.h"

#include <memory>

#include "job/tray/NTray.h"
#include "nutils/thread/NLog.h"

// ---------------------------------------------------------------- tray

NDcsTrayTarget::NDcsTrayTarget(NJob::NTray& tray, NDcsInterpreter* interpreter)
    : mTray(tray), mInterpreter(interpreter)
{
}

void NDcsTrayTarget::Parse(const NDcsPacket& packet)
{
    // Cleared first, so a packet without a JOB value does not leave the previous packet's number
    // behind.
    mPacketJob.reset();
    if (const NDcsRecord* job = packet.findRecord("JOB"); job != nullptr && job->HasValue(0)) {
        mPacketJob = job->GetValue(0)->Get();
    }
    // Each record from its line as received: a binary trace payload keeps
    // every byte (blanks at its ends and separators inside included).
    NDcsPacket copy;
    for (const auto& record : packet.GetRecords()) {
        copy.addRecord(std::make_unique<NDcsRecord>(NDcsCustom::LineOf(*record)));
    }
    // The interpreter works on the copy, and the caller's packet stays as received for the files
    // written from it.
    copy.Parse(&mTray, mInterpreter);
}

std::string NDcsTrayTarget::GetNumber() const
{
    return mTray.Number.GetValue();
}

void NDcsTrayTarget::SetNumber(const std::string& number)
{
    // Refusal is logged and not raised, so a download goes on under the number the tray already
    // has.
    if (!NJob::NTray::IsValidJobNumber(number)) {
        NLog::Log("NDcsTrayTarget", NLog::LOG_DCS, NLog::LEVEL_USR, "Job number kept as %s, not %s",
                  NLog::GetCStyleSafeString(mTray.Number.GetValue(), false).c_str(),
                  NLog::GetCStyleSafeString(number, false).c_str());
        return;
    }
    mTray.Number.SetValue(number);
}

std::string NDcsTrayTarget::GetFrameDescription() const
{
    const NJob::NFrame& frame = mTray.Frame;
    // An empty or invalid eye size must not be read as a number; "?" takes its place in the text.
    const std::string eyeSize = frame.EyeSize.IsValid() && !frame.EyeSize.IsEmpty()
                                    ? std::to_string(frame.EyeSize.GetValue())
                                    : std::string("?");
    return frame.Manufacturer.GetValue() + " " + frame.Model.GetValue() + " " + eyeSize;
}

void NDcsTrayTarget::SetMergedWithFrameFile(bool merged)
{
    mTray.MergedWithFrameFile.SetValue(merged);
}

// ---------------------------------------------------------------- job numbers

namespace {
// Reduces a number to the part that counts: " 0042 " is trimmed to "0042" and then cut to "42".
// Blanks inside and letter case still matter. A number of zeros only, such as "000", gives the
// empty key, the same as a blank text.
std::string JobNumberKey(const std::string& number)
{
    const auto first = number.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const std::string trimmed = number.substr(first, number.find_last_not_of(" \t") - first + 1);
    const auto digit = trimmed.find_first_not_of('0');
    return digit == std::string::npos ? std::string() : trimmed.substr(digit);
}
} // namespace

bool NDcsSameJobNumber(const std::string& first, const std::string& second)
{
    return JobNumberKey(first) == JobNumberKey(second);
}

bool NDcsHasJobNumber(const std::string& number)
{
    // Tests for blanks only, so "0" counts as a job number here although its key is empty.
    return number.find_first_not_of(" \t") != std::string::npos;
}

// ---------------------------------------------------------------- options

NDcsOptionsLink::NDcsOptionsLink(NDcsOptions& options) : mOptions(options)
{
    // Copied before observing starts, so the values are usable without waiting for a first change.
    CopyValues();
    for (NUtils::NObservable* source : {static_cast<NUtils::NObservable*>(&mOptions.ConnectionPortType),
                                        static_cast<NUtils::NObservable*>(&mOptions.Connection),
                                        static_cast<NUtils::NObservable*>(&mOptions.Port),
                                        static_cast<NUtils::NObservable*>(&mOptions.StripLeadingZeros),
                                        static_cast<NUtils::NObservable*>(&mOptions.SerialNumber)}) {
        source->AddObserver(this);
    }
}

NDcsOptionsLink::~NDcsOptionsLink()
{
    // This list must match the constructor's: a source left out would go on calling an observer
    // that no longer exists.
    for (NUtils::NObservable* source : {static_cast<NUtils::NObservable*>(&mOptions.ConnectionPortType),
                                        static_cast<NUtils::NObservable*>(&mOptions.Connection),
                                        static_cast<NUtils::NObservable*>(&mOptions.Port),
                                        static_cast<NUtils::NObservable*>(&mOptions.StripLeadingZeros),
                                        static_cast<NUtils::NObservable*>(&mOptions.SerialNumber)}) {
        source->RemoveObserver(this);
    }
}

void NDcsOptionsLink::UpdateObserver(NUtils::NObservable* /*source*/, void* /*argument*/)
{
    // The copy comes before the notification, so that a woken observer reads the new values.
    CopyValues();
    SetChanged(true, nullptr);
    NotifyObservers();
}

// Each value is stored whole, but the five are not stored as one step: a reader on another thread
// can meet the new connection type together with the old port until the notification follows.
void NDcsOptionsLink::CopyValues()
{
    mConnectionPortType = mOptions.ConnectionPortType.GetId();
    mConnection = mOptions.Connection.GetId();
    mPort = mOptions.Port.GetValue();
    mStripLeadingZeros = mOptions.StripLeadingZeros.GetValue();
    SetSerialNumber(mOptions.SerialNumber.GetValue());
}
