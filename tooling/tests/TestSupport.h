#pragma once
// Test support of the tooling tests.

#include "nutils/testing/TempFolder.h"

#include <string>

// A process-data document with the given content of its "ToolType" group.
inline std::string ToolTypeXml(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<root><ToolType>" + body + "</ToolType></root>\n";
}
