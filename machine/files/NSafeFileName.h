#pragma once
// File names built from texts that come from setup files, the tool store or
// machine.xml (tool assembly ids, serial numbers): only a short list of
// characters reaches the name, so a text can never lead a file out of its
// folder or name a device.

#include <cstddef>
#include <string>

class NSafeFileName {
public:
    static constexpr size_t kMaxPartLength = 64;

    // The text with every character outside letters, digits, ' ', '-', '_',
    // '.' and '+' replaced by '_', cut to kMaxPartLength characters; a text
    // made of dots only has them replaced as well.
    static std::string Part(const std::string& text);
};
