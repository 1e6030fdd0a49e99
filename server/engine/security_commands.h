#pragma once

#include "reply_format.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace wharfside::engine {

class CControlSocket;

// The commands of FTP over TLS: AUTH, PBSZ, PROT and CCC, and the policy that decides
// whether a login or a data connection needs them. The control connection's TLS itself
// lives in the session, which this family switches on.
class CSecurityCommands {
public:
    // The TLS setting's values.
    enum class Policy { Off = 0, Allowed = 1, RequiredForNamed = 2, RequiredForAll = 3 };

    explicit CSecurityCommands(CControlSocket& session) : m_session(session) {}

    void auth(const QString& mechanism);
    void pbsz(const QString& size);
    void prot(const QString& level);
    void ccc();
    // The client came in on the implicit FTPS port: PBSZ 0 and PROT P hold from the start.
    void assumeImplicit()
    {
        m_bufferSizeSet = true;
        m_protectData = true;
    }

    // The refusal of USER for `name` on a connection still in the clear, if the policy
    // asks for TLS first.
    std::optional<Reply> refusesLogin(bool anonymous) const;
    // The refusal of a transfer command whose data connection the policy does not allow.
    std::optional<Reply> refusesDataConnection() const;
    // PROT P is in force: data connections run TLS.
    bool protectsData() const { return m_protectData; }
    Policy policy() const;

    static inline const Reply kClearDataRefused{
        521, QStringLiteral("Data connection cannot be opened with this PROT setting.")};

private:
    CControlSocket& m_session;
    bool m_bufferSizeSet = false; // PBSZ came after AUTH
    bool m_protectData = false;
};

} // namespace wharfside::engine
