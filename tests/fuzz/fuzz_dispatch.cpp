// Command lines through a whole session with no database and no socket, logged out or
// logged in: every line gets a complete reply and nothing breaks. PORT and PASV lines
// are left out, as they would open real connections; their arguments have a target
// of their own.
#include "activity_log.h"
#include "command_reader.h"
#include "control_socket.h"
#include "records.h"
#include "temporary_settings.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace wharfside;
using namespace wharfside::engine;

namespace {

struct Fixture {
    wharfside::testing::CTemporarySettings settings;
    data::CActivityLog activityLog{nullptr};
    CServerContext context{settings.store(), nullptr, activityLog, {}, {}};
    data::CDatabase unopened;
};

bool opensAConnection(const QByteArray& line)
{
    const QByteArray word = line.left(4).toUpper();
    return word == "PORT" || word == "PASV";
}

// A reply ends in a line feed, and its last line is a code and a blank.
bool isWholeReply(const QByteArray& out)
{
    if (!out.endsWith('\n'))
        return false;
    const qsizetype start = out.lastIndexOf('\n', out.size() - 2) + 1;
    const QByteArray last = out.mid(start);
    return last.size() >= 4 && std::isdigit(static_cast<unsigned char>(last[0])) &&
           std::isdigit(static_cast<unsigned char>(last[1])) &&
           std::isdigit(static_cast<unsigned char>(last[2])) && last[3] == ' ';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture* fixture = [] {
        // Every abandoned command tells the operator's log; here that is only noise.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return new Fixture; // one settings folder for the whole run
    }();
    if (size == 0)
        return 0;
    const bool loggedIn = data[0] & 1;

    std::vector<QByteArray> lines;
    CCommandReader reader({[&lines](const QByteArray& line) { lines.push_back(line); },
                           [&lines] { lines.push_back(QByteArray(300, 'x')); }});
    reader.feed(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    CControlSocket session(fixture->context,
                           ConnectionInfo{1, "127.0.0.1", 40000, {}, "127.0.0.1", 1});
    session.takeQueuedOutput();
    if (loggedIn) {
        data::CDBUser user(fixture->unopened);
        user.m_ID = 7;
        user.m_Login = "fuzz";
        user.m_Domain = 1;
        user.m_Group = 2;
        session.account().giveName("fuzz");
        session.account().logInNamed(user, 0);
        session.account().setSiteRights({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    }
    for (const QByteArray& line : lines) {
        if (opensAConnection(line))
            continue;
        session.receive(line + "\r\n");
        const QByteArray out = session.takeQueuedOutput();
        if (!out.isEmpty() && !isWholeReply(out))
            std::abort();
        if (line.left(4).toUpper() == "QUIT")
            break;
    }
    return 0;
}
