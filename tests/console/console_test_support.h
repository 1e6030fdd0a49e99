#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

namespace wharfside::testing {

// Runs `act` on the next modal dialog the moment it is open, so a test can drive a
// dialog that the code under test opens with exec().
inline void whenModalOpens(std::function<void(QDialog&)> act)
{
    // The application owns the poll: a deferred deletion that no event loop reaches
    // before the test ends still goes with it.
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(*dialog);
        }
    });
    poll->start();
}

} // namespace wharfside::testing
