#pragma once
// A place in the version-1 setup files: file name, ":/", then group names
// each followed by "/", for example "machine.xml:/hardware/".

#include <string>

class NSetupAddress {
public:
    NSetupAddress() = default;
    explicit NSetupAddress(const std::string& address) : mAddress(address) {}
    virtual ~NSetupAddress() = default;

    void SetAddress(const std::string& address) { mAddress = address; }
    const std::string& GetAddress() const { return mAddress; }

    // The text before the first ":/"; the whole text when there is none.
    std::string GetFileName() const;
    // The number of group names (the "/" after ":", not counting a final one).
    unsigned GetNumberOfFolder() const;
    // The group name after the (n+1)-th "/" after the ":"; "(none)" when there is no such "/".
    std::string GetFolder(unsigned n) const;

private:
    std::string mAddress;
};

// Also reachable as NUtils::NSetupAddress.
namespace NUtils {
using ::NSetupAddress;
} // namespace NUtils
