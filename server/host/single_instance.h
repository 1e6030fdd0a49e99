#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace wharfside::host {

// Makes sure only one server runs per settings store, and lets a second start ask the
// running one to show itself.
//
// The claim is an exclusive flock on "wharfside-<hash>.lock", where <hash> is taken
// from the settings file's absolute path, so servers with separate settings stores
// run side by side. The lock lives in $XDG_RUNTIME_DIR, or in the settings folder when
// that is unset or unwritable, and is held until this object is destroyed (or the
// process ends, whichever way it ends: the kernel drops the lock, so there is never a
// stale claim to clean up). The first instance also listens on the local socket
// "wharfside-<hash>.sock" in the same folder; a second start connects there, sends
// "activate\n", and the first answers "ok\n" and emits activationRequested().
class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // `settingsPath` is the settings file; empty means CSettingsStore::defaultPath().
    explicit CSingleInstance(const QString& settingsPath = {}, QObject* parent = nullptr);
    ~CSingleInstance() override;

    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // Claims the settings store. True when this is the only instance (it then listens
    // for activation requests); false when another instance holds it, or when the lock
    // file cannot be opened at all, in which case errorString() says why.
    bool acquire();
    bool isAcquired() const { return m_lockFd >= 0; }

    // Whether another process holds the settings store now, without claiming it and
    // without creating anything (a missing lock file means nobody holds it).
    bool isHeldElsewhere() const;

    // For a second start: asks the instance holding the store to show itself. Needs a
    // QCoreApplication (it runs a local event loop while it waits). Returns whether the
    // first instance acknowledged the request within `timeoutMs`.
    bool notifyFirst(int timeoutMs = 2000);

    QString lockPath() const { return m_lockPath; }
    QString socketPath() const { return m_socketPath; }
    // Empty unless acquire() failed for a reason other than another instance.
    QString errorString() const { return m_error; }

signals:
    void activationRequested();

private:
    void listen();
    void onNewConnection();
    void onReadyRead(QLocalSocket* client);

    QString m_lockPath;
    QString m_socketPath;
    QString m_error;
    int m_lockFd = -1;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace wharfside::host
