#pragma once

#include "address_pattern.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::admin {

// The patterns and their grammar are the data layer's (address_pattern.h): the server
// matches peers with the same code.
using data::AddressPattern;
using data::formatAddressPattern;
using data::OctetRange;
using data::parseAddressPattern;

// A domain's address rules as the rule page lists them, one line each in evaluation
// order: "Allow" or "Block" (or "Admit" for a line added since the list was read), a
// tab, and the pattern. The order is the evaluation order; lines move only up and down.
class CRuleList {
public:
    static QString invalidFormat() { return QStringLiteral("Invalid filter format."); }

    explicit CRuleList(data::IPrompter& prompter) : m_prompter(prompter) {}

    // The domain's rules in ascending Sequence.
    void load(data::CDatabase& db, qint32 domainId);
    const QStringList& lines() const { return m_lines; }

    // Append a line that admits or blocks the pattern; a text that is no pattern is
    // refused with "Invalid filter format." and nothing is added.
    bool admit(const QString& pattern) { return append(QStringLiteral("Admit"), pattern); }
    bool block(const QString& pattern) { return append(QStringLiteral("Block"), pattern); }
    // Each is false (a beep on the page) when there is no line it can act on; index
    // counts from 0.
    bool remove(qsizetype index);
    bool up(qsizetype index);
    bool down(qsizetype index);

    // Replaces the domain's Block rows by the lines: every old row is deleted, then one
    // row per line is written with Sequence 1, 2, ... in list order.
    void save(data::CDatabase& db, qint32 domainId) const;

private:
    bool append(const QString& word, const QString& pattern);

    data::IPrompter& m_prompter;
    QStringList m_lines;
};

} // namespace wharfside::admin
