#pragma once

#include <QString>

#include <optional>

namespace wharfside::data {
class IPrompter;
}

namespace wharfside::admin {

// What the fields of the property sheets accept, with the standard texts a field shows
// when it refuses a value. A refusing check shows its text through the prompter and
// returns false (or nothing), so a caller stops at the first field that fails.
namespace fields {

QString blankEntry();
QString notAnInteger();
QString notPositive();
QString outOfRange(qint64 lowest, qint64 highest);
QString tooLong(int maxChars);

// A whole number typed into a number field (blanks around it allowed).
std::optional<qint64> integer(const QString& text, data::IPrompter& prompter);
bool between(qint64 value, qint64 lowest, qint64 highest, data::IPrompter& prompter);
// A count: not negative, and no larger than its column holds.
bool notNegative(qint64 value, qint64 highest, data::IPrompter& prompter);
bool atMost(const QString& text, int maxChars, data::IPrompter& prompter);
bool notBlank(const QString& text, data::IPrompter& prompter);

} // namespace fields

// The cut applied to logins and group names that an administrator types: lower case,
// then everything from the first character outside a-z, 0-9 and "_" is dropped. So
// "Bob Smith" becomes "bob".
QString cutName(const QString& typed);

} // namespace wharfside::admin
