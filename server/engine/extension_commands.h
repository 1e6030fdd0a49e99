#pragma once

#include "machine_listing.h"

#include <QString>

#include <memory>

namespace wharfside::data {
class CDBFile;
} // namespace wharfside::data

namespace wharfside::engine {

class CControlSocket;

// The protocol extensions a client discovers with FEAT: FEAT and OPTS themselves, SIZE,
// MDTM and MLST. A client that asked for the feature list is taken to understand the
// extended replies, so other families ask here whether it did.
class CExtensionCommands {
public:
    explicit CExtensionCommands(CControlSocket& session) : m_session(session) {}

    void feat();
    void opts(const QString& argument);
    void size(const QString& path);
    void mdtm(const QString& argument);
    // MLST: the facts of one entry on the control connection; the current directory
    // when path is null.
    void mlst(const QString* path);

    // The facts MLST and MLSD show, as OPTS MLST chose them.
    MachineFacts machineFacts() const { return m_machineFacts; }

    // FEAT was sent in this session: MKD then names the new directory in its reply.
    bool featuresRequested() const { return m_featuresRequested; }

private:
    // The file row a path names when the session may read it, as RETR decides; null
    // after the refusal has been answered.
    std::unique_ptr<data::CDBFile> readableFile(const QString& path);

    CControlSocket& m_session;
    bool m_featuresRequested = false;
    MachineFacts m_machineFacts;
};

} // namespace wharfside::engine
