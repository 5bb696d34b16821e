#pragma once
// Test support of the tooling tests.

#include "nutils/testing/TempFolder.h"
#include "nutils/text/NWException.h"

#include <functional>
#include <string>

// A process-data document with the given content of its "ToolType" group.
inline std::string ToolTypeXml(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<root><ToolType>" + body + "</ToolType></root>\n";
}

namespace ToolingTest {

// The key of the error the action throws, or "" when it throws none.
inline std::string KeyOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const NUtils::NWException& e) {
        return e.GetErrorID().GetID().GetKey();
    }
    return "";
}

} // namespace ToolingTest
