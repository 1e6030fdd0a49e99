#pragma once

#include "entry_admin.h"

#include <QString>

#include <optional>

namespace wharfside::cli {

// Reads the permission change of a command line: nine letters as a listing shows them
// ("rwxr-x---") set every bit; clauses in the manner of chmod ("o+w", "ug=rw,o-rwx")
// change only the bits they name. Nothing when the text is neither.
std::optional<admin::BitChoices> parseSecurityBits(const QString& pattern);

} // namespace wharfside::cli
