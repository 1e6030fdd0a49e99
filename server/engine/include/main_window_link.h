#pragma once

#include <QString>

namespace wharfside::engine {

// Identifies a session thread in the main window's connection table.
using ThreadKey = quint64;

// What session threads tell the main window. Implementations are called on session
// threads and must hand the call over to the main thread (they post it); the texts
// are passed by value and belong to the receiver.
class IMainWindowLink {
public:
    virtual ~IMainWindowLink() = default;
    virtual void userLoggedIn(ThreadKey thread, const QString& name) = 0;
    virtual void downloadStarted(ThreadKey thread, const QString& fileName) = 0;
    virtual void uploadCounted(ThreadKey thread) = 0;
    virtual void activityText(ThreadKey thread, const QString& text) = 0;
    virtual void consoleText(const QString& text) = 0;
    virtual void threadEnded(ThreadKey thread) = 0;
};

} // namespace wharfside::engine
