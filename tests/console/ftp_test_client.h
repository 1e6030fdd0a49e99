#pragma once

#include <QHostAddress>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace wharfside::testing {

inline quint16 freePort()
{
    // Below the range the kernel hands out for outgoing connections: a port from that
    // range could be taken by some test's client between this probe and the server's bind.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<quint16>(10000 + QRandomGenerator::global()->bounded(22000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    return 0;
}

// A client on the control connection, reading whole replies. Every wait runs this
// thread's event loop, where a server in the same process accepts and the console's
// windows follow it.
class CFtpTestClient {
public:
    explicit CFtpTestClient(quint16 port)
    {
        m_control.connectToHost(QHostAddress::LocalHost, port);
        m_greeting = reply();
    }

    bool greeted() const { return m_greeting.startsWith(QLatin1String("220")); }
    bool isConnected() const { return m_control.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket& socket() { return m_control; }

    // The next whole reply, multi-line replies with all their lines; empty when none
    // came (the server closed the connection, or took too long).
    QString reply()
    {
        static const QRegularExpression lastLine(QStringLiteral("(^|\\n)\\d{3} [^\\n]*\\n$"));
        QString text;
        (void)QTest::qWaitFor(
            [&] {
                while (m_control.canReadLine())
                    text += QString::fromUtf8(m_control.readLine());
                return lastLine.match(text).hasMatch() ||
                       m_control.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        return text;
    }
    QString command(const QString& line)
    {
        m_control.write((line + QStringLiteral("\r\n")).toUtf8());
        return reply();
    }
    bool logInAnonymously()
    {
        return command(QStringLiteral("USER anonymous")).startsWith(QLatin1String("331")) &&
               command(QStringLiteral("PASS guest@example.com")).startsWith(QLatin1String("230"));
    }

    // RETR over a passive data connection; the bytes received, with the final reply.
    QByteArray retrieve(const QString& name, QString* finalReply = nullptr)
    {
        const QString pasv = command(QStringLiteral("PASV"));
        static const QRegularExpression address(
            QStringLiteral("\\((\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\\)"));
        const QRegularExpressionMatch m = address.match(pasv);
        if (!m.hasMatch())
            return {};
        QTcpSocket data;
        data.connectToHost(
            QHostAddress::LocalHost,
            static_cast<quint16>(m.captured(5).toInt() * 256 + m.captured(6).toInt()));
        if (!QTest::qWaitFor([&] { return data.state() == QAbstractSocket::ConnectedState; },
                             10000))
            return {};
        m_control.write((QStringLiteral("RETR ") + name + QStringLiteral("\r\n")).toUtf8());
        QByteArray bytes;
        (void)QTest::qWaitFor(
            [&] {
                bytes += data.readAll();
                return data.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        bytes += data.readAll();
        QString replies = reply(); // 150
        if (!replies.contains(QLatin1String("226")))
            replies += reply();
        if (finalReply)
            *finalReply = replies;
        return bytes;
    }

    // Waits until the server has closed the connection.
    bool closedByServer()
    {
        return QTest::qWaitFor(
            [&] {
                m_control.readAll();
                return m_control.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
    }

private:
    QTcpSocket m_control;
    QString m_greeting;
};

} // namespace wharfside::testing
