// The four report windows and System › Clear Log: what each window offers, that OK
// writes the report and opens the viewer, and what a file that cannot be written or a
// Cancel does. The reports' contents have tests of their own, without windows.
#include "console_test_support.h"
#include "domain_seeding.h"
#include "main_frame.h"
#include "message_box_prompter.h"
#include "records.h"
#include "report_dialog.h"
#include "temporary_settings.h"
#include "test_database.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace wharfside;
using namespace wharfside::console;
using tools::ReportKind;
using tools::ReportSelection;

// Registers both types with Qt's meta-type system so QTest::addColumn and QFETCH can carry them as
// columns in the table-driven tests below.
Q_DECLARE_METATYPE(tools::ReportKind)
Q_DECLARE_METATYPE(tools::ReportSelection)

namespace {

// A viewer that notes which file it was asked to show, in `viewed` beside itself.
class CRecordingViewer {
public:
    // Writes a shell script into a private temporary directory and points VISUAL at it, so a
    // viewer started through VISUAL runs this script; the previous VISUAL value is saved for the
    // destructor to put back.
    CRecordingViewer()
    {
        QFile script(m_dir.filePath(QStringLiteral("viewer")));
        script.open(QIODevice::WriteOnly);
        // The script prints its first argument into viewed.tmp and then renames that to viewed, so
        // a reader polling for viewed sees either nothing or the whole name, never part of it; the
        // directory is found from the script's own path.
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/viewed.tmp\"\n"
                     "mv \"$(dirname \"$0\")/viewed.tmp\" \"$(dirname \"$0\")/viewed\"\n");
        // Owner read, write and execute: the execute bit is needed for the script to be started by
        // its path.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_saved = qgetenv("VISUAL");
        qputenv("VISUAL", QFile::encodeName(script.fileName()));
    }
    ~CRecordingViewer() { qputenv("VISUAL", m_saved); }
    // Copying is deleted because each object owns its temporary directory and the single saved
    // VISUAL value it restores.
    CRecordingViewer(const CRecordingViewer&) = delete;
    CRecordingViewer& operator=(const CRecordingViewer&) = delete;

