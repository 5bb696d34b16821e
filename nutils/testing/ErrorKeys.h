#pragma once
// Reading keyed errors in tests: the key of an error, the keys of an error and
// its first children, and the error a call throws.

#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ArvexTest {

inline std::string KeyOf(const NUtils::NWException& error) { return error.GetErrorID().GetID().GetKey(); }

// The keys of an error and its first children, outermost first.
inline std::vector<std::string> KeyChain(const NUtils::NWException& error)
{
    std::vector<std::string> keys;
    const NUtils::NWException* e = &error;
    for (;;) {
        keys.push_back(KeyOf(*e));
        if (e->GetChildren().empty())
            break;
        e = &e->GetChildren().front();
    }
    return keys;
}

// The error the call throws; a test failure (and an empty error) when it
// throws none.
template <typename Call>
NUtils::NWException ErrorOf(Call call)
{
    try {
        call();
    } catch (const NUtils::NWException& error) {
        return error;
    }
    ADD_FAILURE() << "no NWException was thrown";
    return NUtils::NWException();
}

} // namespace ArvexTest
