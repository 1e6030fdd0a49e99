#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace wharfside::host {

// Turns SIGTERM and SIGINT into the Qt signal stopRequested(signo), delivered on the
// thread that created the watcher, so the server can shut down in an orderly way
// instead of dying in the middle of a transfer or a database write. SIGHUP is ignored
// while the watcher lives: the headless server must survive the terminal it was
// started from going away.
//
// The signal handler only writes the signal number into a socket pair (one of the few
// things a handler may safely do); a QSocketNotifier reads it on the event loop. Each
// delivered signal gives one stopRequested(), so a caller may treat a second SIGINT
// as "stop now".
//
// One watcher per process: the handlers are process-wide. Constructing a second one
// while the first lives throws std::logic_error. The destructor puts the previous
// dispositions back.
class CSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit CSignalWatcher(QObject* parent = nullptr);
    ~CSignalWatcher() override;

    CSignalWatcher(const CSignalWatcher&) = delete;
    CSignalWatcher& operator=(const CSignalWatcher&) = delete;

signals:
    void stopRequested(int signo);

private:
    void drain();

    int m_readFd = -1;
    int m_writeFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct Previous;
    std::unique_ptr<Previous> m_previous;
};

} // namespace wharfside::host
