// The user sheet: what its fields refuse (the sheet stays open with the standard
// message), every value reaching the row when a user is added, the password kept when
// untouched, and the login rules as the sheet meets them. The "Select ..." dialogs are
// tested here too, as the way to a new user when nothing is given.
#include "account_sheets.h"
#include "console_test_support.h"
#include "directory_fixture.h"
#include "field_rules.h"
#include "message_box_prompter.h"
#include "password_hash.h"
#include "select_dialogs.h"
#include "user_sheet_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace wharfside;
using namespace wharfside::console;

namespace {

// Clicks the OK button of the dialog's button box, as a user would, so the dialog's own checks run
// before it accepts or stays open.
void pressOk(QDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// Sets a field by object name, whatever widget it is: a line edit gets the text, a spin box gets
// the text through toInt, a plain text edit gets it as plain text. If no widget has that name, the
// test fails and names the field.
void setText(QDialog& dialog, const char* field, const QString& text)
{
    const QString name = QString::fromLatin1(field);
    // Line edits are looked up first, so a name is only tried as a spin box or text edit when no
    // line edit has it.
    if (auto* line = dialog.findChild<QLineEdit*>(name))
        line->setText(text);
    else if (auto* spin = dialog.findChild<QSpinBox*>(name))
        spin->setValue(text.toInt());
    else if (auto* edit = dialog.findChild<QPlainTextEdit*>(name))
        edit->setPlainText(text);
    else
        QFAIL(qPrintable(QStringLiteral("no field %1").arg(name)));
}

// Selects the row of a "Select ..." dialog whose first column reads `text`.
void pick(QDialog& dialog, const QString& text)
{
    // Every "Select ..." dialog names its list "selectList", so one helper serves the domain,
    // group and user dialogs.
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("selectList"));
    // With no column given, findItems matches on the first column, and MatchExactly keeps
    // "Harbour" from matching a longer name.
    const QList<QTreeWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    // A failing QVERIFY returns only from this helper. The caller's later checks then report the
    // wrong row that results.
    QVERIFY(!found.isEmpty());
    list->setCurrentItem(found.first());
}

} // namespace

// Each test builds the dialogs on a fresh directory fixture and reads back, through the prompter's
// texts(), what would have been shown to the user.
class UserSheetTest : public QObject {
    Q_OBJECT

private:
    // Made anew in init and dropped in cleanup, so every test starts from the same database
    // contents.
    std::unique_ptr<testing::CDirectoryFixture> m_fixture;
    // Scripted in init. Tests compare its texts() against the standard messages to see which
    // refusal or warning was raised.
    CMessageBoxPrompter m_prompter;

    testing::CDirectoryFixture& fx() { return *m_fixture; }
    // A new CAccountSheets is built on each call, over the fixture database and the shared
    // prompter, with no parent widget.
    CAccountSheets sheets() { return CAccountSheets(*fx().db, m_prompter, nullptr); }
    // The id of the user with this login in this domain, read straight from the users table.
    qint32 userNamed(qint32 domain, const QString& login)
    {
        return fx().valueOf(QStringLiteral("select id from users where domain=? and login=?"),
                            {domain, login});
    }
    // The stored password column as text, or an empty string when the query gives no value.
    QString passwordOf(qint32 user)
    {
        const auto value =
            fx().db->queryValue(QStringLiteral("select password from users where id=?"), {user});
        return value ? value->toText() : QString();
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<testing::CDirectoryFixture>();
        // Assigning a fresh prompter drops the texts of any earlier test, so counts such as size()
        // == 1 cover only this test.
        m_prompter = CMessageBoxPrompter();
        m_prompter.setScripted();
    }
    void cleanup() { m_fixture.reset(); }

