#pragma once

#include <QEvent>
#include <QString>

#include <deque>
#include <mutex>
#include <vector>

class QObject;

namespace wharfside::engine {

// One piece of a watched session's traffic, in the order the session produced it.
struct SpyEvent {
    enum class Kind : quint8 {
        Text,            // a command line with its line end, or a reply as sent
        DownloadStarted, // text: the file's name
        UploadStarted,   // text: the file's name
        DownloadPercent, // value: percent sent
        UploadBytes,     // value: bytes received
        TransferEnded,
        Closed, // the last event: value is a SpyClose
    };
    Kind kind = Kind::Text;
    QString text;
    qint64 value = 0;

    bool operator==(const SpyEvent&) const = default;
};

// Why a feed stopped.
enum class SpyClose : int {
    SessionEnded = 0,
    Replaced = 1, // another watcher attached to the session
    Detached = 2, // the watcher let go
};

// The channel from one watched session to its watcher. The session's thread writes
// and never waits; the watcher takes what has gathered whenever it is ready, on its
// own thread. A watcher that is slow or gone never slows the session down: the feed
// holds a bounded amount, a progress value replaces the one still waiting before it,
// and the oldest events give way when the limit is passed (the log the watcher keeps
// drops its oldest text too).
//
// Thread-safe: one writer thread, one reader thread, one lock between them held only
// to move events in or out. The reader learns of new events through one posted event
// to its receiver (readyEventType()), sent when the first event arrives after a take().
class CSpyFeed {
public:
    // About what a watcher's log keeps, with room for the events around the text.
    static constexpr qsizetype kDefaultBudget = 16 * 1024;
    // What an event costs besides its text, so that a flood of short events is bounded.
    static constexpr qsizetype kEventCost = 16;

    explicit CSpyFeed(qsizetype budget = kDefaultBudget) : m_budget(budget) {}

    // ---- the session's side
    void text(const QString& text);
    void transferStarted(SpyEvent::Kind kind, const QString& fileName);
    void progress(SpyEvent::Kind kind, qint64 value);
    void transferEnded();
    // The feed's last event; whatever is written after it is ignored.
    void close(SpyClose why);
    // The session has taken the feed: all it does from now on reaches the feed. Wakes
    // the receiver, so a watcher can tell its client that nothing will be missed.
    void markAttached();

    // ---- the watcher's side
    // Where the ready notification goes (nullptr: nowhere). Set before the feed is
    // handed to a session; cleared before the receiver is destroyed.
    void setReceiver(QObject* receiver);
    static QEvent::Type readyEventType();

    struct Batch {
        std::vector<SpyEvent> events;
        qint64 droppedCharacters = 0; // text that gave way since the last take()
    };
    // Everything gathered so far; the next event written wakes the receiver again.
    Batch take();
    bool isClosed() const;
    bool isAttached() const;

private:
    void push(SpyEvent event);
    // Under the lock: one ready notification until the reader takes what gathered.
    void wakeReceiver();
    static qsizetype cost(const SpyEvent& e) { return e.text.size() + kEventCost; }

    mutable std::mutex m_mutex;
    std::deque<SpyEvent> m_events;
    qsizetype m_cost = 0;
    const qsizetype m_budget;
    qint64 m_dropped = 0;
    bool m_closed = false;
    bool m_attached = false;
    bool m_wakePending = false;
    QObject* m_receiver = nullptr;
};

} // namespace wharfside::engine
