#pragma once

#include "session_directory.h"

#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <vector>

namespace wharfside::testing {

// Stands in for a session's thread: records the events posted to it.
class CEventRecorder : public QObject {
public:
    std::vector<engine::SessionEventType> types;
    std::vector<QString> texts;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() < QEvent::User)
            return QObject::event(e);
        const auto* se = static_cast<engine::CSessionEvent*>(e);
        types.push_back(se->sessionType());
        texts.push_back(se->text());
        return true;
    }
};

// A session directory with sessions that exist only as rows and recorders.
class CFakeSessions {
public:
    quint16 add(const QString& domain = QStringLiteral("Default"),
                const QString& when = QStringLiteral("10:00:00 01/02/25"))
    {
        auto recorder = std::make_unique<CEventRecorder>();
        auto handle = std::make_shared<engine::CSessionHandle>();
        handle->setReceiver(recorder.get());
        engine::ConnectionRow row;
        row.domain = domain;
        row.when = when;
        engine::SessionInfo info;
        info.peerAddress = QStringLiteral("127.0.0.1");
        const quint16 id = directory.add(row, info, handle);
        recorders.push_back({id, std::move(recorder)});
        return id;
    }
    CEventRecorder& recorder(quint16 id)
    {
        for (auto& [key, recorder] : recorders)
            if (key == id)
                return *recorder;
        throw std::logic_error("no such session");
    }

    engine::CSessionDirectory directory;
    std::vector<std::pair<quint16, std::unique_ptr<CEventRecorder>>> recorders;
};

// Delivers everything posted so far (the queued notifications of the directory).
inline void deliverPosted()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace wharfside::testing
