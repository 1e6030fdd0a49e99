// The Service page and the systemd service behind it, always on a scratch root given
// to systemctl with --root: the machine's own units are never read or changed.
#include "message_box_prompter.h"
#include "settings_dialog.h"
#include "systemd_service.h"
#include "temporary_settings.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace wharfside;
using namespace wharfside::console;

namespace {

// Asks systemctl, pointed at the scratch root, for the unit's enable state and returns its trimmed
// output, such as masked, enabled or disabled; if systemctl cannot be started the result is empty.
QString unitState(const QString& root)
{
    QProcess systemctl;
    systemctl.start("systemctl", {"--root=" + root, "is-enabled", "wharfside.service"});
    systemctl.waitForFinished();
    return QString::fromLocal8Bit(systemctl.readAllStandardOutput()).trimmed();
}

// The whole file as UTF-8, or empty when it cannot be opened, so a missing file compares equal to
// an empty expectation.
QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Options in aggregate order: the scratch root, systemctl as found on PATH, and the server path
// that the unit's ExecStart line is checked against.
CSystemdService::Options options(const QString& root)
{
    return {root, QStringLiteral("systemctl"), QStringLiteral("/opt/wharfside/sbin/wharfside")};
}

} // namespace

class ServicePageTest : public QObject {
    Q_OBJECT

private slots:
    // On an empty root the first read writes the unit and leaves it masked; that reads back as
    // Disabled with an empty user, while the unit itself runs the server with -s as the wharfside
    // user.
    void firstReadInstallsTheUnitMasked()
    {
        QTemporaryDir root;
        CSystemdService service(options(root.path()));
        const CSystemdService::Reading reading = service.read();
        QVERIFY(!reading.warning);
        QCOMPARE(reading.config.start, StartMode::Disabled);
        QCOMPARE(reading.config.user, QString());
        QCOMPARE(unitState(root.path()), QStringLiteral("masked"));
        const QString unit = fileText(service.unitPath());
        QVERIFY(unit.contains("\nExecStart=/opt/wharfside/sbin/wharfside -s\n"));
        QVERIFY(unit.contains("\nUser=wharfside\n"));
    }

    // Each successful apply returns no message; a new service object reading the same root gets
    // the same choice back, so the state is held in the files under the root and not in the
    // object.
    void startModesAndAccountRoundTrip()
    {
        QTemporaryDir root;
        CSystemdService service(options(root.path()));
        service.read();

        QCOMPARE(service.apply({StartMode::Automatic, QStringLiteral("ftpadmin")}),
                 std::optional<QString>());
        QCOMPARE(unitState(root.path()), QStringLiteral("enabled"));
        // Automatic enables the unit and writes a drop-in whose only setting is the chosen User.
        QCOMPARE(fileText(service.dropInPath()), QStringLiteral("[Service]\nUser=ftpadmin\n"));
        CSystemdService::Reading again = CSystemdService(options(root.path())).read();
        QCOMPARE(again.config.start, StartMode::Automatic);
        QCOMPARE(again.config.user, QStringLiteral("ftpadmin"));

        // Manual with no account disables the unit and removes the drop-in, so the user reads back
        // empty.
        QCOMPARE(service.apply({StartMode::Manual, {}}), std::optional<QString>());
        QCOMPARE(unitState(root.path()), QStringLiteral("disabled"));
        QVERIFY(!QFile::exists(service.dropInPath()));
        again = CSystemdService(options(root.path())).read();
        QCOMPARE(again.config.start, StartMode::Manual);
        QCOMPARE(again.config.user, QString());

        QCOMPARE(service.apply({StartMode::Disabled, {}}), std::optional<QString>());
        QCOMPARE(unitState(root.path()), QStringLiteral("masked"));
    }

