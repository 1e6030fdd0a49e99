#pragma once

// The admin channel: how the command line (and a console started later) reaches a
// running server, headless or not.
//
// Transport. A Unix stream socket "<base>.admin" beside the single-instance socket:
// <base> is runtimeFileBase() of the server's settings file, so the same settings
// store names the same socket. The file has mode 0600, and the server accepts only
// peers whose uid (SO_PEERCRED) is its own or root's; others are closed at once.
//
// Framing. Both ways, one JSON object per line: compact UTF-8 ending in "\n". A
// request line longer than kMaxRequestBytes, a line that is not a JSON object, or an
// object without a text "op" (or with members of the wrong type) closes that channel
// connection, with a line on the server's standard error; the server goes on.
//
// Requests. Each is answered by exactly one reply {"reply": <op>, "ok": true, ...}
// or {"reply": <op>, "ok": false, "error": <text>}, in the order of the requests.
//   who                        "rows": [row, ...]: the connection table, newest first
//   watch-table                "rows" as who, then the events "row" and "row-ended"
//   kick     "ids": [id, ...]  "reached", "missing": [id, ...]; the clients are
//                              disconnected without a reply
//   msg      "ids", "text"     "reached", "missing"; the text (at most 100 characters,
//                              one line) reaches each client after its next reply
//   broadcast "text"           "reached": the same to every connection
//   watch-console              then the events "console" and "console-dropped"
//   spy      "id"              "title": the connection's display name; then the "spy"
//                              events. The reply comes once the session has taken
//                              the spy, so all it does after the reply is seen. One
//                              spy per channel connection and per session: the last
//                              one attached wins, the other gets "closed".
//   unspy                      stops the spy of this channel connection
//   reload                     the server reads its activity-log switches again
//   activate                   the server shows itself (its console, when it has one);
//                              "window": whether it has one
// An unknown op is answered with ok false; the connection stays.
//
// Events (server to client, between replies, only after the request that asked):
//   {"event": "row", "row": row}           a connection added or changed, whole
//   {"event": "row-ended", "id": id}
//   {"event": "console", "text": text}     a SITE MSG text ("sender: message")
//   {"event": "console-dropped", "characters": n}  text lost to a slow reader
//   {"event": "spy", "kind": kind, ...}    kind "text" ("text": traffic as sent,
//       with line ends), "download-start" / "upload-start" ("file"), "download-percent"
//       / "upload-bytes" ("value"), "transfer-end", "dropped" ("characters"),
//       "closed" ("reason": "session-ended", "replaced" or "detached"; the last one)
// A row is {"id", "domain", "name", "when", "accepted", "downloads", "uploads", "activity",
// "address"}: "when" as the console's table shows it, "accepted" the same moment in
// seconds since the epoch, "address" the client's.
//
// Flow. The server never waits for a reader: while more than kMaxBacklogBytes wait
// to be sent to a client, it reads no further requests from it, keeps only the latest
// state of each changed row, up to the console's trimming limit of console text, and
// leaves spy events in their bounded feed, which drops its oldest.

#include "session_directory.h"
#include "spy_feed.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace wharfside::monitor::channel {

constexpr qsizetype kMaxRequestBytes = 4096;
constexpr qint64 kMaxBacklogBytes = 64 * 1024;
// A request line begun and not finished within this time closes its connection, and no
// more than so many connections are served at once: a client holds at most one
// descriptor, and only for a while, unless it speaks the protocol.
constexpr std::chrono::milliseconds kUnfinishedLineLimit{10'000};
constexpr int kMaxConnections = 64;

// The socket paths a client tries for the server of a settings file, best first; the
// first is where the server listens.
QStringList socketPaths(const QString& settingsFile);

// One line of the channel: the object and its "\n".
QByteArray encode(const QJsonObject& message);
// The object of one line (with or without its "\n"); none when it is not a JSON object.
std::optional<QJsonObject> decode(const QByteArray& line);

// Connection ids as the channel carries them: a JSON array of numbers.
QJsonArray idsToJson(const std::vector<quint16>& ids);

QJsonObject rowToJson(const engine::ConnectionRow& row);
engine::ConnectionRow rowFromJson(const QJsonObject& object);

// A spy event as the channel carries it, and back; none for an unknown kind.
QJsonObject spyEventToJson(const engine::SpyEvent& event);
std::optional<engine::SpyEvent> spyEventFromJson(const QJsonObject& object);
QJsonObject spyDroppedToJson(qint64 characters);

QString closeReasonName(engine::SpyClose reason);

} // namespace wharfside::monitor::channel
