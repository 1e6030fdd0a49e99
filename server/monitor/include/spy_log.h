#pragma once

#include "spy_feed.h"
#include "text_log.h"

#include <QString>

namespace wharfside::monitor {

// What a spy view shows of one watched session: a title naming the connection, the
// log of its traffic (trimmed like every log pane) and the status of its current or
// last transfer. Fed with the session's events in their order; main thread only.
class CSpyLog : public CTextLog {
    Q_OBJECT
public:
    enum class Mode { Idle, Download, Upload };
    struct TransferStatus {
        QString fileName; // the current or last transfer's file
        Mode mode = Mode::Idle;
        qint64 value = 0; // a download's percent, an upload's bytes

        bool operator==(const TransferStatus&) const = default;
    };

    // `title` is the connection's display name ("Default:alice (127.0.0.1)").
    explicit CSpyLog(const QString& title, QObject* parent = nullptr);

    const QString& title() const { return m_title; }
    // The title split at its first colon: "Domain: Default" and "User: alice (127.0.0.1)".
    QString domainLine() const;
    QString userLine() const;

    const TransferStatus& status() const { return m_status; }
    // Whether the feed has closed, and why; the texts stay.
    bool isClosed() const { return m_closed; }
    engine::SpyClose closeReason() const { return m_closeReason; }
    // Characters of traffic the session had to drop because the view fell behind.
    qint64 droppedCharacters() const { return m_dropped; }

    void apply(const engine::SpyEvent& event);
    void apply(const engine::CSpyFeed::Batch& batch);

signals:
    void statusChanged();
    void closed();

private:
    QString m_title;
    TransferStatus m_status;
    bool m_closed = false;
    engine::SpyClose m_closeReason = engine::SpyClose::SessionEnded;
    qint64 m_dropped = 0;
};

} // namespace wharfside::monitor