    // Each row gives a field, a value it must refuse, and the exact message expected. The messages
    // are built from admin::fields, so the test follows their wording.
    void refusedValuesKeepTheSheetOpen_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        const QString integer = admin::fields::notAnInteger();
        const QString positive = admin::fields::notPositive();
        // A blank login is refused, which is why the test method sets a login before changing the
        // field under test.
        QTest::newRow("blank login") << "userLogin"
                                     << "" << admin::fields::blankEntry();
        // Max logins accepts 0 to 255, so 256 and -1 fall just outside on either side.
        QTest::newRow("logins 256") << "userMaxLogins"
                                    << "256" << admin::fields::outOfRange(0, 255);
        QTest::newRow("logins -1") << "userMaxLogins"
                                   << "-1" << admin::fields::outOfRange(0, 255);
        QTest::newRow("uploads text") << "userUploads"
                                      << "many" << integer;
        // A negative count gets the "not positive" message rather than the out-of-range one.
        QTest::newRow("uploads negative") << "userUploads"
                                          << "-1" << positive;
        // Both a fraction ("1.5") and a blank entry count as not an integer.
        QTest::newRow("downloads fraction") << "userDownloads"
                                            << "1.5" << integer;
        QTest::newRow("downloads blank") << "userDownloads"
                                         << "" << integer;
        // Ratio accepts 0 to 100.
        QTest::newRow("ratio 101") << "userRatio"
                                   << "101" << admin::fields::outOfRange(0, 100);
        QTest::newRow("space negative") << "userSpaceLimit"
                                        << "-5" << positive;
        QTest::newRow("download rate text") << "userDownloadRate"
                                            << "fast" << integer;
        QTest::newRow("upload rate negative") << "userUploadRate"
                                              << "-2" << positive;
        // 2147483648 is one above the largest qint32, 2147483647. It is reported as out of range,
        // not as not an integer.
        QTest::newRow("upload rate too large")
            << "userUploadRate"
            << "2147483648" << admin::fields::outOfRange(0, 2147483647);
    }
    // Starts from a valid new user so that only the field under test is wrong. After OK the dialog
    // must still be visible and exactly one message must have been shown.
    void refusedValuesKeepTheSheetOpen()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // Without a login the blank-login refusal would come first and hide the message under
        // test.
        admin::UserSheet start = admin::CUserAdmin::newUser(fx().system);
        start.login = QStringLiteral("dan");
        admin::CUserAdmin users(*fx().db, m_prompter);
        // The default domain's groups are handed in as the group choices.
        CUserSheetDialog dialog(
            start, admin::CGroupAdmin(*fx().db, m_prompter).groupsOf(fx().defaultDomain), users,
            m_prompter);
        // Shown first, so isVisible after OK tells whether the dialog stayed open or was accepted.
        dialog.show();
        setText(dialog, qPrintable(field), value);
        pressOk(dialog);
        QVERIFY(dialog.isVisible());
        QCOMPARE(m_prompter.texts().size(), 1);
        QCOMPARE(m_prompter.texts().last(), message);
    }

    // The bounds themselves pass; text fields refuse typing beyond their limits.
    void limitsAreAcceptedAndTypingStopsAtTheLength()
    {
        admin::UserSheet start = admin::CUserAdmin::newUser(fx().system);
        admin::CUserAdmin users(*fx().db, m_prompter);
        CUserSheetDialog dialog(start, {}, users, m_prompter);
        dialog.show();
        auto* login = dialog.findChild<QLineEdit*>(QStringLiteral("userLogin"));
        // Twenty characters are typed but only fifteen stay, so the login field holds at most 15.
        QTest::keyClicks(login, QStringLiteral("abcdefghijklmnopqrst"));
        QCOMPARE(login->text(), QStringLiteral("abcdefghijklmno"));
        auto* state = dialog.findChild<QLineEdit*>(QStringLiteral("userState"));
        // The state field holds two characters: "NYC" becomes "NY".
        QTest::keyClicks(state, QStringLiteral("NYC"));
        QCOMPARE(state->text(), QStringLiteral("NY"));
        auto* notes = dialog.findChild<QPlainTextEdit*>(QStringLiteral("userNotes"));
        // Notes are cut to 2048 characters even when set in code rather than typed.
        notes->setPlainText(QString(3000, u'n'));
        QCOMPARE(notes->toPlainText().size(), 2048);
        // The lower bounds 0 for max logins and ratio must pass.
        setText(dialog, "userMaxLogins", QStringLiteral("0"));
        setText(dialog, "userRatio", QStringLiteral("0"));
        pressOk(dialog);
        // Accepted with no message, so both bounds and the cut texts all pass the checks.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(m_prompter.texts().isEmpty());
        QCOMPARE(dialog.sheet().maxLogins, 0);
    }

    // Every page's values reach the row; the login is cut; the password is hashed.
    void addingStoresEveryValue()
    {
        // The handler is set before addUser, which opens the sheet as a modal dialog. It fills
        // every page and presses OK.
        testing::whenModalOpens([](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("User Settings"));
            const std::pair<const char*, const char*> values[] = {
                {"userLogin", "Dan Smith"},   {"userPassword", "Secret"},
                {"userMaxLogins", "3"},       {"userStartDirectory", "/pub"},
                {"userUploads", "4"},         {"userDownloads", "5"},
                {"userRatio", "6"},           {"userSpaceLimit", "700"},
                {"userDownloadRate", "80"},   {"userUploadRate", "90"},
                {"userName", "Dan Smith"},    {"userAddress1", "1 Quay"},
                {"userAddress2", "Dock 2"},   {"userCity", "Harwich"},
                {"userState", "EX"},          {"userPostal", "CO12"},
                {"userCountry", "UK"},        {"userPhoneHome", "111"},
                {"userPhoneWork", "222"},     {"userPhoneFax", "333"},
                {"userEmail", "dan@example"}, {"userMessage", "Hello\nthere"},
                {"userNotes", "a note"},
            };
            // Each field is set through setText, so spin boxes and text edits are covered along
            // with line edits.
            for (const auto& [field, value] : values)
                setText(dialog, field, QString::fromLatin1(value));
            // textEdited, as typing gives it
            QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("userPassword")), "!");
            dialog.findChild<QCheckBox*>(QStringLiteral("userLocked"))->setChecked(true);
            dialog.findChild<QCheckBox*>(QStringLiteral("userRenameOwn"))->setChecked(false);
            pressOk(dialog);
        });
        // Domain and group are both given, so the sheet opens directly with no "Select ..." dialog
        // before it.
        const auto row = sheets().addUser(fx().harbour, fx().groupOf(fx().harbour));
        QVERIFY(row);
        // "Dan Smith" is stored as "dan": the login is cut at the space and lower-cased.
        QCOMPARE(row->login, QStringLiteral("dan"));
        QCOMPARE(row->domainName, QStringLiteral("Harbour"));
        QCOMPARE(row->id, userNamed(fx().harbour, QStringLiteral("dan")));

        const auto stored = admin::CUserAdmin(*fx().db, m_prompter).sheet(row->id);
        QVERIFY(stored);
        QCOMPARE(stored->maxLogins, 3);
        QVERIFY(stored->locked);
        QCOMPARE(stored->startDirectory, QStringLiteral("/pub"));
        // The six numeric limits are compared as one array of qint64, in page order.
        QCOMPARE((std::array{stored->uploads, stored->downloads, stored->ratio, stored->spaceLimit,
                             stored->downloadRate, stored->uploadRate}),
                 (std::array<qint64, 6>{4, 5, 6, 700, 80, 90}));
        QVERIFY(stored->deleteOwnFiles && stored->overwriteOwnFiles && !stored->renameOwnFiles);
        // The thirteen text fields are compared in one list; the message keeps its line break.
        QCOMPARE((QStringList{stored->name, stored->address1, stored->address2, stored->city,
                              stored->state, stored->postal, stored->country, stored->phoneHome,
                              stored->phoneWork, stored->phoneFax, stored->email, stored->message,
                              stored->notes}),
                 (QStringList{"Dan Smith", "1 Quay", "Dock 2", "Harwich", "EX", "CO12", "UK", "111",
                              "222", "333", "dan@example", "Hello\nthere", "a note"}));
        // The hash verifies against "secret!", the typed "Secret!" in lower case, just as the
        // login was lower-cased.
        QVERIFY(data::passwords::verify(QStringLiteral("secret!"), passwordOf(row->id)));
    }

    // Untouched, the password field keeps the stored hash; typed into, it replaces it.
    void editingKeepsAnUntouchedPassword()
    {
        // Gives ann a known password through CUserAdmin directly, so that a stored hash exists to
        // compare against.
        admin::UserSheet withPassword = *admin::CUserAdmin(*fx().db, m_prompter).sheet(fx().ann);
        withPassword.password = QStringLiteral("first");
        QVERIFY(admin::CUserAdmin(*fx().db, m_prompter).edit(fx().ann, withPassword));
        const QString hash = passwordOf(fx().ann);

        // Only the name changes, and the password field is never edited.
        testing::whenModalOpens([](QDialog& dialog) {
            setText(dialog, "userName", QStringLiteral("Ann"));
            pressOk(dialog);
        });
        // editUser returns the login as stored, here "ann".
        QCOMPARE(sheets().editUser(fx().ann), QStringLiteral("ann"));
        // The hash is byte for byte the same, so the untouched field was not hashed again.
        QCOMPARE(passwordOf(fx().ann), hash);

        // Typing emits textEdited, so the typed text replaces the stored hash.
        testing::whenModalOpens([](QDialog& dialog) {
            QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("userPassword")),
                             "second");
            pressOk(dialog);
        });
        QVERIFY(sheets().editUser(fx().ann));
        QVERIFY(data::passwords::verify(QStringLiteral("second"), passwordOf(fx().ann)));
    }

    // "anonymous" keeps its login while the rest is stored; a taken login stores nothing.
    void loginRules()
    {
        // The built-in anonymous user of the default domain.
        const qint32 anonymous = userNamed(fx().defaultDomain, QStringLiteral("anonymous"));
        testing::whenModalOpens([](QDialog& dialog) {
            setText(dialog, "userLogin", QStringLiteral("guest"));
            setText(dialog, "userCity", QStringLiteral("Dover"));
            pressOk(dialog);
        });
        // The rename to "guest" is dropped with the anonymousRenamed message, but the city is
        // still saved.
        QCOMPARE(sheets().editUser(anonymous), QStringLiteral("anonymous"));
        QCOMPARE(m_prompter.texts(), QStringList{admin::CUserAdmin::anonymousRenamed()});
        QCOMPARE(admin::CUserAdmin(*fx().db, m_prompter).sheet(anonymous)->city, "Dover");

        // "BOB" lower-cases to "bob", which already exists in the default domain, so the login
        // counts as taken regardless of case.
        testing::whenModalOpens([](QDialog& dialog) {
            setText(dialog, "userLogin", QStringLiteral("BOB"));
            setText(dialog, "userCity", QStringLiteral("Deal"));
            pressOk(dialog);
        });
        QVERIFY(!sheets().editUser(fx().ann));
        QCOMPARE(m_prompter.texts().last(), admin::CUserAdmin::loginTaken());
        QVERIFY(admin::CUserAdmin(*fx().db, m_prompter).sheet(fx().ann)->city.isEmpty());

        // The same login in another domain is another user.
        testing::whenModalOpens([](QDialog& dialog) {
            setText(dialog, "userLogin", QStringLiteral("BOB"));
            pressOk(dialog);
        });
        // In Harbour there is no "bob", so the same typed login adds a new user there.
        QVERIFY(sheets().addUser(fx().harbour, fx().groupOf(fx().harbour)));
        QVERIFY(userNamed(fx().harbour, QStringLiteral("bob")) != 0);
    }

    // Without a domain and group, both are chosen first; cancelling either adds nothing.
    void addingWithoutDomainAndGroupAsksForThem()
    {
        const int before = fx().valueOf(QStringLiteral("select count(*) from users"));
        // A domain and group of 0 make addUser ask for both. The domain dialog opens with
        // "Default" current, and rejecting it adds nothing.
        testing::whenModalOpens([](QDialog& domains) {
            QCOMPARE(domains.windowTitle(), QStringLiteral("Select Domain"));
            auto* list = domains.findChild<QTreeWidget*>(QStringLiteral("selectList"));
            QCOMPARE(list->currentItem()->text(0), QStringLiteral("Default"));
            domains.reject();
        });
        QVERIFY(!sheets().addUser(0, 0));

        testing::whenModalOpens([](QDialog& domains) {
            pick(domains, QStringLiteral("Harbour"));
            // The group handler is set inside the domain handler, because the group dialog opens
            // only after the domain dialog's OK.
            testing::whenModalOpens([](QDialog& groups) {
                QCOMPARE(groups.windowTitle(), QStringLiteral("Select Group"));
                // OK without a choice is Cancel.
                groups.findChild<QTreeWidget*>()->clearSelection();
                pressOk(groups);
            });
            pressOk(domains);
        });
        QVERIFY(!sheets().addUser(0, 0));
        QCOMPARE(fx().valueOf(QStringLiteral("select count(*) from users")), before);

        // The whole chain is answered. The sheet's group box already shows the group picked in the
        // dialog before it.
        testing::whenModalOpens([](QDialog& domains) {
            pick(domains, QStringLiteral("Harbour"));
            testing::whenModalOpens([](QDialog& groups) {
                pick(groups, QStringLiteral("system"));
                testing::whenModalOpens([](QDialog& sheet) {
                    auto* group = sheet.findChild<QComboBox*>(QStringLiteral("userGroup"));
                    QCOMPARE(group->currentText(), QStringLiteral("system"));
                    setText(sheet, "userLogin", QStringLiteral("eve"));
                    pressOk(sheet);
                });
                pressOk(groups);
            });
            pressOk(domains);
        });
        const auto added = sheets().addUser(0, 0);
        QVERIFY(added);
        // The returned row's id matches the new user "eve" in the chosen Harbour domain.
        QCOMPARE(added->id, userNamed(fx().harbour, QStringLiteral("eve")));
    }

    // "Select User" lists the domain's users with their groups.
    void selectUserShowsLoginsAndGroups()
    {
        // Rows are read as "login/group". carl is listed for Harbour, and ann of the default
        // domain is not.
        testing::whenModalOpens([](QDialog& users) {
            QCOMPARE(users.windowTitle(), QStringLiteral("Select User"));
            auto* list = users.findChild<QTreeWidget*>(QStringLiteral("selectList"));
            QCOMPARE(list->headerItem()->text(1), QStringLiteral("Group"));
            QStringList rows;
            for (int row = 0; row < list->topLevelItemCount(); ++row)
                rows << list->topLevelItem(row)->text(0) + u'/' + list->topLevelItem(row)->text(1);
            QVERIFY(rows.contains(QStringLiteral("carl/system")));
            QVERIFY(!rows.contains(QStringLiteral("ann/system")));
            pick(users, QStringLiteral("carl"));
            pressOk(users);
        });
        // selectUser returns the id of the picked row, carl's.
        QCOMPARE(selectUser(*fx().db, m_prompter, fx().harbour, nullptr), fx().carl);
    }
};

QTEST_MAIN(UserSheetTest)
#include "user_sheet_test.moc"
