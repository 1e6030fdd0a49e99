// The group sheet: what its fields refuse, the SITE rights page (handed back only when
// it was shown), and the name rules of adding and editing through it.
#include "account_sheets.h"
#include "console_test_support.h"
#include "directory_fixture.h"
#include "field_rules.h"
#include "group_sheet_dialog.h"
#include "message_box_prompter.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace wharfside;
using namespace wharfside::console;

namespace {

// Clicks OK on the first button box found in the dialog. The dialog must hold a QDialogButtonBox
// with an OK button, or the chained calls dereference null.
void pressOk(QDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// Fields are found by object name, such as "groupName" or "groupComment". A name that matches no
// QLineEdit in the dialog makes findChild return null.
void setText(QDialog& dialog, const char* field, const QString& text)
{
    dialog.findChild<QLineEdit*>(QString::fromLatin1(field))->setText(text);
}

// Index 1 of the "groupPages" tab widget is the SITE rights page. Switching to it is what makes
// the sheet hand the rights back on OK, as rightsChangeOnlyThroughAShownPage checks.
void showSitePage(QDialog& dialog)
{
    dialog.findChild<QTabWidget*>(QStringLiteral("groupPages"))->setCurrentIndex(1);
}

} // namespace

class GroupSheetTest : public QObject {
    Q_OBJECT

private:
    // Rebuilt in init and dropped in cleanup, so every test starts on a fresh database.
    std::unique_ptr<testing::CDirectoryFixture> m_fixture;
    // Replaced and set to scripted in each init, so texts() holds only the messages of the running
    // test.
    CMessageBoxPrompter m_prompter;

    testing::CDirectoryFixture& fx() { return *m_fixture; }
    // A new CAccountSheets on each call, bound to the fixture's database and the scripted
    // prompter, with no parent widget.
    CAccountSheets sheets() { return CAccountSheets(*fx().db, m_prompter, nullptr); }
    admin::CGroupAdmin groups() { return admin::CGroupAdmin(*fx().db, m_prompter); }
    // Reads the stored id straight from the groups table. It lets a test check that the row
    // returned by the sheet is the row that was really written.
    qint32 groupNamed(qint32 domain, const QString& name)
    {
        return fx().valueOf(QStringLiteral("select id from groups where domain=? and name=?"),
                            {domain, name});
    }
    // Adds a group through the sheet, its rights page shown or not.
    std::optional<admin::GroupListRow> add(const QString& name, bool showRights)
    {
        // The handler has to be registered before addGroup, because addGroup opens the sheet
        // modally and does not return until it closes. The handler types the name, shows the
        // rights page if asked, and presses OK.
        testing::whenModalOpens([name, showRights](QDialog& dialog) {
            setText(dialog, "groupName", name);
            if (showRights)
                showSitePage(dialog);
            pressOk(dialog);
        });
        // Empty when the sheet refused the name. nameRules checks this with a duplicate name and
        // with a name that leaves nothing.
        return sheets().addGroup(fx().defaultDomain);
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<testing::CDirectoryFixture>();
        m_prompter = CMessageBoxPrompter();
        // Prompts are recorded instead of shown, so no box blocks the test and each message text
        // can be compared afterwards.
        m_prompter.setScripted();
    }
    void cleanup() { m_fixture.reset(); }

