#pragma once

#include "session_directory.h"
#include "spy_feed.h"

#include <QObject>

#include <functional>
#include <memory>

namespace wharfside::monitor {

// The connection's display name: the domain, a colon, the user ("Anonymous" for an
// anonymous session, else the login name, "Unknown" before login) and, in
// parentheses, the client's host name or, when there is none, its address.
QString connectionDisplayName(const engine::CSessionDirectory::Entry& entry);

// One watcher of one session's traffic, on the thread that owns it (the main
// thread). Attaching hands the session a feed through its thread's event queue; the
// session writes to it without ever waiting, and this object passes what has gathered
// to its sink each time the feed says there is more. A sink that cannot take more for
// a while holds the watch: the feed then keeps only its newest events.
class CSpyWatch : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<void(engine::CSpyFeed::Batch batch)>;

    CSpyWatch(engine::CSessionDirectory& directory, Sink sink, QObject* parent = nullptr);
    // Detaches from the session, if still attached.
    ~CSpyWatch() override;

    // Attaches to the session with this connection id, taking over from any watcher it
    // had; false when there is no such session. The title is the connection's display
    // name at this moment.
    bool attach(quint16 connectionId);
    void detach();
    bool isAttached() const { return m_feed != nullptr; }
    const QString& title() const { return m_title; }

    // While held, nothing is passed to the sink; releasing passes what has gathered.
    void setHeld(bool held);

signals:
    // The session has taken the feed (once per attach, before the first batch): from
    // here on nothing it does is missed. Not sent when the session ended first.
    void attached();

protected:
    bool event(QEvent* e) override;

private:
    void deliver();

    engine::CSessionDirectory& m_directory;
    Sink m_sink;
    std::shared_ptr<engine::CSpyFeed> m_feed;
    engine::SessionHandlePtr m_handle;
    QString m_title;
    bool m_held = false;
    bool m_waiting = false; // the feed has more while held
    bool m_attachedTold = false;
};

} // namespace wharfside::monitor
