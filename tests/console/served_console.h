#pragma once

#include "ftp_test_client.h"
#include "main_frame.h"
#include "message_box_prompter.h"
#include "records.h"
#include "server_host.h"
#include "temporary_settings.h"
#include "test_database.h"

#include "domain_seeding.h"

#include <QFile>
#include <QMdiArea>
#include <QTemporaryDir>

#include <memory>

namespace wharfside::testing {

// The file every anonymous client may download: /pub/ten.bin, this many bytes.
constexpr qint64 kDownloadSize = 10000;
inline const QString kDownloadName = QStringLiteral("ten.bin");

// Gives the anonymous user of the Default domain a directory "pub" on `hostDir` that
// holds ten.bin (written there too; kDownloadSize bytes unless told otherwise), and its
// group the right to SITE MSG.
inline void seedAnonymousDownload(data::CDatabase& db, const QString& hostDir,
                                  qint64 size = kDownloadSize)
{
    admin::seeding::ensureDefaultDomain(db);
    data::CDBUser anonymous(db);
    anonymous.setFilter(QStringLiteral("login='anonymous'"));
    anonymous.open();
    const auto entry = [&](qint32 parent, const QString& name, bool directory) {
        data::CDBFile row(db);
        row.addNew();
        row.m_Name = name;
        row.m_Parent = parent;
        row.m_Directory = directory;
        row.m_Path = directory ? hostDir : QString();
        row.m_Size = directory ? 0 : size;
        row.m_UserID = anonymous.m_ID;
        row.m_GroupID = anonymous.m_Group;
        row.m_Domain = anonymous.m_Domain;
        row.m_UserRead = row.m_UserWrite = row.m_UserExecute = true;
        row.m_OtherRead = row.m_OtherExecute = true;
        row.m_Created = row.m_Modified = row.m_LastRead = QDateTime::currentDateTime().addSecs(-60);
        row.update();
        return row.m_ID;
    };
    data::CDBSite msg(db);
    msg.setFilter(QStringLiteral("name='MSG'"));
    msg.open();
    data::CDBSiteList right(db);
    right.addNew();
    right.m_GroupID = anonymous.m_Group;
    right.m_SiteID = msg.m_ID;
    right.m_DomainID = anonymous.m_Domain;
    right.update();
    const qint32 pub = entry(anonymous.m_RootDirectory, QStringLiteral("pub"), true);
    entry(pub, kDownloadName, false);
    QFile file(hostDir + QLatin1Char('/') + kDownloadName);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'w'));
}

class CRecordedMessages : public host::IOperatorMessages {
public:
    void show(const QString& text) override { texts << text; }
    QStringList texts;
};

// A running server in this process on a fresh SQLite database with the anonymous
// download, and the console's main window over it. Questions are answered from the
// prompter's preset answers.
struct CServedConsole {
    TestDatabase database{TestBackend::SQLite};
    QTemporaryDir files;
    CTemporarySettings settings;
    std::unique_ptr<data::CDataObjects> data;
    data::CActivityLog activityLog{nullptr};
    std::unique_ptr<engine::CServerContext> context;
    CRecordedMessages messages;
    std::unique_ptr<host::CServerHost> server;
    QTemporaryDir serviceRoot;
    console::CMessageBoxPrompter prompter;
    std::unique_ptr<console::CMainFrame> frame;
    quint16 port = freePort();

    explicit CServedConsole(qint64 downloadSize = kDownloadSize)
    {
        data = std::make_unique<data::CDataObjects>(database.connect());
        seedAnonymousDownload(data->db(), files.path(), downloadSize);
        activityLog.setData(data.get());
        settings.store().write(settings::key::Port, port);
        // An aggregate that can neither move nor copy: built in place.
        context.reset(
            new engine::CServerContext{settings.store(), data.get(), activityLog, {}, {}});
        server = std::make_unique<host::CServerHost>(*context, messages);
        prompter.setScripted();
        frame = std::make_unique<console::CMainFrame>(
            console::ConsoleServer{settings.store(),
                                   context->sessions,
                                   activityLog,
                                   [this] { server->shutdown(); },
                                   {serviceRoot.path(), {}, {}},
                                   [this] { server->rescheduleAutoRefresh(); }},
            prompter);
        frame->show();
        server->start();
    }
    ~CServedConsole()
    {
        frame.reset();
        server.reset(); // ends every session and waits for their threads
        activityLog.setData(nullptr);
    }

    std::unique_ptr<CFtpTestClient> client()
    {
        auto ftp = std::make_unique<CFtpTestClient>(port);
        return ftp->greeted() ? std::move(ftp) : nullptr;
    }
};

} // namespace wharfside::testing
