#pragma once

#include <QWidget>

class QSplitter;

namespace wharfside::monitor {
class CSpyLog;
}

namespace wharfside::console {

class CLogPane;
class CTransferStatusView;

// A spy window: one connection's transfer status above its traffic, titled with the
// connection's name. It owns the spy log it shows; closing the window lets go of the
// connection. When the session ends, the window keeps what it shows and takes the
// "ended" icon.
class CSpyWindow : public QWidget {
    Q_OBJECT
public:
    // Takes `log` over.
    explicit CSpyWindow(monitor::CSpyLog* log, QWidget* parent = nullptr);

    const monitor::CSpyLog& log() const { return *m_log; }
    bool hasEnded() const { return m_ended; }
    CTransferStatusView* status() const { return m_status; }
    CLogPane* pane() const { return m_pane; }

signals:
    // The session has ended (or another spy took it over); the icon has changed.
    void ended();

private:
    void showEnded();

    monitor::CSpyLog* m_log;
    QSplitter* m_splitter = nullptr;
    CTransferStatusView* m_status = nullptr;
    CLogPane* m_pane = nullptr;
    bool m_ended = false;
};

} // namespace wharfside::console
