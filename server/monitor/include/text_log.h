#pragma once

#include <QObject>
#include <QString>

namespace wharfside::monitor {

// A growing text that keeps its length in check the way the operator's log panes do:
// once it holds more than 10 000 characters, its first 5 000 go. Views show text()
// and follow appended() and replaced().
class CTextLog : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kTrimAbove = 10000;
    static constexpr qsizetype kTrimBy = 5000;

    using QObject::QObject;

    const QString& text() const { return m_text; }
    void append(const QString& text);
    void clear();

signals:
    // The text grew at its end by `added`.
    void appended(const QString& added);
    // The text changed other than at its end (trimmed or cleared): show text() anew.
    void replaced();

private:
    QString m_text;
};

// The message console: what users send with SITE MSG, one message a line. It exists
// while someone watches; messages sent meanwhile are lost.
class CConsoleLog : public CTextLog {
    Q_OBJECT
public:
    using CTextLog::CTextLog;

    void addMessage(const QString& message) { append(message + QLatin1String("\r\n")); }
};

} // namespace wharfside::monitor
