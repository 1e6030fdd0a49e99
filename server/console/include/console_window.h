#pragma once

#include <QWidget>

class QMenu;

namespace wharfside::monitor {
class CConsoleLog;
}

namespace wharfside::console {

class CLogPane;
class IServerLink;

// "Message Console": the messages users send with SITE MSG while the window is open,
// read-only, trimmed as the log keeps itself, with Console › Clear.
class CConsoleWindow : public QWidget {
    Q_OBJECT
public:
    explicit CConsoleWindow(IServerLink& link, QWidget* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    const monitor::CConsoleLog& log() const { return *m_log; }
    CLogPane* pane() const { return m_pane; }

public slots:
    void clear();

private:
    monitor::CConsoleLog* m_log = nullptr;
    CLogPane* m_pane = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace wharfside::console
