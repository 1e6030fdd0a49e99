#pragma once

#include "session_directory.h"

#include <QObject>

namespace wharfside::monitor {

// Follows the session directory on the thread that owns this object: every change of
// a row arrives as that row's whole current state, read again from the directory, so
// whoever took a snapshot of the table just before connecting can apply everything
// that follows without counting anything twice. Console texts pass through as they are.
//
// The session threads pay for the queued notifications only while a watch exists, so
// one is made for someone watching and dropped when they leave.
class CDirectoryWatch : public QObject {
    Q_OBJECT
public:
    enum Follow { Rows = 1, Console = 2 };

    CDirectoryWatch(engine::CSessionDirectory& directory, int follow, QObject* parent = nullptr);

signals:
    void rowAdded(const wharfside::engine::ConnectionRow& row);
    void rowChanged(const wharfside::engine::ConnectionRow& row);
    void rowRemoved(quint16 id);
    void consoleText(const QString& text);

private:
    void announce(quint16 id, bool added);

    engine::CSessionDirectory& m_directory;
};

} // namespace wharfside::monitor
