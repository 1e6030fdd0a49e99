// The domain sheet from the Directories window's tree: the values it refuses with the
// sheet kept open, the rules of the default domain, adding (seeded) and deleting
// domains, the "Blocking" page's buttons and pattern check, and the main window's
// Add › Domain... item.
#include "console_test_support.h"
#include "directories_window.h"
#include "directory_fixture.h"
#include "directory_tree_model.h"
#include "domain_sheet_dialog.h"
#include "main_frame.h"
#include "message_box_prompter.h"
#include "rule_lines.h"
#include "rule_page.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace wharfside;
using namespace wharfside::console;
using Kind = admin::TreeNode::Kind;

namespace {

// The display text of each top-level row, in row order. On the tree model these are the domain
// names.
QStringList texts(const QAbstractItemModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row, 0).data().toString();
    return names;
}

void press(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    // Clicks the given standard button on the dialog's first QDialogButtonBox.
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

// Shows the sheet's page and sets a field on it, a line or several.
void setField(QDialog& sheet, int page, const QString& field, const QString& value)
{
    // The page is made current before the field is set. The tests below expect a page that was
    // never shown to leave its stored values alone.
    sheet.findChild<QTabWidget*>("domainPages")->setCurrentIndex(page);
    // Single-line fields are QLineEdit, such as domainName and domainIp. Anything else is taken as
    // a QPlainTextEdit, such as domainMotd and domainTextHeader.
    if (auto* line = sheet.findChild<QLineEdit*>(field))
        line->setText(value);
    else
        sheet.findChild<QPlainTextEdit*>(field)->setPlainText(value);
}

void triggerItem(const QMenu& menu, const QString& text)
{
    // Matching is on the exact text, mnemonic ampersand included, as in "Domain &Properties...".
    for (QAction* action : menu.actions())
        if (action->text() == text) {
            // QVERIFY2 and QFAIL return only from this helper, so the calling test runs on and
            // fails at its own later checks.
            QVERIFY2(action->isEnabled(), qPrintable(text));
            action->trigger();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no menu item ") + text));
}

} // namespace

class DomainSheetTest : public QObject {
    Q_OBJECT

private:
    // Rebuilt for every test in init, so each test starts on a fresh database and host folder.
    std::unique_ptr<testing::CDirectoryFixture> m_fixture;
    // Scripted, so messages are recorded in texts() rather than shown. Reassigning it in init
    // empties that record between tests.
    CMessageBoxPrompter m_prompter;
    std::unique_ptr<CDirectoriesWindow> m_window;

    testing::CDirectoryFixture& fx() { return *m_fixture; }
    CDirectoryTreeModel& tree() { return m_window->treeModel(); }
    // An invalid index when no domain node has this ID.
    QModelIndex domainNode(qint32 id) { return tree().find(Kind::Domain, id); }
    // The tree's context menu on the domain (none: the empty space), item chosen.
    void fromTreeMenu(const QModelIndex& node, const QString& item)
    {
        // An invalid index stands for the tree's empty space: nothing is selected, and the menu is
        // built for no node.
        if (node.isValid())
            m_window->select(node);
        triggerItem(*m_window->treeMenu(node), item);
    }
    QString column(const char* name, qint32 domain)
    {
        // The column name is spliced in unquoted, which lets callers pass a quoted name such as
        // "\"Text Header\"".
        const auto value = fx().db->queryValue(
            QStringLiteral("select %1 from home where id=?").arg(QString::fromLatin1(name)),
            {domain});
        // An empty QString when the domain row is missing or the query yields no value.
        return value ? value->toText() : QString();
    }
    int count(const char* table, qint32 domain)
    {
        // The table must have a domain column; this holds for users, groups, files and block, as
        // used below.
        return fx().valueOf(QStringLiteral("select count(*) from %1 where domain=?")
                                .arg(QString::fromLatin1(table)),
                            {domain});
    }
    // The domain's stored rules as the page reads them, in Sequence order; the
    // sequence numbers run from 1 without a gap.
    QStringList ruleRows(qint32 domain)
    {
        admin::CRuleList rules(fx().silent);
        rules.load(*fx().db, domain);
        const int highest = fx().valueOf(
            QStringLiteral("select max(sequence) from block where domain=?"), {domain});
        // A gap shows up as a mismatch. For example, three rules with sequences 1, 2 and 4 give a
        // highest of 4 against 3 lines, and the result is the single line "sequence gap".
        if (highest != rules.lines().size())
            return {QStringLiteral("sequence gap")};
        return rules.lines();
    }
    void storeRules(qint32 domain, const QStringList& admitted, const QStringList& blocked)
    {
        admin::CRuleList rules(fx().silent);
        // All admitted patterns are added before the blocked ones, so they are saved in that
        // order, Allow lines first.
        for (const QString& pattern : admitted)
            rules.admit(pattern);
        for (const QString& pattern : blocked)
            rules.block(pattern);
        rules.save(*fx().db, domain);
    }
    static CRulePage* showRules(QDialog& sheet)
    {
        // Index 4 is the "Blocking" page, which holds the rule list.
        sheet.findChild<QTabWidget*>("domainPages")->setCurrentIndex(4);
        return sheet.findChild<CRulePage*>();
    }

private slots:
    void init()
    {
        // Each test gets new rows, a new host folder and new settings, so IDs and counts from one
        // test do not carry into the next.
        m_fixture = std::make_unique<testing::CDirectoryFixture>();
        m_prompter = CMessageBoxPrompter();
        m_prompter.setScripted();
        // The window gets one connection now, plus a factory it can call for more. The factory
        // goes through fx(), so it depends on m_fixture.
        m_window = std::make_unique<CDirectoriesWindow>(
            fx().connect(), [this] { return fx().connect(); }, fx().settings.store(), m_prompter);
        m_window->show();
    }
    void cleanup()
    {
        // The window goes first because its connection factory dereferences m_fixture.
        m_window.reset();
        m_fixture.reset();
    }

    // Each refused value shows its message, keeps the sheet open for a correction and
    // leaves the Home row as it was.
    void refusedValuesKeepTheSheetOpen_data()
    {
        QTest::addColumn<bool>("onDefault");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // Renaming the default domain and giving it an IP are refused with the same message.
        const QString defaultRule = admin::CDomainAdmin::defaultNameAndIp();
        QTest::newRow("default renamed") << true << 0 << "domainName"
                                         << "default" << defaultRule;
        QTest::newRow("default given an IP") << true << 0 << "domainIp"
                                             << "127.0.0.1" << defaultRule;
        QTest::newRow("name taken") << false << 0 << "domainName"
                                    << "Default"
                                    << "A domain by the name 'Default' already exists.";
        // 256 characters is one past the 255 the message allows.
        QTest::newRow("name past its column") << false << 0 << "domainName" << QString(256, u'n')
                                              << "Please enter no more than 255 characters.";
        QTest::newRow("IP past its column") << false << 0 << "domainIp" << QString(256, u'1')
                                            << "Please enter no more than 255 characters.";
        // Page 1 holds the message of the day; 2049 characters is one past the 2048 limit.
        QTest::newRow("message of the day past its column")
            << false << 1 << "domainMotd" << QString(2049, u'm')
            << "Please enter no more than 2048 characters.";
    }
    void refusedValuesKeepTheSheetOpen()
    {
        QFETCH(bool, onDefault);
        QFETCH(int, page);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // Rows marked onDefault act on the default domain; the others act on Harbour.
        const qint32 domain = onDefault ? fx().defaultDomain : fx().harbour;
        const QString name = column("name", domain);
        bool stayedOpen = false;
        // The handler runs on the sheet while it is open, and fromTreeMenu returns only after
        // Cancel has closed it. That is why stayedOpen is already set when it is checked.
        testing::whenModalOpens([&](QDialog& sheet) {
            setField(sheet, page, field, value);
            press(sheet, QDialogButtonBox::Ok);
            // Staying visible is not enough: the sheet must also still be the active modal widget
            // after OK.
            stayedOpen = sheet.isVisible() && QApplication::activeModalWidget() == &sheet;
            // Cancel closes the sheet without storing, so the checks below see the row as it was.
            press(sheet, QDialogButtonBox::Cancel);
        });
        fromTreeMenu(domainNode(domain), QStringLiteral("Domain &Properties..."));
        QVERIFY(stayedOpen);
        QCOMPARE(m_prompter.texts(), QStringList{message});
        QCOMPARE(column("name", domain), name);
        // The fixture never sets an IP or a message of the day, so both read as empty for either
        // domain.
        QCOMPARE(column("ip", domain), QString());
        QCOMPARE(column("motd", domain), QString());
        // The node's text must still be the old name, so a refused name does not reach the tree.
        QCOMPARE(domainNode(domain).data().toString(), name);
    }

    // The default domain's texts are edited like any other's; another domain may be
    // renamed, and its node follows. The caption is the name the sheet opened with.
    void editingKeepsWhatWasNotShown()
    {
        // A stored rule for Harbour, which must still be there after a sheet that never showed
        // "Blocking".
        storeRules(fx().harbour, {QStringLiteral("192.168.1.*")}, {});
        QString caption;
        testing::whenModalOpens([&](QDialog& sheet) {
            // Read before any field changes, so it is the name the sheet opened with.
            caption = sheet.windowTitle();
            setField(sheet, 1, QStringLiteral("domainMotd"), QStringLiteral("Welcome\naboard"));
            press(sheet, QDialogButtonBox::Ok);
        });
        fromTreeMenu(domainNode(fx().defaultDomain), QStringLiteral("Domain &Properties..."));
        QCOMPARE(caption, QStringLiteral("Default"));
        QCOMPARE(column("motd", fx().defaultDomain), QStringLiteral("Welcome\naboard"));

        testing::whenModalOpens([&](QDialog& sheet) {
            setField(sheet, 0, QStringLiteral("domainName"), QStringLiteral("Quay"));
            setField(sheet, 0, QStringLiteral("domainIp"), QStringLiteral("192.0.2.7"));
            press(sheet, QDialogButtonBox::Ok);
        });
        fromTreeMenu(domainNode(fx().harbour), QStringLiteral("Domain &Properties..."));
        QCOMPARE(m_prompter.texts(), QStringList());
        QCOMPARE(column("name", fx().harbour), QStringLiteral("Quay"));
        QCOMPARE(column("ip", fx().harbour), QStringLiteral("192.0.2.7"));
        // The renamed node stays in place as the second row, now showing "Quay".
        QCOMPARE(texts(tree()), (QStringList{"Default", "Quay"}));
        // "Blocking" was never shown: its rules stay.
        QCOMPARE(ruleRows(fx().harbour), QStringList{"Allow\t192.168.1.*"});
    }

    // A text index's header and footer take no more than their column: typing and
    // pasting past it are dropped where they were put in.
    void indexTextsStopAtTheirColumn()
    {
        // Builds the sheet directly rather than from the tree menu. Its accept callback returns
        // true for any texts and rules.
        const auto sheetOf = [this](qint32 domain) {
            return std::make_unique<CDomainSheetDialog>(
                *admin::CDomainAdmin(*fx().db, m_prompter).texts(domain), domain, *fx().db,
                m_prompter,
                [](const admin::DomainTexts&, const admin::CRuleList*) { return true; });
        };
        const auto sheet = sheetOf(fx().harbour);
        sheet->show();
        // Page 2 holds the text index's header and footer.
        sheet->pages()->setCurrentIndex(2);
        auto* header = sheet->findChild<QPlainTextEdit*>("domainTextHeader");
        header->setFocus();
        QTest::keyClicks(header, QString(250, u'h'));
        QTest::keyClicks(header, QStringLiteral("0123456789"));
        // 250 'h' plus the first five digits makes 255 characters; the last five digits typed are
        // dropped.
        QCOMPARE(header->toPlainText(), QString(250, u'h') + QStringLiteral("01234"));
        auto* footer = sheet->findChild<QPlainTextEdit*>("domainTextFooter");
        // A two-character footer with the cursor placed between the brackets.
        footer->setPlainText(QStringLiteral("[]"));
        QTextCursor between = footer->textCursor();
        between.setPosition(1);
        footer->setTextCursor(between);
        footer->insertPlainText(QString(300, u'f'));
        // Only 253 of the 300 pasted characters fit beside the two brackets, 255 in all. The
        // closing bracket after the cursor is kept.
        QCOMPARE(footer->toPlainText(), u'[' + QString(253, u'f') + u']');
        // The header the sheet hands back has exactly kIndexTextChars characters, so the cut-off
        // seen while typing is that constant.
        QCOMPARE(sheet->texts().textHeader.size(), admin::CDomainAdmin::kIndexTextChars);
        // The HTML index texts have no column: their fields take nothing.
        sheet->pages()->setCurrentIndex(3);
        QVERIFY(!sheet->findChild<QPlainTextEdit*>("domainHtmlHeader")->isEnabled());
    }

    // "Add D&omain..." from the empty space and from a node: a taken name is refused
    // with nothing created; an accepted one is seeded, gets the rules of its page and
    // joins the end of the tree.
    void addingADomainSeedsIt()
    {
        // Taken first so the refused add can be checked to leave the number of domains unchanged.
        const int domainsBefore = fx().valueOf(QStringLiteral("select count(*) from home"));
        QString caption;
        testing::whenModalOpens([&](QDialog& sheet) {
            caption = sheet.windowTitle();
            setField(sheet, 0, QStringLiteral("domainName"), QStringLiteral("Harbour"));
            CRulePage* rules = showRules(sheet);
            rules->findChild<QLineEdit*>("rulePattern")->setText(QStringLiteral("10.*.*.*"));
            // A Block rule is put on the new domain's page before the taken name is refused.
            rules->block();
            press(sheet, QDialogButtonBox::Ok);
            // After a refused OK the sheet is still the active modal widget; Cancel then closes
            // it.
            QCOMPARE(QApplication::activeModalWidget(), &sheet);
            press(sheet, QDialogButtonBox::Cancel);
        });
        fromTreeMenu({}, QStringLiteral("Add D&omain..."));
        // A new domain's sheet is captioned "New" rather than with a name.
        QCOMPARE(caption, QStringLiteral("New"));
        QCOMPARE(m_prompter.texts(), QStringList{"A domain by the name 'Harbour' already exists."});
        QCOMPARE(fx().valueOf(QStringLiteral("select count(*) from home")), domainsBefore);
        // The Block rule from the refused sheet was not stored. No block row exists at all, since
        // the fixture stores none.
        QCOMPARE(fx().valueOf(QStringLiteral("select count(*) from block")), 0);

        testing::whenModalOpens([&](QDialog& sheet) {
            setField(sheet, 0, QStringLiteral("domainName"), QStringLiteral("Quay"));
            setField(sheet, 2, QStringLiteral("domainTextHeader"), QStringLiteral("Quay files"));
            CRulePage* rules = showRules(sheet);
            // A new domain's rule list starts empty.
            QCOMPARE(rules->findChild<QListWidget*>("ruleList")->count(), 0);
            rules->findChild<QLineEdit*>("rulePattern")->setText(QStringLiteral("10.0-127.*.1"));
            rules->admit();
            press(sheet, QDialogButtonBox::Ok);
        });
        // Called on the Harbour node, to show that the same item works from a node and not only
        // from empty space.
        fromTreeMenu(domainNode(fx().harbour), QStringLiteral("Add D&omain..."));
        QCOMPARE(texts(tree()), (QStringList{"Default", "Harbour", "Quay"}));
        const qint32 quay = fx().valueOf(QStringLiteral("select id from home where name='Quay'"));
        // Row 2, after Default and Harbour: the new domain goes to the end.
        QCOMPARE(tree().find(Kind::Domain, quay).row(), 2);
        QCOMPARE(column("\"Text Header\"", quay), QStringLiteral("Quay files"));
        // A rule added with the admit button reads back from the store as an "Allow" line.
        QCOMPARE(ruleRows(quay), QStringList{"Allow\t10.0-127.*.1"});
        // The seeding gives the new domain exactly one group, named 'system'.
        const qint32 system = fx().groupOf(quay);
        QVERIFY(system != 0);
        QCOMPARE(count("groups", quay), 1);
        // One anonymous user in that group, with Max Users 255 and '/' as its start directory.
        QCOMPARE(fx().valueOf(QStringLiteral("select count(*) from users where domain=? and "
                                             "login='anonymous' and \"Group\"=? and "
                                             "\"Max Users\"=255 and \"Start Directory\"='/'"),
                              {quay, system}),
                 1);
        // One top-level file row (parent 0) that others may read and execute.
        QCOMPARE(fx().count(QStringLiteral("domain=? and parent=0 and \"Other Read\"=1 and "
                                           "\"Other Execute\"=1"),
                            {quay}),
                 1);
        // The new node opens onto its built-in group.
        const QModelIndex node = tree().find(Kind::Domain, quay);
        // Children are read only on fetchMore; before it the node shows no rows.
        tree().fetchMore(node);
        QCOMPARE(tree().index(0, 0, node).data().toString(), QStringLiteral("system"));
    }

    // "&Delete" on a domain node: the default domain is refused; another is deleted
    // with its rows only after the warning is answered Yes.
    void deletingADomainAsksFirst()
    {
        // The default domain is refused before any question is asked.
        fromTreeMenu(domainNode(fx().defaultDomain), QStringLiteral("&Delete"));
        QCOMPARE(m_prompter.texts(), QStringList{"Cannot delete the default domain."});

        // Answered No: the question text is recorded and nothing is deleted, so the tree and
        // Harbour's users stay as they were.
        m_prompter.presetAnswer(data::IPrompter::Answer::No);
        fromTreeMenu(domainNode(fx().harbour), QStringLiteral("&Delete"));
        QCOMPARE(m_prompter.texts().last(), admin::CDomainAdmin::deleteQuestion());
        QCOMPARE(texts(tree()), (QStringList{"Default", "Harbour"}));
        QCOMPARE(count("users", fx().harbour), 2);

        // Answered Yes: Harbour's Home row goes, together with its users, groups and files. The
        // default domain's users remain.
        m_prompter.presetAnswer(data::IPrompter::Answer::Yes);
        fromTreeMenu(domainNode(fx().harbour), QStringLiteral("&Delete"));
        QCOMPARE(texts(tree()), QStringList{"Default"});
        QCOMPARE(
            fx().valueOf(QStringLiteral("select count(*) from home where id=?"), {fx().harbour}),
            0);
        for (const char* table : {"users", "groups", "files"})
            QVERIFY2(count(table, fx().harbour) == 0, table);
        QVERIFY(count("users", fx().defaultDomain) > 0);
    }

    // The rule page lists the stored rules in order; the pattern check refuses what is
    // no pattern with the text left in the box; the buttons beep without a line to act
    // on; OK stores the lines in list order, before the name is checked.
    void rulePageButtonsAndPatterns()
    {
        // Stored as one Allow line followed by one Block line, the order the page must list them
        // in.
        storeRules(fx().harbour, {QStringLiteral("192.168.1.*")}, {QStringLiteral("10.*.*.*")});
        int beeps = 0;
        QStringList linesShown;
        testing::whenModalOpens([&](QDialog& sheet) {
            CRulePage* page = showRules(sheet);
            // Counts beeps instead of making a sound, so the button checks can be counted.
            page->setBeep([&beeps] { ++beeps; });
            auto* list = page->findChild<QListWidget*>("ruleList");
            auto* pattern = page->findChild<QLineEdit*>("rulePattern");
            const auto lines = [list] {
                QStringList shown;
                for (int row = 0; row < list->count(); ++row)
                    shown << list->item(row)->text();
                return shown;
            };
            QCOMPARE(lines(), (QStringList{"Allow\t192.168.1.*", "Block\t10.*.*.*"}));

            // Each refused pattern stays in the box. The four refusals give the four invalidFormat
            // messages checked after the sheet closes.
            for (const char* refused : {"1.2.3", "256.1.1.1", "5-5.1.1.1", "1.2.3.4 "}) {
                pattern->setText(QString::fromLatin1(refused));
                page->findChild<QPushButton*>("ruleAdmit")->click();
                QCOMPARE(pattern->text(), QString::fromLatin1(refused));
            }
            QCOMPARE(list->count(), 2);
            // Accepted, and the box is cleared. It is stored normalised, coming back as "10.1.1.*"
            // with the leading zero dropped and 0-255 turned into *.
            pattern->setText(QStringLiteral("010.1.1.0-255"));
            page->findChild<QPushButton*>("ruleBlock")->click();
            QCOMPARE(pattern->text(), QString());
            pattern->setText(QStringLiteral("2001:db8::*"));
            page->findChild<QPushButton*>("ruleAdmit")->click();
            QCOMPARE(lines().mid(2), (QStringList{"Block\t010.1.1.0-255", "Admit\t2001:db8::*"}));

            // Nothing selected, then the first line for Up and the last for Down.
            for (const char* button : {"ruleDelete", "ruleUp", "ruleDown"})
                page->findChild<QPushButton*>(button)->click();
            // With nothing selected, Delete, Up and Down beep three times. Up on the first line
            // and Down on the last (row 3) make five.
            list->setCurrentRow(0);
            page->findChild<QPushButton*>("ruleUp")->click();
            list->setCurrentRow(3);
            page->findChild<QPushButton*>("ruleDown")->click();
            QCOMPARE(beeps, 5);

            // The new Block line goes to the top and stays selected; the Allow goes.
            list->setCurrentRow(2);
            // The new Block line is at row 2. Two moves up bring it to row 0, and it stays
            // selected.
            page->findChild<QPushButton*>("ruleUp")->click();
            page->findChild<QPushButton*>("ruleUp")->click();
            QCOMPARE(list->currentRow(), 0);
            // After that move, row 1 is the Allow line "192.168.1.*", which is deleted.
            list->setCurrentRow(1);
            page->findChild<QPushButton*>("ruleDelete")->click();
            page->findChild<QPushButton*>("ruleDown")->click(); // nothing selected now
            // The beep from Down shows that deleting left no line selected.
            QCOMPARE(beeps, 6);
            linesShown = lines();

            // A refused name: the rules are stored all the same.
            setField(sheet, 0, QStringLiteral("domainName"), QStringLiteral("Default"));
            // The rules are stored on OK even though the name "Default" is refused; Cancel then
            // closes the sheet.
            press(sheet, QDialogButtonBox::Ok);
            press(sheet, QDialogButtonBox::Cancel);
        });
        fromTreeMenu(domainNode(fx().harbour), QStringLiteral("Domain &Properties..."));
        QCOMPARE(linesShown,
                 (QStringList{"Block\t010.1.1.0-255", "Block\t10.*.*.*", "Admit\t2001:db8::*"}));
        // The four pattern refusals come before the name refusal, in the order they happened.
        QCOMPARE(m_prompter.texts(), QStringList(4, admin::CRuleList::invalidFormat())
                                         << "A domain by the name 'Default' already exists.");
        QCOMPARE(column("name", fx().harbour), QStringLiteral("Harbour"));
        // The list's order is kept, the leading zero and full range are normalised, and the
        // "Admit" line reads back as "Allow".
        QCOMPARE(ruleRows(fx().harbour),
                 (QStringList{"Block\t10.1.1.*", "Block\t10.*.*.*", "Allow\t2001:db8::*"}));

        // An empty list deletes every rule of the domain.
        testing::whenModalOpens([&](QDialog& sheet) {
            auto* list = showRules(sheet)->findChild<QListWidget*>("ruleList");
            // Deleting from the last row up keeps the lower row numbers valid as lines go.
            for (int row = list->count() - 1; row >= 0; --row) {
                list->setCurrentRow(row);
                sheet.findChild<QPushButton*>("ruleDelete")->click();
            }
            press(sheet, QDialogButtonBox::Ok);
        });
        fromTreeMenu(domainNode(fx().harbour), QStringLiteral("Domain &Properties..."));
        // OK with an empty list leaves the domain with no stored rules.
        QCOMPARE(ruleRows(fx().harbour), QStringList());
    }

    // Add › Domain... is there while the Directories window is the active window.
    void theAddMenuFollowsTheActiveWindow()
    {
        // The main frame opens its own Directories window, so the test's window is dropped first.
        m_window.reset();
        settings::CSettingsStore& store = fx().settings.store();
        // The frame connects to the fixture's database through these settings.
        store.write(settings::key::Database, fx().database.dsn());
        store.write(settings::key::DBLogin, fx().database.login());
        store.write(settings::key::DBPassword, fx().database.password());
        engine::CSessionDirectory sessions;
        data::CActivityLog activityLog(nullptr);
        QTemporaryDir root;
        CMainFrame frame({store, sessions, activityLog, [] {}, {root.path(), {}, {}}, {}},
                         m_prompter);
        frame.show();
        QAction* addDomain = frame.findChild<QAction*>("actionAddDomain");
        QCOMPARE(addDomain->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
        // Disabled until a Directories window is the active sub-window.
        QVERIFY(!addDomain->isEnabled());
        frame.findChild<QAction*>("actionViewDomains")->trigger();
        QMdiSubWindow* directories = frame.mdiArea()->activeSubWindow();
        QVERIFY(addDomain->isEnabled());
        // Switching to the console view disables it; making the Directories window active again
        // enables it.
        frame.findChild<QAction*>("actionViewConsole")->trigger();
        QVERIFY(!addDomain->isEnabled());
        frame.mdiArea()->setActiveSubWindow(directories);
        QVERIFY(addDomain->isEnabled());

        testing::whenModalOpens([](QDialog& sheet) {
            setField(sheet, 0, QStringLiteral("domainName"), QStringLiteral("Quay"));
            press(sheet, QDialogButtonBox::Ok);
        });
        // Opens the same domain sheet as the tree menu. Quay is added after Default and Harbour.
        addDomain->trigger();
        QCOMPARE(texts(frame.directoriesWindow()->treeModel()),
                 (QStringList{"Default", "Harbour", "Quay"}));
        frame.mdiArea()->closeAllSubWindows();
        // QTRY_VERIFY keeps processing events until the item is disabled or the wait times out.
        QTRY_VERIFY(!addDomain->isEnabled());
    }
};

QTEST_MAIN(DomainSheetTest)
#include "domain_sheet_test.moc"
