#pragma once

#include "data_socket.h"
#include "transfer_state.h"
#include "unique_fd.h"

#include <QByteArray>
#include <QString>

namespace wharfside::engine {

class CControlSocket;

// Data connections and transfers: PORT, PASV, EPRT, EPSV, ABOR and REST, the listings of LIST,
// NLST and MLSD, RETR and STOR, and everything a transfer keeps between its command and its end.
class CTransferCommands {
public:
    explicit CTransferCommands(CControlSocket& session);

    void port(const QString& argument);
    void pasv();
    void eprt(const QString& argument);
    // EPSV, EPSV 1|2 (the connection's own protocol) and EPSV ALL.
    void epsv(const QString* argument);
    void abor();
    void rest(const QString& argument);
    // LIST (long) and NLST; without a path they list the current directory.
    void list(const QString* path, bool longForm);
    // MLSD: the facts of a directory's entries; the current directory when path is null.
    void mlsd(const QString* path);
    void retr(const QString& path);
    // STOR: from REST's offset when one is set (resuming), else replacing the file.
    void stor(const QString& path);
    // APPE: after the end of the file, which is created when missing.
    void appe(const QString& path);

    bool isDataConnectionOpen() const { return m_dataConnectionOpen; }
    // A listing or download is being sent: the idle limit does not apply meanwhile.
    bool isSending() const { return m_dataSending; }

private:
    enum class StoreKind { Replace, Resume, Append };
    void store(const QString& path, StoreKind kind, qint64 offset);
    QByteArray listingText(qint32 itemId, bool longForm) const;
    // Replaces any passive listener by a new one in the configured port range; false
    // (and 425 answered) when none can be opened.
    bool openPassive();
    // After EPSV ALL only EPSV sets up data connections: `word` is refused with 503.
    bool refusedAfterEpsvAll(const char* word);
    QByteArray machineListingText() const;
    // The policy refuses this session's data connections in the clear: answered.
    bool refusedClearData();
    // Makes the data connection run TLS when PROT P asks for it.
    void protectDataConnection();
    void openDataConnection(DataAction action);
    void runDataAction(DataAction action);
    void acceptDataConnection(UniqueFd connection, const QString& peerAddress);
    void passiveConnectionFailed();
    void cantOpenDataConnection(); // 425, the session going on
    CDataSocket::Events dataEvents();
    void releaseDataSocket();
    void spyTransferEnded();
    void transferComplete();
    void transferAborted(const Reply& reply);
    void endTransfer(); // after 226, 425, 426, 553 or a failed start
    void listingContinuation();
    void downloadContinuation();
    void uploadContinuation();
    void recordUpload();

    CControlSocket& m_session;
    QString m_dataAddress; // PORT's target; the client's own address until then
    int m_dataPort = 0;
    bool m_dataConnectionOpen = false;
    bool m_dataSending = false;
    bool m_epsvAll = false; // EPSV ALL was sent: PORT, PASV and EPRT are refused
    qint64 m_restartOffset = 0;
    TransferState m_transfer; // data connections and the transfer under way
};

} // namespace wharfside::engine
