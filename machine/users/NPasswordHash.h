#pragma once
// Stored passwords: salted, deliberately slow hashes in the system's crypt
// format ("$y$..." for yescrypt), checked in constant time. The plain text of
// a password lives only as long as the call that hashes or checks it.

#include <string>

namespace NPasswordHash {

// A fresh salted hash of the text. The cost is yescrypt's (1 fastest, 11
// slowest; 5 takes about a tenth of a second on the machine's computer).
// Throws std::runtime_error when the system cannot make a salt or a hash.
std::string Hash(const std::string& password, int cost);

// True when the text hashes to the stored value. A stored value that is not
// a hash never matches. The hashes compare in constant time.
bool Verify(const std::string& password, const std::string& storedHash);

// True when the text has the form of a hash made by Hash (any cost).
bool IsHash(const std::string& stored);

// The scrambled form of earlier password files: every byte moved by one
// fixed offset, modulo 256. Read once to be replaced by a hash.
std::string Scramble(const std::string& plain);
std::string Unscramble(const std::string& scrambled);

} // namespace NPasswordHash
