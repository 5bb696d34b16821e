/*
 * Looks up the command's name and error texts in its part's own table, and changes groups of flags
 * in two passes, values first and notifications after.
 */
#include "machine/io/common/NIoCommand.h"

#include "nutils/text/NWException.h"

// The table is kept by reference and both error keys as bare pointers, so all three must outlive
// the command; the name is looked up once, here.
NIoCommand::NIoCommand(const NUtils::NWLanguage& texts, const char* nameKey, const std::string& uid,
                       std::string parentName, const char* doError, const char* timeoutError)
    : NPartCommand(texts.GetStringID(nameKey), uid),
      mTexts(texts),
      mParentName(std::move(parentName)),
      mDoError(doError),
      mTimeoutError(timeoutError)
{
}

void NIoCommand::Raise(const char* key) const { throw NUtils::NWException(Key(key)); }

void SetFlagsTogether(std::initializer_list<NIoFlagChange> changes)
{
    for (const NIoFlagChange& change : changes)
        change.flag->SetValue(change.value, false, nullptr, false, true);
    for (const NIoFlagChange& change : changes)
        change.flag->NotifyObservers();
}

std::vector<NUtils::NBoolParam*> SetFlagsQuietly(std::initializer_list<NIoFlagChange> changes)
{
    std::vector<NUtils::NBoolParam*> flags;
    for (const NIoFlagChange& change : changes) {
        change.flag->SetValue(change.value, false, nullptr, false, true);
        // Only the pointer is kept, in the caller's order: each flag must live until TellFlags has
        // run.
        flags.push_back(change.flag);
    }
    return flags;
}

void TellFlags(const std::vector<NUtils::NBoolParam*>& flags)
{
    // A flag whose change another thread told meanwhile is not told again.
    for (NUtils::NBoolParam* flag : flags)
        flag->NotifyObservers();
}