    // Each row gives the field's object name, the value typed and the one message expected. A
    // blank upload rate counts as not an integer, while "-1" counts as not positive.
    void refusedValuesKeepTheSheetOpen_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("download text") << "groupDownloadRate"
                                       << "x" << admin::fields::notAnInteger();
        QTest::newRow("download negative") << "groupDownloadRate"
                                           << "-1" << admin::fields::notPositive();
        QTest::newRow("upload blank") << "groupUploadRate"
                                      << "" << admin::fields::notAnInteger();
    }
    void refusedValuesKeepTheSheetOpen()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        admin::CGroupAdmin admin = groups();
        // The sheet starts from a group named "web" with both rates 0, the admin's SITE commands
        // and no rights.
        CGroupSheetDialog dialog({QStringLiteral("web"), {}, {}, 0, 0}, groups().siteCommands(), {},
                                 admin, m_prompter);
        // The sheet is shown so that isVisible after OK proves the refusal kept it open.
        dialog.show();
        setText(dialog, qPrintable(field), value);
        pressOk(dialog);
        QVERIFY(dialog.isVisible());
        QCOMPARE(m_prompter.texts(), QStringList{message});
    }

    void typingStopsAtTheLength()
    {
        admin::CGroupAdmin admin = groups();
        CGroupSheetDialog dialog({}, {}, {}, admin, m_prompter);
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("groupName"));
        // keyClicks goes through the field's length limit, so 25 typed characters stop at
        // kNameChars. This check depends on kNameChars being below 25, and kCommentChars below 90.
        QTest::keyClicks(name, QString(25, u'a'));
        QCOMPARE(name->text().size(), admin::CGroupAdmin::kNameChars);
        auto* comment = dialog.findChild<QLineEdit*>(QStringLiteral("groupComment"));
        QTest::keyClicks(comment, QString(90, u'c'));
        QCOMPARE(comment->text().size(), admin::CGroupAdmin::kCommentChars);
    }

    // The page lists every command by name with its help; a new group's marks the
    // console message command only.
    void theRightsPageListsCommandsWithTheirHelp()
    {
        admin::CGroupAdmin admin = groups();
        const std::vector<admin::SiteCommand> commands = admin.siteCommands();
        // More than two commands are needed because rows 0 and 2 are selected further down.
        QVERIFY(commands.size() > 2);
        CGroupSheetDialog dialog({}, commands, admin::CGroupAdmin::newGroupRights(), admin,
                                 m_prompter);
        QListWidget* list = dialog.siteList();
        QCOMPARE(list->count(), int(commands.size()));
        QStringList names, checked;
        for (int row = 0; row < list->count(); ++row) {
            names << list->item(row)->text();
            if (list->item(row)->checkState() == Qt::Checked)
                checked << list->item(row)->text();
        }
        // The list must already be in name order, whatever order siteCommands returned.
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(names, sorted);
        // For a new group's rights, the command with id 9 must be the only checked row.
        for (const admin::SiteCommand& command : commands)
            if (command.id == 9)
                QCOMPARE(checked, QStringList{command.name});
        auto* help = dialog.findChild<QPlainTextEdit*>(QStringLiteral("groupSiteHelp"));
        // Selecting a row puts that command's help text in groupSiteHelp. Each row is matched back
        // to its command by name.
        for (int row : {0, 2}) {
            list->setCurrentRow(row);
            const auto command = std::find_if(commands.begin(), commands.end(), [&](auto& c) {
                return c.name == list->item(row)->text();
            });
            QCOMPARE(help->toPlainText(), command->help);
        }
    }

    // A right reaches the rows only through a page that was shown.
    void rightsChangeOnlyThroughAShownPage()
    {
        // Both groups start with the new group's rights. Only "seen", whose page was shown, stores
        // them, so it ends with {9} and "unseen" with none.
        const auto seen = add(QStringLiteral("seen"), true);
        const auto unseen = add(QStringLiteral("unseen"), false);
        QVERIFY(seen && unseen);
        QCOMPARE(groups().rightsOf(seen->id), std::vector<qint32>{9});
        QVERIFY(groups().rightsOf(unseen->id).empty());

        // Edited without the page, the rights stay; with it, all cleared, none remain.
        testing::whenModalOpens([](QDialog& dialog) {
            setText(dialog, "groupComment", QStringLiteral("kept rights"));
            pressOk(dialog);
        });
        QVERIFY(sheets().editGroup(seen->id));
        QCOMPARE(groups().rightsOf(seen->id), std::vector<qint32>{9});
        testing::whenModalOpens([](QDialog& dialog) {
            showSitePage(dialog);
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("groupSiteList"));
            for (int row = 0; row < list->count(); ++row)
                list->item(row)->setCheckState(Qt::Unchecked);
            pressOk(dialog);
        });
        QVERIFY(sheets().editGroup(seen->id));
        QVERIFY(groups().rightsOf(seen->id).empty());
    }

    void nameRules()
    {
        // The stored name is "web": per these expectations the typed name is lowercased and cut
        // before the space. It lands in the "Default" domain.
        const auto web = add(QStringLiteral("Web Masters"), false);
        QVERIFY(web);
        QCOMPARE(web->name, QStringLiteral("web"));
        QCOMPARE(web->domainName, QStringLiteral("Default"));
        QCOMPARE(web->id, groupNamed(fx().defaultDomain, QStringLiteral("web")));

        // "WEB" becomes "web" and collides with the existing group. "!!" leaves no name at all and
        // is refused as blank.
        QVERIFY(!add(QStringLiteral("WEB"), false));
        QCOMPARE(m_prompter.texts().last(), admin::CGroupAdmin::existsWhenAdding());
        QVERIFY(!add(QStringLiteral("!!"), false));
        QCOMPARE(m_prompter.texts().last(), admin::CGroupAdmin::nameBlank());

        // "system" keeps its name; the comment is stored.
        testing::whenModalOpens([](QDialog& dialog) {
            setText(dialog, "groupName", QStringLiteral("admins"));
            setText(dialog, "groupComment", QStringLiteral("built in"));
            pressOk(dialog);
        });
        const auto system = sheets().editGroup(fx().system);
        QVERIFY(system);
        QCOMPARE(system->name, QStringLiteral("system"));
        QCOMPARE(m_prompter.texts().last(), admin::CGroupAdmin::systemRenamed());
        QCOMPARE(groups().sheet(fx().system)->comment, QStringLiteral("built in"));

        // Renamed to a taken name or to nothing, the group stays as it was.
        for (const auto& [typed, message] :
             {std::pair{"System", admin::CGroupAdmin::existsWhenEditing()},
              std::pair{"#", admin::CGroupAdmin::nameBlank()}}) {
            // "System" lowercases to the taken name "system", and "#" leaves nothing. In both
            // cases editGroup fails, and neither the name nor the typed comment "changed" is
            // written.
            testing::whenModalOpens([typed = QString::fromLatin1(typed)](QDialog& dialog) {
                setText(dialog, "groupName", typed);
                setText(dialog, "groupComment", QStringLiteral("changed"));
                pressOk(dialog);
            });
            QVERIFY(!sheets().editGroup(web->id));
            QCOMPARE(m_prompter.texts().last(), message);
            QCOMPARE(groups().sheet(web->id)->name, QStringLiteral("web"));
            QVERIFY(groups().sheet(web->id)->comment.isEmpty());
        }
    }
};

// Creates the application, runs every private slot of GroupSheetTest, and returns the failure
// count as the exit status.
QTEST_MAIN(GroupSheetTest)
#include "group_sheet_test.moc"
