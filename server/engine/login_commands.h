#pragma once

#include <QString>

namespace wharfside::data {
class CDBUser;
}

namespace wharfside::engine {

class CControlSocket;

// USER and PASS: named and anonymous logins, the per-account session slots, and the
// bookkeeping of a successful login.
class CLoginCommands {
public:
    explicit CLoginCommands(CControlSocket& session) : m_session(session) {}

    void user(const QString& name);
    void pass(const QString& password);

private:
    void anonymousLogin(const QString& password);
    void namedLogin(const QString& password);
    // Counts the failure against the client's address, bans the address once it has
    // failed too often, and answers after a pause that grows with its failures.
    void refuseWrongPassword();
    // BanExemptAllowed: the address is admitted by an Allow rule of its domain, so its
    // failed logins never ban it.
    bool isExemptFromBans(const QString& address);
    // Rights, the session directory and the log learn of the login before its reply.
    void announceLogin(const QString& displayName);

    CControlSocket& m_session;
};

} // namespace wharfside::engine
