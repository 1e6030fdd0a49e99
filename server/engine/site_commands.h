#pragma once

#include <QString>

namespace wharfside::engine {

class CControlSocket;

// SITE and its sub-commands. The sub-command table (site_arguments) decides which one
// a text names, its login and its right; a table here names the handler of each.
class CSiteCommands {
public:
    explicit CSiteCommands(CControlSocket& session) : m_session(session) {}

    void site(const QString& subcommand);

private:
    using Handler = void (CSiteCommands::*)(const QString& argument);
    static Handler handlerFor(int command);

    void idleShow(const QString&);
    void idleSet(const QString& argument);
    void anonShow(const QString&);
    void anonSet(const QString& argument);
    void chmod(const QString& argument);
    void chgrp(const QString& argument) { changeOwner(true, argument); }
    void chown(const QString& argument) { changeOwner(false, argument); }
    void changeOwner(bool group, const QString& argument);
    void deny(const QString& login) { setLocked(true, login); }
    void allow(const QString& login) { setLocked(false, login); }
    void setLocked(bool locked, const QString& login);
    // Those that reach beyond the session (site_sessions.cpp).
    void who(const QString&);
    void msg(const QString& message);
    void umsg(const QString& argument);
    void kick(const QString& argument);

    CControlSocket& m_session;
};

} // namespace wharfside::engine
