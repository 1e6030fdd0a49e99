/*
 * Turns a watched session's events into the spy view's state: text grows the trimmed log, transfer
 * events update the status, and a Closed event freezes both.
 */
#include "spy_log.h"

namespace wharfside::monitor {

using engine::SpyEvent;

CSpyLog::CSpyLog(const QString& title, QObject* parent) : CTextLog(parent), m_title(title) {}

QString CSpyLog::domainLine() const
{
    // With no colon the whole title is the domain, and userLine then gives an empty user.
    return QStringLiteral("Domain: ") + m_title.section(u':', 0, 0);
}

QString CSpyLog::userLine() const
{
    const qsizetype colon = m_title.indexOf(u':');
    return QStringLiteral("User: ") + (colon < 0 ? QString() : m_title.mid(colon + 1));
}

void CSpyLog::apply(const engine::CSpyFeed::Batch& batch)
{
    // Dropped characters add up from every batch, even after the close, when the events themselves
    // are ignored.
    m_dropped += batch.droppedCharacters;
    for (const SpyEvent& event : batch.events)
        apply(event);
}

void CSpyLog::apply(const SpyEvent& event)
{
    // After the close, no later event changes the texts or the status.
    if (m_closed)
        return;
    switch (event.kind) {
    case SpyEvent::Kind::Text:
        // Text only grows the log; statusChanged is sent for transfer events alone.
        append(event.text);
        return;
    case SpyEvent::Kind::DownloadStarted:
    case SpyEvent::Kind::UploadStarted:
        m_status.fileName = event.text;
        m_status.mode =
            event.kind == SpyEvent::Kind::DownloadStarted ? Mode::Download : Mode::Upload;
        m_status.value = 0;
        break;
    case SpyEvent::Kind::DownloadPercent:
    case SpyEvent::Kind::UploadBytes:
        m_status.value = event.value;
        break;
    case SpyEvent::Kind::TransferEnded:
        m_status.mode = Mode::Idle; // the last file's name stays
        break;
    case SpyEvent::Kind::Closed:
        m_closed = true;
        m_closeReason = static_cast<engine::SpyClose>(event.value);
        emit closed();
        return;
    }
    emit statusChanged();
}

} // namespace wharfside::monitor