    // The file the viewer was started on; empty until it has run.
    QString viewed() const
    {
        // Only the renamed file is read, never viewed.tmp; until the script has run the open fails
        // and an empty string comes back, which QTRY_COMPARE keeps polling past.
        QFile file(m_dir.filePath(QStringLiteral("viewed")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

private:
    // Removed with the object, taking the script and its output with it.
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

// Precondition: the dialog holds a QDialogButtonBox that offers an Ok button.
QPushButton* okButton(const QDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

} // namespace

// One SQLite test database serves every test in the case, while each test builds its own dialog or
// main window over it.
class ReportDialogTest : public QObject {
    Q_OBJECT

private:
    // Declared before m_db so that it already exists when connect() runs in m_db's initializer.
    testing::TestDatabase m_database{testing::TestBackend::SQLite};
    std::unique_ptr<data::CDatabase> m_db = m_database.connect();
    QTemporaryDir m_dir;
    CMessageBoxPrompter m_prompter;

    // Counts every row in the log table; the query result is dereferenced directly, so the query
    // must succeed.
    int logRows() const { return m_db->queryValue("select count(*) from log")->toInt(); }

private slots:
    // Runs once before the first test, so every test sees the same seeded domain data.
    void initTestCase() { admin::seeding::ensureDefaultDomain(*m_db); }
    void init()
    {
        // A fresh prompter before each test, so texts() counts only this test's messages and no
        // preset answer carries over from an earlier test.
        m_prompter = CMessageBoxPrompter();
        m_prompter.setScripted();
    }

    // One row per report kind: the expected window title, the default output file name, the output
    // edit's length limit, and the check box captions in the order findChildren returns them.
    void windowsOfferTheirOutputAndBoxes_data()
    {
        QTest::addColumn<ReportKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("lengthLimit");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("users") << ReportKind::Users << "User Report"
                               << "User Report.txt" << 128 << QStringList{"&Selected Domain Only"};
        QTest::newRow("files") << ReportKind::Files << "File Report"
                               << "File Report.txt" << 50
                               << QStringList{"&Directory Summaries Only", "&Selected Entry Only"};
        QTest::newRow("tree") << ReportKind::Tree << "Directory Tree Report"
                              << "Tree Report.txt" << 50 << QStringList{"&Selected Entry Only"};
        // No limit of its own: the edit's largest.
        QTest::newRow("log") << ReportKind::Log << "Log Report"
                             << "Log Report.txt" << 32767 << QStringList{"&Selected Entry Only"};
    }
    void windowsOfferTheirOutputAndBoxes()
    {
        QFETCH(ReportKind, kind);
        QFETCH(QString, title);
        QFETCH(QString, output);
        QFETCH(int, lengthLimit);
        QFETCH(QStringList, boxes);
        tools::CReports reports(*m_db, m_prompter);
        CReportDialog dialog(kind, reports, m_prompter);
        QCOMPARE(dialog.windowTitle(), title);
        auto* edit = dialog.findChild<QLineEdit*>("reportOutput");
        QCOMPARE(edit->text(), output);
        QCOMPARE(edit->maxLength(), lengthLimit);
        QStringList shown;
        // Every box must start unchecked, and the captions must match exactly and in order, so an
        // extra or missing box also fails.
        for (const QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
            shown << box->text();
            QVERIFY(!box->isChecked());
        }
        QCOMPARE(shown, boxes);
        // Without a directory window nothing is selected.
        QVERIFY(!dialog.findChild<QCheckBox*>("selectedOnly")->isEnabled());
        // Only the file report's summaries box does not depend on a selection, so it alone starts
        // enabled.
        if (kind == ReportKind::Files)
            QVERIFY(dialog.findChild<QCheckBox*>("summariesOnly")->isEnabled());
    }

    // The selection box is offered only for a selection of a kind the report takes.
    void selectionEnablesTheBoxOfAReportThatTakesIt_data()
    {
        // Each row puts one nonzero id into the selection, in the field its name gives; the
        // enabled column says whether that kind of selection is one the report accepts.
        QTest::addColumn<ReportKind>("kind");
        QTest::addColumn<ReportSelection>("selection");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("users, domain") << ReportKind::Users << ReportSelection{1, 0, 0, 0} << true;
        QTest::newRow("users, user") << ReportKind::Users << ReportSelection{0, 0, 4, 0} << false;
        QTest::newRow("files, directory")
            << ReportKind::Files << ReportSelection{0, 0, 0, 9} << true;
        QTest::newRow("files, group") << ReportKind::Files << ReportSelection{0, 2, 0, 0} << false;
        QTest::newRow("tree, group") << ReportKind::Tree << ReportSelection{0, 2, 0, 0} << true;
        QTest::newRow("log, group") << ReportKind::Log << ReportSelection{0, 2, 0, 0} << false;
        QTest::newRow("log, user") << ReportKind::Log << ReportSelection{0, 0, 4, 0} << true;
    }
    void selectionEnablesTheBoxOfAReportThatTakesIt()
    {
        QFETCH(ReportKind, kind);
        QFETCH(ReportSelection, selection);
        QFETCH(bool, enabled);
        tools::CReports reports(*m_db, m_prompter);
        CReportDialog dialog(kind, reports, m_prompter);
        // Each call to setSelection decides again whether the box is enabled.
        dialog.setSelection(selection);
        auto* box = dialog.findChild<QCheckBox*>("selectedOnly");
        QCOMPARE(box->isEnabled(), enabled);
        if (!enabled)
            return;
        // Once the box is checked, request() must carry selectedOnly and the selection it was
        // given.
        box->setChecked(true);
        const tools::ReportRequest request = dialog.request();
        QVERIFY(request.selectedOnly);
        // Only group and directory are compared; for the users and log rows the id sits in another
        // field, so these two checks compare zeros.
        QCOMPARE(request.selection.group, selection.group);
        QCOMPARE(request.selection.directory, selection.directory);
        // A later selection the report does not take clears the box.
        dialog.setSelection({});
        QVERIFY(!box->isChecked());
    }

    // From the Reports menu of a console over the database, attached or not.
    void okWritesTheReportAndOpensItInTheViewer()
    {
        // Declared first, so it is destroyed last and VISUAL is restored only after the frame is
        // gone.
        const CRecordingViewer viewer;
        // The console is pointed at the test database through the settings, just as a user's
        // settings would point it.
        testing::CTemporarySettings settings;
        settings.store().write(settings::key::Database, m_database.dsn());
        settings.store().write(settings::key::DBLogin, m_database.login());
        settings.store().write(settings::key::DBPassword, m_database.password());
        engine::CSessionDirectory sessions;
        data::CActivityLog activityLog(nullptr);
        // Fields in the order CServedConsole fills them: settings, session directory, activity
        // log, shutdown callback (here doing nothing), service root options (here m_dir) and an
        // auto-refresh callback left empty.
        CMainFrame frame(
            {settings.store(), sessions, activityLog, [] {}, {m_dir.path(), {}, {}}, {}},
            m_prompter);
        const QString output = m_dir.filePath(QStringLiteral("users.txt"));
        // Installed before the action fires, because the report window opens modally and trigger()
        // does not return until the window closes.
        testing::whenModalOpens([&](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("User Report"));
            dialog.findChild<QLineEdit*>("reportOutput")->setText(output);
            QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        });
        frame.findChild<QAction*>("actionReportUsers")->trigger();

        QFile written(output);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        // Only the opening is checked: a blank CRLF line followed by the title padded with spaces;
        // the text also has to contain the anonymous login.
        QVERIFY(text.startsWith("\r\n                                 User Report\r\n"));
        QVERIFY(text.contains("anonymous"));
        // Polls because the viewer runs as a separate process and can finish after trigger() has
        // returned.
        QTRY_COMPARE(viewer.viewed(), output);
        // Success raises no message at all.
        QVERIFY(m_prompter.texts().isEmpty());
    }

    void aFileThatCannotBeWrittenIsReportedAndNotViewed()
    {
        const CRecordingViewer viewer;
        tools::CReports reports(*m_db, m_prompter);
        CReportDialog dialog(ReportKind::Log, reports, m_prompter);
        dialog.findChild<QLineEdit*>("reportOutput")
            ->setText(m_dir.filePath(QStringLiteral("no such folder/Log Report.txt")));
        // accept() is called directly; the dialog still closes as Accepted even though the write
        // failed, and the failure arrives as exactly one prompter message.
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(m_prompter.texts(), QStringList{"Unable to write report file."});
        // The report does not create the missing folder on its way to writing the file.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("no such folder"))));
    }

    void clearLogAsksFirstAndEmptiesTheLogOnOk()
    {
        // Three log rows are written through the record class, so the clear below has rows to
        // remove.
        for (int i = 0; i < 3; ++i) {
            data::CDBLog row(*m_db);
            row.addNew();
            row.m_UserID = 1, row.m_IP = QStringLiteral("192.0.2.1"), row.m_ActionID = 3;
            row.m_TimeStamp = QDateTime::currentDateTime();
            row.update();
        }
        testing::CTemporarySettings settings;
        settings.store().write(settings::key::Database, m_database.dsn());
        settings.store().write(settings::key::DBLogin, m_database.login());
        settings.store().write(settings::key::DBPassword, m_database.password());
        engine::CSessionDirectory sessions;
        data::CActivityLog activityLog(nullptr);
        CMainFrame frame(
            {settings.store(), sessions, activityLog, [] {}, {m_dir.path(), {}, {}}, {}},
            m_prompter);
        QAction* clear = frame.findChild<QAction*>("actionClearLog");

        // Cancel comes first: the question is shown once and all three rows stay.
        m_prompter.presetAnswer(data::IPrompter::Answer::Cancel);
        clear->trigger();
        QCOMPARE(m_prompter.texts(), QStringList{"Clearing activity log.  Are you really sure?"});
        QCOMPARE(logRows(), 3);

        // With Ok preset, a second trigger asks again, which makes two texts in all, and the table
        // ends up empty.
        m_prompter.presetAnswer(data::IPrompter::Answer::Ok);
        clear->trigger();
        QCOMPARE(m_prompter.texts().size(), 2);
        QCOMPARE(logRows(), 0);
    }

    void aDatabaseThatCannotBeOpenedIsReportedAndNoWindowOpens()
    {
        testing::CTemporarySettings settings;
        // A data source name that cannot be opened, with no login or password written.
        settings.store().write(settings::key::Database, QStringLiteral("No Such Source"));
        engine::CSessionDirectory sessions;
        data::CActivityLog activityLog(nullptr);
        CMainFrame frame(
            {settings.store(), sessions, activityLog, [] {}, {m_dir.path(), {}, {}}, {}},
            m_prompter);
        // No modal handler is installed here, so if either action opened a window the test would
        // sit waiting for input.
        frame.findChild<QAction*>("actionReportLog")->trigger();
        frame.findChild<QAction*>("actionClearLog")->trigger();
        QCOMPARE(m_prompter.texts().size(), 2); // the data source's message, each time
        // Only that the message is not empty is checked; its wording is not fixed by this test.
        QVERIFY(!m_prompter.texts().front().isEmpty());
    }
};

// Creates the application object the widgets need, then runs each private slot as a test, calling
// init() before each one.
QTEST_MAIN(ReportDialogTest)
#include "report_dialog_test.moc"