    // Each row breaks one thing: systemctl is missing, which read() warns about; the user name
    // holds a newline and a second directive; or a plain file stands where the drop-in directory
    // belongs. An empty string means no warning or no message.
    void refusals_data()
    {
        QTest::addColumn<QString>("systemctl");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("dropInFolderIsAFile");
        QTest::addColumn<QString>("readWarning");
        QTest::addColumn<QString>("applyMessage");
        QTest::newRow("no systemd") << "/nonexistent/systemctl"
                                    << "" << false << CSystemdService::noSystemdText() << "";
        QTest::newRow("user name with a second line")
            << "systemctl"
            << "ftp\nExecStartPre=/bin/sh" << false << "" << CSystemdService::badUserText();
        QTest::newRow("drop-in cannot be written")
            << "systemctl"
            << "ftpadmin" << true << "" << CSystemdService::writeErrorText();
    }
    void refusals()
    {
        QFETCH(QString, systemctl);
        QFETCH(QString, user);
        QFETCH(bool, dropInFolderIsAFile);
        QFETCH(QString, readWarning);
        QFETCH(QString, applyMessage);
        QTemporaryDir root;
        CSystemdService::Options opts = options(root.path());
        opts.systemctl = systemctl;
        CSystemdService service(opts);
        // Putting a file at the drop-in directory's path makes creating that directory fail.
        if (dropInFolderIsAFile) {
            QVERIFY(QDir().mkpath(root.filePath("etc/systemd/system")));
            QFile blocker(root.filePath("etc/systemd/system/wharfside.service.d"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QCOMPARE(service.read().warning.value_or(QString()), readWarning);
        // The state from before apply is kept, because a refused apply must leave the unit state
        // unchanged and write no drop-in file.
        const QString before = unitState(root.path());
        QCOMPARE(service.apply({StartMode::Automatic, user}).value_or(QString()), applyMessage);
        QCOMPARE(unitState(root.path()), before); // nothing applied
        QVERIFY(!QFileInfo(service.dropInPath()).isFile());
    }

    void missingRightsAreReported()
    {
        // Root is not bound by file permissions, so the test would not hold there.
        if (::geteuid() == 0)
            QSKIP("root may write anywhere");
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("etc")));
        // etc is made read-and-enter only, so nothing can be written beneath it and read() warns.
        QFile::setPermissions(root.filePath("etc"), QFile::ReadOwner | QFile::ExeOwner);
        CSystemdService service(options(root.path()));
        QCOMPARE(service.read().warning.value_or(QString()),
                 CSystemdService::missingAndNoRightsText());
        // Write permission is restored so QTemporaryDir can remove the tree afterwards.
        QFile::setPermissions(root.filePath("etc"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A fresh root shows Disabled and the service's own account, with the user edit disabled until
    // This user is chosen; accept inside the scope applies the page, and a second dialog then
    // shows what was written.
    void pageShowsAndAppliesTheChoice()
    {
        QTemporaryDir root;
        testing::CTemporarySettings settings;
        CMessageBoxPrompter prompter;
        prompter.setScripted();
        {
            CSettingsDialog dialog(settings.store(), prompter, options(root.path()));
            QVERIFY(dialog.findChild<QRadioButton*>("disabled")->isChecked());
            QVERIFY(dialog.findChild<QRadioButton*>("ownAccount")->isChecked());
            QVERIFY(!dialog.findChild<QLineEdit*>("user")->isEnabled());
            dialog.findChild<QRadioButton*>("automatic")->setChecked(true);
            dialog.findChild<QRadioButton*>("thisUser")->setChecked(true);
            QVERIFY(dialog.findChild<QLineEdit*>("user")->isEnabled());
            dialog.findChild<QLineEdit*>("user")->setText(QStringLiteral("ftpadmin"));
            dialog.accept();
        }
        QCOMPARE(prompter.texts(), QStringList());
        QCOMPARE(unitState(root.path()), QStringLiteral("enabled"));
        CSettingsDialog dialog(settings.store(), prompter, options(root.path()));
        QVERIFY(dialog.findChild<QRadioButton*>("automatic")->isChecked());
        QCOMPARE(dialog.findChild<QLineEdit*>("user")->text(), QStringLiteral("ftpadmin"));
    }

    // Without systemd the dialog says so once while opening, and OK still writes the settings on
    // the other pages.
    void withoutSystemdTheOtherPagesAreStillWritten()
    {
        QTemporaryDir root;
        testing::CTemporarySettings settings;
        CMessageBoxPrompter prompter;
        prompter.setScripted();
        CSystemdService::Options opts = options(root.path());
        opts.systemctl = QStringLiteral("/nonexistent/systemctl");
        CSettingsDialog dialog(settings.store(), prompter, opts);
        QCOMPARE(prompter.texts(), QStringList{CSystemdService::noSystemdText()});
        dialog.findChild<QLineEdit*>("timeout")->setText(QStringLiteral("90"));
        dialog.accept();
        QCOMPARE(settings.store().read(settings::key::Timeout), 90);
        QCOMPARE(prompter.texts().size(), 1); // no second message for the skipped step
    }
};

QTEST_MAIN(ServicePageTest)
#include "service_page_test.moc"
