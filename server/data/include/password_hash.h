#pragma once

#include <QString>

namespace wharfside::data {

// Account passwords are stored as salted one-way hashes (crypt(3), yescrypt). Typed
// passwords are folded to small letters before hashing and before checking, so the
// same password typed in any mixture of capital and small letters matches.
namespace passwords {

// Folds ASCII capitals to small letters.
QString fold(const QString& typed);

// Hashes a password as typed (it is folded first) with a fresh salt.
QString hash(const QString& typed);

// True when the typed password (folded) matches the stored hash. An empty stored
// value, or one that is not a crypt hash, never matches, after the time a real check
// takes.
bool verify(const QString& typed, const QString& stored);

// False, after checking the typed password against a fixed hash of the same kind: a
// login that names no account takes as long to refuse as a wrong password, so the
// answer's timing does not tell which accounts exist. Thread-safe.
bool verifyUnknown(const QString& typed);

} // namespace passwords
} // namespace wharfside::data
