#pragma once

#include <QPlainTextEdit>

namespace wharfside::monitor {
class CTextLog;
}

namespace wharfside::console {

// A read-only text pane that shows a log as it grows, always scrolled to its end. The
// log decides what it keeps; the pane only mirrors it, without wrapping lines.
class CLogPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CLogPane(monitor::CTextLog& log, QWidget* parent = nullptr);

private:
    void showAppended(const QString& added);
    void showWhole();
    void scrollToEnd();

    monitor::CTextLog& m_log;
};

} // namespace wharfside::console
