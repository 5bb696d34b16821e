/*
 * Builds command words from part and command names, and finds a command by rebuilding each
 * candidate's word and comparing, so no word is ever split back into names.
 */
#include "ui/pages/service/NPartCommandWord.h"

#include "machine/part/NPart.h"
#include "machine/part/NPartCommand.h"

namespace NPartCommandWord {

std::string Clean(const std::string& text)
{
    std::string cleaned = text;
    for (char& c : cleaned)
        if (c == ' ' || c == ':')
            c = '_';
    return cleaned;
}

std::string Make(const NPart& part, const NPartCommand& command)
{
    return Clean(part.GetName().ToString()) + "_" + Clean(command.GetName().GetKey());
}

NPartCommand* Find(const std::vector<NPart*>& parts, const std::string& word)
{
    if (word.empty())
        return nullptr;
    for (NPart* part : parts) {
        if (part == nullptr)
            continue;
        // Different names can clean to one word ("A B" and "A:B" both give "A_B"); the first match
        // in list order wins.
        for (NPartCommand* command : part->GetListOfCommands())
            if (command != nullptr && Make(*part, *command) == word)
                return command;
    }
    return nullptr;
}

} // namespace NPartCommandWord
