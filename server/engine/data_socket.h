#pragma once

#include "data_channel.h"
#include "rate_limiter.h"
#include "reply_format.h"

#include "transfer_files.h"
#include "unique_fd.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace wharfside::engine {

// The data connection of one transfer: a listing, a download or an upload. Lives on
// its session's thread and is driven by that thread's event loop; it never blocks.
// Connecting (active mode) or accepted (passive mode) first, then handed one transfer,
// in either order; the transfer starts once both have happened.
//
// Every end of a transfer is reported through exactly one of the events, after the
// socket and the file have been closed. The owner then discards the object (with
// deleteLater(), since the report comes from inside its own handler) and must not
// expect further calls.
class CDataSocket : public QObject {
    Q_OBJECT
public:
    struct Events {
        std::function<void()> complete;                   // all sent or received
        std::function<void(const Reply& reply)> aborted;  // the reply that tells why
        std::function<void()> lost;                       // closed before any transfer
        std::function<void(int percent)> downloadPercent; // on each change
        std::function<void(qint64 bytes)> uploadProgress; // on each further kilobyte
    };

    static inline const Reply kCantOpen{425, QStringLiteral("Can't open data connection.")};
    static inline const Reply kAborted{426,
                                       QStringLiteral("Connection closed.  Transfer aborted.")};
    static inline const Reply kSessionNotResumed{
        425, QStringLiteral("Can't open data connection.  It did not resume the TLS session "
                            "of the control connection.")};
    static inline const Reply kDiskFull{553,
                                        QStringLiteral("Transfer aborted.  Allocation exceeded.")};

    // At most this much file data is held in memory per transfer.
    static constexpr qsizetype kBufferSize = 64 * 1024;

    // Starts a non-blocking connection from localAddress (system-chosen port; any
    // address when empty) to address:port, both in the interface scopeId when they are
    // link-local IPv6. Empty when it fails at once.
    static std::unique_ptr<CDataSocket> connectTo(const QString& localAddress,
                                                  const QString& address, quint16 port,
                                                  Events events, quint32 scopeId = 0);
    // Takes over a connection accepted on a passive port.
    CDataSocket(UniqueFd connected, Events events);
    ~CDataSocket() override;

    // Holds the next download or upload to this many bytes per second on average (0:
    // no limit); given before the hand-over. A held transfer waits on a timer of this
    // thread, so it neither spins nor holds up the thread's other sessions.
    void limitRate(qint64 bytesPerSecond);
    // Runs TLS on this connection, as the server side, before its transfer moves any
    // byte; with `requireResumption` the client must resume a session of the control
    // connection named by `sessionContext`.
    void protect(const tls::CTlsContext& context, const QByteArray& sessionContext,
                 bool requireResumption);

    // Hand-overs: exactly one per data socket.
    void sendText(QByteArray text);
    void sendFile(HostFile file, qint64 offset, qint64 recordedSize);
    void receiveFile(HostFile file);

    // A listing or a download is under way: the session's idle time-out waits for it.
    bool isSending() const { return m_mode == Mode::Text || m_mode == Mode::Download; }
    bool hasTransfer() const { return m_mode != Mode::None; }
    // Stops at once without any report: socket and file closed, no more events.
    void shutdown();

private:
    enum class Mode { None, Text, Download, Upload };
    enum class Flow { Wait, Done };

    CDataSocket(UniqueFd fd, bool connecting, Events events);
    void onReadable();
    void onWritable();
    void openChannel(); // the TLS handshake, until it is done or fails
    // A channel call waits for `direction`; nullopt when nothing is waited for beyond
    // what the transfer itself watches.
    void setWait(std::optional<CDataChannel::Direction> direction);
    Flow pumpFileDirect();
    void updateNotifiers();
    Flow pumpText();
    // Sends what the socket takes of data[sent, size), moving `sent` on: Done when all
    // is sent, Wait when the socket is full or the transfer was aborted (426).
    Flow sendPending(const char* data, qsizetype size, qsizetype& sent);
    void sendFirstBytes();
    Flow pumpDownload();
    // The next piece of a download into the buffer, at most `most` bytes: its size, 0
    // at the end of the file, -1 on a read error.
    ssize_t readChunk(qint64 most = kBufferSize);
    // Under a rate limit: how much of `wanted` may move now; 0 after arranging to
    // wait (the notifier that drives the transfer rests until the time has passed).
    qint64 rateAllowance(qint64 wanted);
    void spendAllowance(qint64 bytes);
    Flow pumpUpload();
    Flow copyUpload();
    ssize_t writeAll(const char* data, qsizetype size); // -1 unless all was written
    void countRead(qint64 bytes);
    bool discardIncoming(); // false when the peer has closed
    void finish();
    void abort(const Reply& reply);

    UniqueFd m_socket;
    std::unique_ptr<CDataChannel> m_channel;
    bool m_opening = false; // the channel's handshake runs before the transfer
    std::optional<CDataChannel::Direction> m_wait;
    std::unique_ptr<QSocketNotifier> m_readNotifier, m_writeNotifier;
    Events m_events;
    bool m_connecting = false;
    bool m_dataBeforeSetup = false;
    Mode m_mode = Mode::None;

    HostFile m_file;
    QByteArray m_text; // a listing
    qsizetype m_textSent = 0;
    qint64 m_fileOffset = 0; // next byte of the file to send
    qint64 m_recordedSize = 0;
    qint64 m_fileEnd = 0;    // the host file's length when a download starts
    qint64 m_bytesMoved = 0; // file bytes read for a download, written for an upload
    int m_lastPercent = 0;
    qint64 m_lastKilobyte = 0;
    std::unique_ptr<char[]> m_buffer; // the file data of a download or an upload
    qsizetype m_bufferUsed = 0, m_bufferSent = 0;

    std::optional<CRateLimiter> m_limiter; // none: the transfer runs at full speed
    std::unique_ptr<QTimer> m_rateWait;    // ends the wait of a held transfer
    bool m_heldByRate = false;
};

} // namespace wharfside::engine
