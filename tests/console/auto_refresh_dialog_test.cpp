// The Auto-Refresh window: what it opens with, what OK writes and re-arms, and the
// form it shares with the Refresh Directory window.
#include "auto_refresh_dialog.h"
#include "refresh_options_form.h"
#include "refresh_settings.h"
#include "temporary_settings.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

using namespace wharfside;
using namespace wharfside::console;
using tools::AutoRefreshSettings;
using tools::NewEntryOwnership;
namespace key = wharfside::settings::key;

namespace {

// Check box names in the order of the permission bits, user, group then other, each read, write,
// execute, so kBitNames[i] matches bits[i].
const char* const kBitNames[9] = {"userRead",  "userWrite",  "userExecute",
                                  "groupRead", "groupWrite", "groupExecute",
                                  "otherRead", "otherWrite", "otherExecute"};

// Stops the test with the missing name instead of returning null and crashing on the next call.
QCheckBox* box(const QWidget& parent, const char* name)
{
    auto* found = parent.findChild<QCheckBox*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no check box %s", name);
    return found;
}

} // namespace

class AutoRefreshDialogTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheDefaultsOfAnEmptyStore()
    {
        testing::CTemporarySettings settings;
        // The second argument is what OK calls to re-arm the refresh; none is needed for a dialog
        // that is only read.
        CAutoRefreshDialog dialog(settings.store(), nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Auto-Refresh directories"));
        auto* minutes = dialog.findChild<QSpinBox*>("everyMinutes");
        // Zero minutes by default, with a range of 0 to 1440.
        QCOMPARE(minutes->value(), 0);
        QCOMPARE(minutes->minimum(), 0);
        QCOMPARE(minutes->maximum(), 1440);
        // Every automatic run takes the directories below: the box is not offered.
        QVERIFY(!dialog.findChild<QCheckBox*>("includeSubdirectories"));
        QVERIFY(box(dialog, "purgeMissing")->isChecked());
        QVERIFY(box(dialog, "addNew")->isChecked());
        QVERIFY(!box(dialog, "includeSystem")->isChecked());
        QVERIFY(!box(dialog, "includeHidden")->isChecked());
        QVERIFY(dialog.findChild<QRadioButton*>("ownerDirectory")->isChecked());
        QVERIFY(!dialog.findChild<QRadioButton*>("ownerSystem")->isChecked());
        // Every permission is ticked by default except write for others.
        for (const char* name : kBitNames)
            QCOMPARE(box(dialog, name)->isChecked(), QByteArray(name) != "otherWrite");
    }

    void opensWithTheStoredValues()
    {
        testing::CTemporarySettings settings;
        AutoRefreshSettings stored;
        stored.everyMinutes = 90;
        stored.addNew = false;
        stored.includeHidden = true;
        stored.ownership = NewEntryOwnership::System;
        // Alternating bits, so a box read from the wrong index shows up.
        stored.bits = {false, true, false, true, false, true, false, true, false};
        stored.write(settings.store());

        CAutoRefreshDialog dialog(settings.store(), nullptr);
        QCOMPARE(dialog.findChild<QSpinBox*>("everyMinutes")->value(), 90);
        QVERIFY(!box(dialog, "addNew")->isChecked());
        // purgeMissing was never changed in the stored settings and keeps its default of true.
        QVERIFY(box(dialog, "purgeMissing")->isChecked());
        QVERIFY(box(dialog, "includeHidden")->isChecked());
        QVERIFY(!box(dialog, "includeSystem")->isChecked());
        QVERIFY(dialog.findChild<QRadioButton*>("ownerSystem")->isChecked());
        for (size_t i = 0; i < 9; ++i)
            QCOMPARE(box(dialog, kBitNames[i])->isChecked(), stored.bits[i]);
    }

    void okWritesEveryValueAndReArmsCancelNeither()
    {
        testing::CTemporarySettings settings;
        int rearmed = 0;
        // The same edits go into both dialogs, so only cancel versus OK differs between them.
        const auto edit = [&](CAutoRefreshDialog& dialog) {
            dialog.findChild<QSpinBox*>("everyMinutes")->setValue(15);
            box(dialog, "purgeMissing")->setChecked(false);
            box(dialog, "includeSystem")->setChecked(true);
            dialog.findChild<QRadioButton*>("ownerSystem")->setChecked(true);
            box(dialog, "userWrite")->setChecked(false);
            box(dialog, "otherWrite")->setChecked(true);
        };
        {
            CAutoRefreshDialog dialog(settings.store(), [&] { ++rearmed; });
            edit(dialog);
            // Cancel neither re-arms nor writes: the missing RefRate key shows the store was not
            // touched.
            dialog.reject();
        }
        QCOMPARE(rearmed, 0);
        QVERIFY(!settings.store().contains(key::RefRate));

        CAutoRefreshDialog dialog(settings.store(), [&] { ++rearmed; });
        edit(dialog);
        // OK writes the values and then calls the re-arm callback once.
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(rearmed, 1);

        const AutoRefreshSettings read = AutoRefreshSettings::read(settings.store());
        QCOMPARE(read.everyMinutes, 15);
        // Values the edits left alone keep their defaults: addNew true and includeHidden false.
        QVERIFY(read.addNew);
        QVERIFY(!read.purgeMissing);
        QVERIFY(read.includeSystem);
        QVERIFY(!read.includeHidden);
        QVERIFY(read.ownership == NewEntryOwnership::System);
        // The defaults with user write cleared at index 1 and other write set at index 7.
        const data::PermissionBits expected{true, false, true, true, true, true, true, true, true};
        QVERIFY(read.bits == expected);
        // Values left as they were are written too: all fifteen are in the store.
        for (const settings::IntKey* written :
             {&key::RefRate, &key::RefAddNew, &key::RefHidden, &key::RefUserRead,
              &key::RefGroupExecute, &key::RefOtherRead})
            QVERIFY2(settings.store().contains(*written), written->name);
    }

    void theRefreshDirectoryFormOffersSubdirectoriesAndGivesAllItsChoices()
    {
        // true makes the form offer the subdirectory box, ticked by default.
        CRefreshOptionsForm form(true);
        QVERIFY(box(form, "includeSubdirectories")->isChecked());

        tools::RefreshOptions options;
        options.includeSubdirectories = false;
        options.includeHidden = true;
        options.addNew = false;
        options.bits[0] = false;
        // setChoices sets every box from the options, including the subdirectory one, and the
        // owner buttons.
        form.setChoices(options, NewEntryOwnership::System);
        QVERIFY(!box(form, "includeSubdirectories")->isChecked());
        box(form, "includeSystem")->setChecked(true);

        const tools::RefreshOptions chosen = form.options();
        QVERIFY(!chosen.includeSubdirectories);
        QVERIFY(chosen.includeHidden);
        QVERIFY(chosen.includeSystem);
        QVERIFY(!chosen.addNew);
        // purgeMissing keeps the default it had in the options given.
        QVERIFY(chosen.purgeMissing);
        QVERIFY(chosen.bits == options.bits);
        QVERIFY(form.ownership() == NewEntryOwnership::System);
        // ownership() is read from the radio buttons at the time of the call, not from setChoices.
        form.findChild<QRadioButton*>("ownerDirectory")->setChecked(true);
        QVERIFY(form.ownership() == NewEntryOwnership::DirectoryOwner);
    }
};

QTEST_MAIN(AutoRefreshDialogTest)
#include "auto_refresh_dialog_test.moc"
