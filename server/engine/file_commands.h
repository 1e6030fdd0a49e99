#pragma once

#include <QString>

namespace wharfside::engine {

class CControlSocket;

// File and directory commands: DELE, MKD/XMKD, RMD/XRMD, RNFR and RNTO. The file
// system service keeps the rows and the host entries in step; these handlers decide
// rights and turn its results into replies.
class CFileCommands {
public:
    explicit CFileCommands(CControlSocket& session) : m_session(session) {}

    void dele(const QString& path);
    void mkd(const QString& path);
    void rmd(const QString& path);
    void rnfr(const QString& path);
    void rnto(const QString& name);

private:
    CControlSocket& m_session;
    qint32 m_renameFromId = 0; // set by RNFR, used by the next RNTO
};

} // namespace wharfside::engine
