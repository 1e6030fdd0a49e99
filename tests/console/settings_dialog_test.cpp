// The settings dialog: what it shows, what it refuses and what OK and Cancel write.
#include "message_box_prompter.h"
#include "settings_dialog.h"
#include "temporary_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace wharfside;
using namespace wharfside::console;
namespace key = wharfside::settings::key;

// Every dialog here runs its Service page on the scratch root declared below, and each test uses
// its own temporary settings store.
class SettingsDialogTest : public QObject {
    Q_OBJECT

private:
    // The Service page works on a scratch root, never on the machine's own units.
    QTemporaryDir m_serviceRoot;
    // Only the root is set here; the systemctl program and the server path are left empty.
    CSystemdService::Options service() const { return {m_serviceRoot.path(), {}, {}}; }

private slots:
    // timeoutProblem returns the text to show, or nothing at all. 29 and 7201 fall outside the
    // range, while 30 and 7200 are accepted. A number too large for int still gets the range text,
    // blanks around the number are allowed, and a minus sign counts as not an integer.
    void timeoutRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("problem");
        const QString range = QStringLiteral("Please enter an integer between 30 and 7200.");
        const QString integer = QStringLiteral("Please enter an integer.");
        QTest::newRow("below") << "29" << range;
        QTest::newRow("lowest") << "30" << QString();
        QTest::newRow("highest") << "7200" << QString();
        QTest::newRow("above") << "7201" << range;
        QTest::newRow("huge") << "99999999999" << range;
        QTest::newRow("blanks around") << " 600 " << QString();
        QTest::newRow("empty") << "" << integer;
        QTest::newRow("negative") << "-40" << integer;
        QTest::newRow("text") << "10 min" << integer;
    }
    void timeoutRange()
    {
        QFETCH(QString, typed);
        QFETCH(QString, problem);
        QCOMPARE(timeoutProblem(typed).value_or(QString()), problem);
    }

    // Nothing has been written beforehand, so every field shows its default, and the pages come in
    // the order listed below.
    void opensWithTheDefaultsOfAnEmptyStore()
    {
        testing::CTemporarySettings settings;
        CMessageBoxPrompter prompter;
        prompter.setScripted();
        CSettingsDialog dialog(settings.store(), prompter, service());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(dialog.findChild<QLineEdit*>("timeout")->text(), QStringLiteral("600"));
        QCOMPARE(dialog.findChild<QComboBox*>("database")->currentText(),
                 QStringLiteral("Wharfside"));
        QCOMPARE(dialog.findChild<QLineEdit*>("login")->text(), QStringLiteral("Admin"));
        QCOMPARE(dialog.findChild<QLineEdit*>("password")->echoMode(), QLineEdit::Password);
        // Counts the check boxes whose object name starts with Log.
        QCOMPARE(dialog.findChildren<QCheckBox*>(QRegularExpression("^Log")).size(), 12);
        auto* tabs = dialog.findChild<QTabWidget*>("settingsPages");
        QStringList pages;
        for (int i = 0; i < tabs->count(); ++i)
            pages << tabs->tabText(i);
        QCOMPARE(pages, (QStringList{"General", "Database", "Logging", "Service", "TLS"}));
        QCOMPARE(dialog.findChild<QComboBox*>("tlsPolicy")->currentText(),
                 QStringLiteral("Allowed"));
        QVERIFY(dialog.findChild<QCheckBox*>("tlsSessionReuse")->isChecked());
    }

    void leavingGeneralWithABadTimeoutIsRefused()
    {
        testing::CTemporarySettings settings;
        CMessageBoxPrompter prompter;
        prompter.setScripted();
        CSettingsDialog dialog(settings.store(), prompter, service());
        auto* tabs = dialog.findChild<QTabWidget*>("settingsPages");
        auto* timeout = dialog.findChild<QLineEdit*>("timeout");

        timeout->setText(QStringLiteral("29"));
        // Switching to index 2 tries to leave General; with the timeout at 29 the tab snaps back
        // to index 0 and the range message is shown.
        tabs->setCurrentIndex(2);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(prompter.texts().value(0),
                 QStringLiteral("Please enter an integer between 30 and 7200."));
        dialog.accept(); // OK is refused the same way, and writes nothing
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!settings.store().contains(key::Timeout));

        // With a valid edge value the switch goes through and no new message appears; the two
        // texts are from the refused switch and the refused OK.
        timeout->setText(QStringLiteral("7200"));
        tabs->setCurrentIndex(2);
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(prompter.texts().size(), 2);
    }

    // The first dialog is cancelled inside its own scope, and none of its changes may reach the
    // store, whether or not a settings file was created.
    void okWritesEveryPageAndCancelNothing()
    {
        testing::CTemporarySettings settings;
        CMessageBoxPrompter prompter;
        prompter.setScripted();
        {
            CSettingsDialog dialog(settings.store(), prompter, service());
            dialog.findChild<QLineEdit*>("timeout")->setText(QStringLiteral("45"));
            dialog.findChild<QCheckBox*>("LogDOWNLOAD")->setChecked(true);
            dialog.findChild<QLineEdit*>("mail")->setText(QStringLiteral("ops@example.org"));
            dialog.reject();
        }
        QVERIFY(!QFile::exists(settings.filePath()) || !settings.store().contains(key::Timeout));
        QVERIFY(!settings.store().contains(key::LogDOWNLOAD));

        CSettingsDialog dialog(settings.store(), prompter, service());
        dialog.findChild<QLineEdit*>("timeout")->setText(QStringLiteral("45"));
        dialog.findChild<QLineEdit*>("mail")->setText(QStringLiteral("ops@example.org"));
        dialog.findChild<QCheckBox*>("lookup")->setChecked(true);
        // The list is editable, so a name that is not in the list can be typed in and stored.
        dialog.findChild<QComboBox*>("database")->setCurrentText(QStringLiteral("Typed DSN"));
        dialog.findChild<QLineEdit*>("login")->setText(QStringLiteral("ftp"));
        dialog.findChild<QLineEdit*>("password")->setText(QStringLiteral("s;cret"));
        dialog.findChild<QCheckBox*>("LogDOWNLOAD")->setChecked(true);
        dialog.findChild<QCheckBox*>("LogLOGOUT")->setChecked(true);
        // The third policy in the list, which is stored as the number 2 under the TLS key.
        dialog.findChild<QComboBox*>("tlsPolicy")->setCurrentIndex(2);
        // The leading blank is trimmed on write.
        dialog.findChild<QLineEdit*>("tlsCertificate")
            ->setText(QStringLiteral(" /etc/ftp/chain.pem"));
        dialog.findChild<QLineEdit*>("tlsKey")->setText(QStringLiteral("/etc/ftp/key.pem"));
        dialog.findChild<QCheckBox*>("tlsSessionReuse")->setChecked(false);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        auto& store = settings.store();
        QCOMPARE(store.read(key::Timeout), 45);
        QCOMPARE(store.read(key::Mail), QStringLiteral("ops@example.org"));
        QCOMPARE(store.read(key::Lookup), 1);
        QCOMPARE(store.read(key::Database), QStringLiteral("Typed DSN"));
        QCOMPARE(store.read(key::DBLogin), QStringLiteral("ftp"));
        QCOMPARE(store.read(key::DBPassword), QStringLiteral("s;cret"));
        QCOMPARE(store.read(key::LogDOWNLOAD), 1);
        QCOMPARE(store.read(key::LogLOGOUT), 1);
        QCOMPARE(store.read(key::TLS), 2);
        QCOMPARE(store.read(key::TLSCertificate), QStringLiteral("/etc/ftp/chain.pem"));
        QCOMPARE(store.read(key::TLSKey), QStringLiteral("/etc/ftp/key.pem"));
        // TLSProtectData was never touched in the dialog, yet it is still written, as 1.
        QCOMPARE(store.read(key::TLSProtectData), 1);
        QCOMPARE(store.read(key::TLSSessionReuse), 0);
        // Unchecked switches are written too, as 0.
        QVERIFY(store.contains(key::LogUPLOAD));
        QCOMPARE(store.read(key::LogUPLOAD), 0);
    }

    // Each row gives the low port, the high port and the address, then the object name of the
    // field that should be refused. A 0 or empty port means no limit. A low port of 21 is refused,
    // as are ports above 65535, non-digits, a high port below the low one, and any address that is
    // not dotted IPv4.
    void passiveFields_data()
    {
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("badField"); // empty: accepted
        QTest::newRow("all open") << "0"
                                  << ""
                                  << "" << QString();
        QTest::newRow("a range") << "50000"
                                 << "50099"
                                 << "203.0.113.5" << QString();
        QTest::newRow("one port") << "50000"
                                  << "50000"
                                  << " 203.0.113.5 " << QString();
        QTest::newRow("only a floor") << "40000"
                                      << "0"
                                      << "" << QString();
        QTest::newRow("system port") << "21"
                                     << "0"
                                     << ""
                                     << "passivePortMin";
        QTest::newRow("beyond 65535") << "0"
                                      << "65536"
                                      << ""
                                      << "passivePortMax";
        QTest::newRow("not a number") << "5e4"
                                      << "0"
                                      << ""
                                      << "passivePortMin";
        QTest::newRow("upside down") << "50099"
                                     << "50000"
                                     << ""
                                     << "passivePortMax";
        QTest::newRow("IPv6 address") << "0"
                                      << "0"
                                      << "2001:db8::1"
                                      << "passiveAddress";
        QTest::newRow("host name") << "0"
                                   << "0"
                                   << "ftp.example.org"
                                   << "passiveAddress";
    }
    void passiveFields()
    {
        QFETCH(QString, low);
        QFETCH(QString, high);
        QFETCH(QString, address);
        QFETCH(QString, badField);
        testing::CTemporarySettings settings;
        CMessageBoxPrompter prompter;
        prompter.setScripted();
        CSettingsDialog dialog(settings.store(), prompter, service());
        // Shown and activated so the focus check below is meaningful; focusWidget only reflects a
        // window that is active.
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.findChild<QLineEdit*>("passivePortMin")->setText(low);
        dialog.findChild<QLineEdit*>("passivePortMax")->setText(high);
        dialog.findChild<QLineEdit*>("passiveAddress")->setText(address);
        auto* tabs = dialog.findChild<QTabWidget*>("settingsPages");
        // Index 1 leaves the General page, which checks the passive fields first.
        tabs->setCurrentIndex(1);
        dialog.accept();
        if (!badField.isEmpty()) {
            // Refused on leaving the page and on OK alike, back at the field, nothing written.
            QCOMPARE(tabs->currentIndex(), 0);
            QCOMPARE(prompter.texts().size(), 2);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(QApplication::focusWidget()->objectName(), badField);
            QVERIFY(!settings.store().contains(key::PassivePortMin));
            return;
        }
        QCOMPARE(prompter.texts().size(), 0);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Empty high text converts to 0 with toInt, and that is the value stored.
        QCOMPARE(settings.store().read(key::PassivePortMin), low.toInt());
        QCOMPARE(settings.store().read(key::PassivePortMax), high.toInt());
        QCOMPARE(settings.store().read(key::PassiveAddress), address.trimmed());
        // and shown again as written
        CSettingsDialog again(settings.store(), prompter, service());
        QCOMPARE(again.findChild<QLineEdit*>("passivePortMax")->text(),
                 QString::number(high.toInt()));
        QCOMPARE(again.findChild<QLineEdit*>("passiveAddress")->text(), address.trimmed());
    }

    void newFileSecurityShowsTheStoredBitsAndOkWritesThem()
    {
        testing::CTemporarySettings settings;
        CMessageBoxPrompter prompter;
        prompter.setScripted();
        // Renders the nine bits in kNewEntryBitKeys order, choosing r, w or x by i % 3, and shows
        // a missing or unchecked box as '-'. For example, the defaults rw-rw-rwx with user execute
        // turned on and other write and execute turned off become rwxrw-r--.
        const auto shown = [](const CSettingsDialog& dialog) {
            QString text;
            for (size_t i = 0; i < settings::kNewEntryBitKeys.size(); ++i) {
                auto* box = dialog.findChild<QCheckBox*>(settings::kNewEntryBitKeys[i]->name);
                text += box && box->isChecked() ? QChar("rwx"[i % 3]) : QChar('-');
            }
            return text;
        };
        {
            CSettingsDialog dialog(settings.store(), prompter, service());
            QCOMPARE(shown(dialog), QStringLiteral("rw-rw-rwx"));
            dialog.findChild<QCheckBox*>("NewUserExecute")->setChecked(true);
            dialog.findChild<QCheckBox*>("NewOtherWrite")->setChecked(false);
            dialog.findChild<QCheckBox*>("NewOtherExecute")->setChecked(false);
            dialog.accept();
        }
        QCOMPARE(settings.store().read(key::NewUserExecute), 1);
        QCOMPARE(settings.store().read(key::NewOtherWrite), 0);
        // Bits left untouched are written too.
        QVERIFY(settings.store().contains(key::NewGroupRead));
        CSettingsDialog again(settings.store(), prompter, service());
        QCOMPARE(shown(again), QStringLiteral("rwxrw-r--"));
    }

    void databaseListOffersTheUsersDataSources()
    {
        QTemporaryDir odbc;
        QFile ini(odbc.filePath("odbc.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[First Source]\nDriver=SQLite3\nDatabase=/nowhere/a\n\n"
                  "[Second]\nDriver=SQLite3\nDatabase=/nowhere/b\n");
        ini.close();
        const QByteArray saved = qgetenv("ODBCINI");
        // ODBCINI points at the private file only while the dialog is built, because the list is
        // filled at that moment.
        qputenv("ODBCINI", QFile::encodeName(ini.fileName()));
        testing::CTemporarySettings settings;
        CMessageBoxPrompter prompter;
        prompter.setScripted();
        CSettingsDialog dialog(settings.store(), prompter, service());
        qputenv("ODBCINI", saved);
        auto* database = dialog.findChild<QComboBox*>("database");
        QStringList offered;
        for (int i = 0; i < database->count(); ++i)
            offered << database->itemText(i);
        // If the check fails, the message lists what was offered.
        QVERIFY2(offered.contains("First Source") && offered.contains("Second"),
                 qPrintable(offered.join(", ")));
        QVERIFY(database->isEditable());
    }
};

// Creates the application object the widgets need and runs each private slot as a test.
QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
