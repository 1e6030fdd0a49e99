#pragma once

#include <QString>

namespace wharfside::data {
class CDBFile;
} // namespace wharfside::data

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
    // A plain name renames in place; a path may also move the entry into another
    // directory.
    void rnto(const QString& name);

private:
    void moveTo(data::CDBFile& source, const data::CDBFile& target, const QString& newName);

    CControlSocket& m_session;
    qint32 m_renameFromId = 0; // set by RNFR, used by the next RNTO
};

} // namespace wharfside::engine
