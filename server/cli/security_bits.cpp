/*
 * Turns permission text into nine per-bit choices, in user, group, other order, each of them read,
 * write, execute, with Keep for bits the text leaves alone.
 */
#include "security_bits.h"

#include <QRegularExpression>

namespace wharfside::cli {

using admin::BitChoice;

std::optional<admin::BitChoices> parseSecurityBits(const QString& pattern)
{
    admin::BitChoices choices;
    choices.fill(BitChoice::Keep);
    static const QRegularExpression full(QStringLiteral("^([r-][w-][x-]){3}$"));
    // In the nine-letter form, any letter in its place means On and a dash means Off.
    if (full.match(pattern).hasMatch()) {
        for (int i = 0; i < 9; ++i)
            choices[static_cast<size_t>(i)] = pattern[i] == u'-' ? BitChoice::Off : BitChoice::On;
        return choices;
    }
    static const QRegularExpression clause(QStringLiteral("^([ugoa]+)([+=-])([rwx]*)$"));
    // Clauses apply left to right, so later ones override earlier ones. An empty piece, such as
    // one from a trailing comma, rejects the whole text.
    const QStringList clauses = pattern.split(u',');
    for (const QString& text : clauses) {
        const QRegularExpressionMatch m = clause.match(text);
        if (!m.hasMatch())
            return std::nullopt;
        const QString who = m.captured(1);
        const QChar op = m.captured(2).front();
        const QString what = m.captured(3);
        for (int cls = 0; cls < 3; ++cls) {
            if (!who.contains(u'a') && !who.contains(QLatin1Char("ugo"[cls])))
                continue;
            for (int bit = 0; bit < 3; ++bit) {
                const bool named = what.contains(QLatin1Char("rwx"[bit]));
                // The index is class times three plus bit, so "g+x" sets index 5. "=" also clears
                // the bits it does not name.
                BitChoice& c = choices[static_cast<size_t>(cls * 3 + bit)];
                if (op == u'=')
                    c = named ? BitChoice::On : BitChoice::Off;
                else if (named)
                    c = op == u'+' ? BitChoice::On : BitChoice::Off;
            }
        }
    }
    return choices;
}

} // namespace wharfside::cli
