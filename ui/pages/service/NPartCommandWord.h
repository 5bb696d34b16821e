#pragma once
// The words that name a part command on the HMI. A diagnostics button writes
// such a word to the system command address, and the cycle interface looks
// the word up among the machine's part commands: both sides make the word
// here, so a part or command whose name holds blanks or colons is still
// found.

#include <string>
#include <vector>

class NPart;
class NPartCommand;

namespace NPartCommandWord {

// The text with every blank and every colon replaced by an underscore.
std::string Clean(const std::string& text);

// The part's name text, "_" and the command's name key, both cleaned.
std::string Make(const NPart& part, const NPartCommand& command);

// The listed command of the listed parts whose word is the given one, or
// null (the empty word finds nothing).
NPartCommand* Find(const std::vector<NPart*>& parts, const std::string& word);

} // namespace NPartCommandWord
