#pragma once

#include <QString>

namespace wharfside::engine {

class CControlSocket;

// STAT, HELP, SYST, NOOP, ALLO, and MODE, STRU and TYPE, whose settings STAT shows.
class CInfoCommands {
public:
    explicit CInfoCommands(CControlSocket& session) : m_session(session) {}

    void stat();
    void statPath(const QString& path);
    void help();
    void helpWord(const QString& word);
    void syst();
    void noop();
    void allo();
    void mode(const QString& code);
    void stru(const QString& code);
    void type(const QString& code);

private:
    CControlSocket& m_session;
    QString m_typeName = QStringLiteral("ASCII");
    QString m_structureName = QStringLiteral("File");
    QString m_modeName = QStringLiteral("Stream");
};

} // namespace wharfside::engine
