/*
 * Tests the slice options dialog against a slicer configuration object and the profile folders
 * installed on disk. Each test builds a kvSliceOptions dialog, often binds a kvSlic3rConfig to it
 * with setConfig, and drives it through its combo boxes, its buttons or a synthetic Enter event.
 * It then checks the configuration, the dialog's widgets or the message boxes caught by
 * KvTest::DialogRecorder. Tests that delete or edit installed profiles wipe the profile folder and
 * rerun Startup::prepare through a scope guard, so later tests start from fresh profiles. Tests
 * that point Kv::Paths::Slic3rExe or PATH at a shell script put the old value back.
 */
#include "kvDialogRecorder.h"
#include "kvFileSizeLimit.h"
#include "kvGlobal.h"
#include "kvPaths.h"
#include "kvSlic3rConfig.h"
#include "kvSlic3rSetting.h"
#include "kvSliceOptions.h"
#include "kvStartup.h"
#include "kvTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Finds one of the dialog's combo boxes by object name; findChild gives null when no child has
// that name, and the callers use the result unchecked.
QComboBox *box(kvSliceOptions &pDialog, const char *pName)
{
    return pDialog.findChild<QComboBox *>(QString::fromLatin1(pName));
}

// Counts how often the dialog refreshes from the configuration: each refresh rewrites
// the path line edit.
int refreshes(kvSliceOptions &pDialog, kvSlic3rConfig &pConfig)
{
    // The line edit is not checked for null, so the dialog must have a child named slic3rPathText.
    auto *tPath = pDialog.findChild<QLineEdit *>(QStringLiteral("slic3rPathText"));
    int tCount = 0;
    // The lambda holds tCount by reference, so the connection must be gone before this function
    // returns.
    QObject::connect(tPath, &QLineEdit::textChanged, [&tCount] { ++tCount; });
    // Two programs, so that the shown path differs.
    pConfig.setPath(QStringLiteral("/bin/sh"));
    // Each setPath that changes the shown text adds one, so a dialog that refreshes once per
    // configuration change returns 2 here.
    pConfig.setPath(QStringLiteral("/bin/ls"));
    // This drops every receiver of the edit's textChanged, the counting lambda included.
    QObject::disconnect(tPath, &QLineEdit::textChanged, nullptr, nullptr);
    return tCount;
}

// A stand-in for the slicer's window: an executable shell script with the given body.
QString writeSlicer(const QTemporaryDir &pDir, const QByteArray &pBody)
{
    // Callers take an empty path as a failure to write the script.
    return KvTest::writeProgram(pDir, QStringLiteral("slic3r"), pBody);
}

} // namespace

class tst_sliceoptions : public QObject
{
    Q_OBJECT

private slots:
    // Every test relies on this preparation; the tests that delete profiles run it again from
    // their scope guards.
    void initTestCase() { QVERIFY(Kv::Startup::prepare()); }
    // profileStoreFailuresAreSaid and developerPanel set developer mode and leave it on, so each
    // test starts with it off.
    void init() { Kv::Global::DeveloperMode = false; }

    void boxesFollowConfig()
    {
        kvSliceOptions tDialog;
        kvSlic3rConfig tConfig;
        // The print box is filled before any configuration is bound, and the names set below must
        // be among its entries.
        QVERIFY(box(tDialog, "printSettingsCombo")->count() >= 3);
        tConfig.setPrintIni(QStringLiteral("Halvarn Medium.ini"));
        tConfig.setPrinterIni(QStringLiteral("Halvarn Tovra.ini"));
        // Binding shows the configuration's current names at once; the later setters show that the
        // boxes also follow changes made after binding.
        tDialog.setConfig(&tConfig);
        QCOMPARE(box(tDialog, "printSettingsCombo")->currentText(),
            QStringLiteral("Halvarn Medium.ini"));
        QCOMPARE(box(tDialog, "printerSettingsCombo")->currentText(),
            QStringLiteral("Halvarn Tovra.ini"));
        tConfig.setPrintIni(QStringLiteral("Halvarn High.ini"));
        QCOMPARE(
            box(tDialog, "printSettingsCombo")->currentText(), QStringLiteral("Halvarn High.ini"));

        // A name the box does not list, or one in other letter case, shows no entry: no other
        // profile stands in for it. No name at all (no printer chosen yet) keeps the entry.
        tConfig.setPrintIni(QStringLiteral("halvarn low.ini"));
        // Index -1 means the box selects no entry at all.
        QCOMPARE(box(tDialog, "printSettingsCombo")->currentIndex(), -1);
        // The empty printer name is ignored by the box, which keeps its last entry.
        tConfig.setPrinterIni(QString());
        QCOMPARE(box(tDialog, "printerSettingsCombo")->currentText(),
            QStringLiteral("Halvarn Tovra.ini"));

        // updateConfig writes what the boxes show, and leaves the profile a box does not show.
        tDialog.updateConfig();
        // The print box shows no entry, so updateConfig leaves the unlisted name as it was.
        QCOMPARE(tConfig.PrintIni(), QStringLiteral("halvarn low.ini"));
        // The configuration's printer name was empty, so it takes the name the box still shows.
        QCOMPARE(tConfig.PrinterIni(), QStringLiteral("Halvarn Tovra.ini"));
        // No filament was ever set, so the configuration takes whatever entry the box shows.
        QCOMPARE(tConfig.FilamentIni(), box(tDialog, "filamentSettingsCombo")->currentText());
    }

    void missingProfileIsShown_data()
    {
        // Relative to the profile folder, with the kind folder first; empty removes nothing.
        QTest::addColumn<QString>("missing"); // the profile not installed
        // {slicer} is replaced at run time by the profile folder in native form.
        QTest::addColumn<QString>("shown"); // what the dialog says; empty: nothing
        QTest::newRow("the printer's profile not installed")
            << "printer/Halvarn 8x8.ini"
            << "This printer needs the printer profile \"Halvarn 8x8.ini\", which is missing "
               "from {slicer}printer.";
        QTest::newRow("the printer's filament profile not installed")
            << "filament/Halvarn 1.75mm.ini"
            << "This printer needs the filament profile \"Halvarn 1.75mm.ini\", which is "
               "missing from {slicer}filament.";
        QTest::newRow("the quality's print profile not installed")
            << "print/Halvarn Low.ini"
            << "The print profile \"Halvarn Low.ini\" is missing from {slicer}print.";
        // The control row: nothing removed, so the label stays hidden and the configuration can
        // produce a slicer string.
        QTest::newRow("every profile installed") << QString() << QString();
    }
    // The printer type's profiles that are not installed: the dialog says which profile the
    // printer needs and that it is missing, and shows no other in its place; the next slice
    // names it. A profile the user picks from the box is then the one used.
    void missingProfileIsShown()
    {
        QFETCH(QString, missing);
        QFETCH(QString, shown);
        // The guard also runs when a check fails, because a failed QVERIFY or QCOMPARE returns
        // from the function; wiping and reinstalling brings the removed file back for later tests.
        const auto tReinstall = qScopeGuard([] {
            QDir(Kv::Paths::Slic3rAppData).removeRecursively();
            Kv::Startup::prepare();
        });
        // Removal must succeed, which shows the profile was installed to begin with.
        if (!missing.isEmpty())
            QVERIFY(QFile::remove(Kv::Paths::Slic3rAppData + missing));
        // Paths are joined here by plain concatenation, so Slic3rAppData is taken to end with a
        // separator.
        shown.replace(
            QStringLiteral("{slicer}"), QDir::toNativeSeparators(Kv::Paths::Slic3rAppData));
        kvSliceOptions tDialog;
        kvSlic3rConfig tConfig;
        tConfig.selectPrinter(QStringLiteral("Halvarn 8x8.ini"));
        tConfig.selectFilament(QStringLiteral("Halvarn 1.75mm.ini"));
        tDialog.setConfig(&tConfig);
        // Shown, so that isVisible reports the label's own state.
        tDialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tDialog));
        auto *tMissing = tDialog.findChild<QLabel *>(QStringLiteral("missingProfilesLabel"));
        QVERIFY(tMissing);
        if (shown.isEmpty()) {
            QVERIFY(!tMissing->isVisible());
            QCOMPARE(box(tDialog, "printerSettingsCombo")->currentText(),
                QStringLiteral("Halvarn 8x8.ini"));
            QCOMPARE(box(tDialog, "filamentSettingsCombo")->currentText(),
                QStringLiteral("Halvarn 1.75mm.ini"));
            QVERIFY(!tConfig.toSlic3rString().isEmpty());
            return;
        }
        QVERIFY(tMissing->isVisible());
        QCOMPARE(tMissing->text(), shown);
        // The folder part picks the box: "filament/x.ini" gives "filament" and so the box
        // filamentSettingsCombo.
        const QString tKind = missing.section(QLatin1Char('/'), 0, 0);
        QComboBox *tBox = box(tDialog, qPrintable(tKind + QStringLiteral("SettingsCombo")));
        QCOMPARE(tBox->currentIndex(), -1);
        // The pointer coming over the dialog lists the folders again: still missing.
        QEvent tEnter(QEvent::Enter);
        // QObject::event is public and virtual, so this cast reaches the dialog's own handling of
        // Enter.
        static_cast<QObject &>(tDialog).event(&tEnter);
        QCOMPARE(tBox->currentIndex(), -1);
        QCOMPARE(tMissing->text(), shown);

        // With its box on no entry, the configuration cannot build a slicer string and names its
        // problem instead.
        tDialog.updateConfig();
        QVERIFY(tConfig.toSlic3rString().isEmpty());
        // For a removed "print/x.ini" this reads: The print profile "x.ini" is missing from the
        // folder's print subfolder.
        QCOMPARE(tConfig.problem(),
            QStringLiteral("The %1 profile \"%2\" is missing from %3.")
                .arg(tKind, missing.section(QLatin1Char('/'), 1),
                    QDir::toNativeSeparators(Kv::Paths::Slic3rAppData + tKind)));

        // Down from index -1 selects the first entry; as a key press it counts as the user's pick
        // and hides the label.
        QTest::keyClick(tBox, Qt::Key_Down);
        QCOMPARE(tBox->currentIndex(), 0);
        QVERIFY(!tMissing->isVisible());
        tDialog.updateConfig();
        QVERIFY(!tConfig.toSlic3rString().isEmpty());
    }

    void profileStoreFailuresAreSaid_data()
    {
        QTest::addColumn<QString>("button");
        // In bytes: with 500, every default larger than 500 bytes cannot be written.
        QTest::addColumn<int>("room"); // the largest file the disk takes; -1: any
        QTest::addColumn<QString>("blocked"); // a kind folder with a file in its place
        const QString tRestore = QStringLiteral("replaceSlic3rSettingsButton");
        const QString tCopy = QStringLiteral("installedSlic3rSettingsCopyButton");
        QTest::newRow("Restore Defaults on a full disk") << tRestore << 500 << QString();
        QTest::newRow("Restore Defaults with room") << tRestore << -1 << QString();
        QTest::newRow("Copy on a full disk") << tCopy << 500 << QString();
        QTest::newRow("Copy with room") << tCopy << -1 << QString();
        QTest::newRow("Restore Defaults, a file in a profile folder's place")
            << tRestore << -1 << "filament";
    }
    // Restore Defaults replaces a profile only by a whole new copy, and Copy installs only
    // whole ones; what either cannot write is named with the system's reason.
    void profileStoreFailuresAreSaid()
    {
        QFETCH(QString, button);
        QFETCH(int, room);
        QFETCH(QString, blocked);
        // Restores the installed profiles for later tests, also after a failed check.
        const auto tReinstall = qScopeGuard([] {
            QDir(Kv::Paths::Slic3rAppData).removeRecursively();
            Kv::Startup::prepare();
        });
        const bool tRestore = button == QLatin1String("replaceSlic3rSettingsButton");
        // The user's own edits of two profiles, and one profile not installed.
        const QByteArray tEdited = "# mine\nlayer_height = 0.05\n";
        // Maps each relative profile path to the bytes expected on disk after the click; it starts
        // as the bundled defaults read from the ":/" resources.
        QMap<QString, QByteArray> tHeld;
        for (const QString tKind : {"print", "filament", "printer"})
            for (const QFileInfo &tProfile : QDir(QStringLiteral(":/") + tKind).entryInfoList())
                tHeld[tKind + QLatin1Char('/') + tProfile.fileName()]
                    = KvTest::readFile(tProfile.filePath());
        // Two profiles hold the user's edits, which Copy must keep and Restore Defaults must
        // replace.
        for (const char *tMine : {"print/Halvarn Low.ini", "filament/Halvarn Tovra.ini"}) {
            KvTest::writeFile(Kv::Paths::Slic3rAppData + tMine, tEdited);
            tHeld[tMine] = tEdited;
        }
        const QString tGone = QStringLiteral("printer/Halvarn 8x8.ini");
        QVERIFY(QFile::remove(Kv::Paths::Slic3rAppData + tGone));
        // Empty bytes stand for "no file expected".
        tHeld[tGone] = QByteArray();
        Kv::validateSlic3rSettings();
        const QString tBlocked = QDir::toNativeSeparators(Kv::Paths::Slic3rAppData + blocked);
        // A file in the kind folder's place makes creating that folder fail.
        if (!blocked.isEmpty()) {
            QVERIFY(QDir(tBlocked).removeRecursively());
            KvTest::writeFile(tBlocked, "not a folder");
        }

        // Developer mode makes the two buttons visible; the check below requires it.
        Kv::Global::DeveloperMode = true;
        KvTest::DialogRecorder tDialogs;
        kvSliceOptions tDialog;
        tDialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tDialog));
        auto *tButton = tDialog.findChild<QPushButton *>(button);
        QVERIFY(tButton && tButton->isVisible());
        {
            // The size limit lives only in this block, so it is lifted before the checks read the
            // files back.
            std::unique_ptr<KvTest::FileSizeLimit> tFull;
            if (room >= 0)
                tFull.reset(new KvTest::FileSizeLimit(rlim_t(room)));
            // A limit that could not be set would let the full-disk rows pass without testing
            // anything.
            QVERIFY(!tFull || tFull->isActive());
            QTest::mouseClick(tButton, Qt::LeftButton);
        }

        if (!blocked.isEmpty()) {
            // A blocked folder gives exactly one warning, naming the file that stands where the
            // folder should be.
            QCOMPARE(tDialogs.requests.size(), 1);
            QVERIFY2(tDialogs.requests.first().text.contains(tBlocked
                         + QStringLiteral(": the folder cannot be made, because ") + tBlocked
                         + QStringLiteral(" is a file, not a folder")),
                qPrintable(tDialogs.requests.first().text));
            return;
        }
        // Restore Defaults writes every profile, Copy the one not installed; what is too large
        // for the disk keeps what it held.
        QStringList tNamed;
        // A profile is written on Restore Defaults, or on Copy only when it is the removed one; a
        // default larger than the room fails with EFBIG and leaves the file as it was, otherwise
        // the expected bytes become the default.
        for (auto tProfile = tHeld.begin(); tProfile != tHeld.end(); ++tProfile) {
            const QString tPath = Kv::Paths::Slic3rAppData + tProfile.key();
            QFile tDefault(QStringLiteral(":/") + tProfile.key());
            const bool tWritten = tRestore || tProfile.key() == tGone;
            if (tWritten && room >= 0 && tDefault.size() > room) {
                tNamed << QDir::toNativeSeparators(tPath) + QStringLiteral(": ")
                        + QString::fromLocal8Bit(strerror(EFBIG));
            } else if (tWritten) {
                QVERIFY(tDefault.open(QIODevice::ReadOnly));
                tProfile.value() = tDefault.readAll();
            }
            // For example Copy on a full disk, with a removed default over 500 bytes: its expected
            // bytes stay empty, so no file may exist.
            QCOMPARE(QFileInfo::exists(tPath), !tProfile.value().isEmpty());
            QVERIFY2(KvTest::readFile(tPath) == tProfile.value(), qPrintable(tPath));
        }
        if (tNamed.isEmpty()) {
            QVERIFY(tDialogs.requests.isEmpty());
            return;
        }
        // The expected text lists the failed paths in sorted order.
        tNamed.sort();
        QCOMPARE(tDialogs.requests.size(), 1);
        const kvDialogs::Request tRequest = tDialogs.requests.first();
        QCOMPARE(tRequest.kind, kvDialogs::Warning);
        QCOMPARE(tRequest.title, QStringLiteral("Slic3r Profiles"));
        // Restore Defaults says the files keep their contents; Copy adds that a slice needing one
        // of them fails.
        QCOMPARE(tRequest.text,
            tRestore ? QStringLiteral("These Slic3r profiles could not be restored; they keep "
                                      "what they held:\n")
                    + tNamed.join(QLatin1Char('\n'))
                     : QStringLiteral("These Slic3r profiles could not be installed:\n")
                    + tNamed.join(QLatin1Char('\n'))
                    + QStringLiteral("\nA slice that needs one of them fails until it is "
                                     "installed."));
    }

    void oneConnection()
    {
        kvSliceOptions tDialog;
        kvSlic3rConfig tConfig;
        // Binding the same configuration twice and sending two Enter events must still give the
        // count of one refresh per path change.
        tDialog.setConfig(&tConfig);
        tDialog.setConfig(&tConfig);
        QEvent tEnter(QEvent::Enter);
        static_cast<QObject &>(tDialog).event(&tEnter);
        static_cast<QObject &>(tDialog).event(&tEnter);
        QCOMPARE(refreshes(tDialog, tConfig), 2);
    }

    // A configuration deleted while bound must be dropped by the dialog, and updateConfig and a
    // later Enter event must then run without it.
    void destroyedConfigIsForgotten()
    {
        kvSliceOptions tDialog;
        auto *tConfig = new kvSlic3rConfig;
        tDialog.setConfig(tConfig);
        delete tConfig;
        QVERIFY(!tDialog.config());
        tDialog.updateConfig();
        QEvent tEnter(QEvent::Enter);
        static_cast<QObject &>(tDialog).event(&tEnter);
    }

    void userChoiceSetsConfig()
    {
        kvSliceOptions tDialog;
        kvSlic3rConfig tConfig;
        tConfig.setFilamentIni(QStringLiteral("Halvarn 1.75mm.ini"));
        tDialog.setConfig(&tConfig);
        QComboBox *tBox = box(tDialog, "filamentSettingsCombo");
        const int tIndex = tBox->findText(QStringLiteral("Halvarn Tovra.ini"));
        QVERIFY(tIndex >= 0);
        // A change made by code only moves the box; the configuration keeps its old name.
        tBox->setCurrentIndex(tIndex);
        QCOMPARE(tConfig.FilamentIni(), QStringLiteral("Halvarn 1.75mm.ini"));
        // textActivated, which Qt emits for a user's choice, is what writes the choice into the
        // configuration.
        emit tBox->textActivated(tBox->currentText());
        QCOMPARE(tConfig.FilamentIni(), QStringLiteral("Halvarn Tovra.ini"));
    }

    void slicerPath_data()
    {
        // The recorder returns this for the file chooser; a null QVariant acts as a cancelled
        // chooser.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("chosen") << QVariant(QStringLiteral("/opt/slicer/slic3r"))
                                << QStringLiteral("/opt/slicer/slic3r");
        QTest::newRow("cancelled keeps the path")
            << QVariant() << QStringLiteral("/usr/bin/slic3r");
    }
    void slicerPath()
    {
        QFETCH(QVariant, answer);
        QFETCH(QString, expected);
        KvTest::DialogRecorder tDialogs;
        tDialogs.answers << answer;
        // The global path is saved and put back before the checks, so a failed check does not
        // leave it changed.
        const QString tOld = Kv::Paths::Slic3rExe;
        Kv::Paths::Slic3rExe = QStringLiteral("/usr/bin/slic3r");
        kvSliceOptions tDialog;
        tDialog.findChild<QPushButton *>(QStringLiteral("setSlic3rPathButton"))->click();
        const QString tNow = Kv::Paths::Slic3rExe;
        Kv::Paths::Slic3rExe = tOld;
        QCOMPARE(tDialogs.requests.size(), 1);
        QCOMPARE(tNow, expected);
    }

    void slicerChooserShowsTheSlicer()
    {
        KvTest::DialogRecorder tDialogs;
        kvSliceOptions tDialog;
        // Choosing the slicer must open exactly one file chooser, recorded instead of shown.
        QTest::mouseClick(tDialog.findChild<QPushButton *>(QStringLiteral("setSlic3rPathButton")),
            Qt::LeftButton);
        QCOMPARE(tDialogs.requests.size(), 1);
        const kvDialogs::Request tRequest = tDialogs.requests.first();
        QCOMPARE(tRequest.kind, kvDialogs::OpenFile);
        // The title must not ask for an .exe file.
        QVERIFY2(!tRequest.title.contains(QStringLiteral(".exe"), Qt::CaseInsensitive),
            qPrintable(tRequest.title));
        // The chooser lists what the first filter's patterns match; Debian's program is
        // /usr/bin/slic3r.
        const QString tFirst = tRequest.filter.split(QStringLiteral(";;")).first();
        // For a first filter such as "Programs (slic3r*)", the text between the last '(' and the
        // closing ')' gives the pattern "slic3r*", which matches "slic3r".
        const int tOpen = tFirst.lastIndexOf(QLatin1Char('('));
        QVERIFY(tOpen >= 0 && tFirst.endsWith(QLatin1Char(')')));
        const QStringList tPatterns
            = tFirst.mid(tOpen + 1, tFirst.size() - tOpen - 2).split(QLatin1Char(' '));
        const bool tShown = std::any_of(tPatterns.begin(), tPatterns.end(), [](const QString &p) {
            return QRegularExpression(QRegularExpression::wildcardToRegularExpression(p))
                .match(QStringLiteral("slic3r"))
                .hasMatch();
        });
        QVERIFY2(tShown, qPrintable(tFirst));
    }

    void shownPathIsTheSlicerRun()
    {
        // The configured bundle does not exist; the slicer on the PATH is what runs.
        const QString tOnPath = QStandardPaths::findExecutable(QStringLiteral("slic3r"));
        // Without a slicer on PATH there is nothing to compare the shown path with.
        if (tOnPath.isEmpty())
            QSKIP("no slic3r on the PATH");
        kvSliceOptions tDialog;
        kvSlic3rConfig tConfig;
        tConfig.setPath(QStringLiteral("/nonexistent/Slic3r.app"));
        tDialog.setConfig(&tConfig);
        // The shown path is the program found on PATH, not the configured one.
        QCOMPARE(tDialog.findChild<QLineEdit *>(QStringLiteral("slic3rPathText"))->text(), tOnPath);
    }

    void openSlicerFailureIsShown()
    {
        KvTest::DialogRecorder tDialogs;
        const QString tOld = Kv::Paths::Slic3rExe;
        const QByteArray tOldEnv = qgetenv("PATH");
        QTemporaryDir tEmpty;
        Kv::Paths::Slic3rExe = QStringLiteral("/nonexistent/Slic3r.app");
        // An empty temporary folder as the whole PATH means no slicer can be found there either.
        qputenv("PATH", tEmpty.path().toLocal8Bit());
        kvSliceOptions tDialog;
        QTest::mouseClick(
            tDialog.findChild<QPushButton *>(QStringLiteral("slic3rConfigButton")), Qt::LeftButton);
        Kv::Paths::Slic3rExe = tOld;
        qputenv("PATH", tOldEnv);
        QCOMPARE(tDialogs.requests.size(), 1);
        QCOMPARE(tDialogs.requests.first().title, QStringLiteral("Open Slic3r"));
        // The warning names the configured path that could not be opened.
        QVERIFY(tDialogs.requests.first().text.contains(QStringLiteral("/nonexistent/Slic3r.app")));
    }

    void developerPanel()
    {
        kvSliceOptions tDialog;
        auto *tGroup
            = tDialog.findChild<QGroupBox *>(QStringLiteral("installedSlic3rSettingsGroup"));
        tDialog.show();
        // Out of developer mode the profile group is hidden and the height stays between 315 and
        // 750.
        QVERIFY(!tGroup->isVisible());
        QVERIFY(tDialog.maximumHeight() >= 315);
        QVERIFY(tDialog.maximumHeight() < 750);

        Kv::Global::DeveloperMode = true;
        // In developer mode the dialog is fixed at 750 pixels high.
        tDialog.setForDevMode();
        QVERIFY(tGroup->isVisible());
        QCOMPARE(tDialog.minimumHeight(), 750);
        QCOMPARE(tDialog.maximumHeight(), 750);

        auto *tTree
            = tDialog.findChild<QTreeWidget *>(QStringLiteral("installedSlic3rSettingsTree"));
        // One top-level row per profile kind: print, filament and printer.
        QCOMPARE(tTree->topLevelItemCount(), 3);
        int tRows = 0;
        for (int i = 0; i < tTree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *tKind = tTree->topLevelItem(i);
            QVERIFY(tKind->isExpanded());
            tRows += tKind->childCount();
            for (int j = 0; j < tKind->childCount(); ++j) {
                // Column 1 marks each installed profile as "True" and column 2 holds a path to a
                // file that exists.
                QCOMPARE(tKind->child(j)->text(1), QStringLiteral("True"));
                QVERIFY(QFile::exists(tKind->child(j)->text(2)));
            }
        }
        // Thirteen profiles are installed across the three kinds.
        QCOMPARE(tRows, 13);
    }

    void slicerWindowStartsOnce()
    {
        // A stand-in slicer that stays open until it is ended.
        QTemporaryDir tDir;
        // The script writes its arguments to a file beside itself, then execs sleep, so the same
        // process keeps running with the same id.
        const QString tProgram = writeSlicer(tDir, "echo \"$@\" > \"$0.args\"\nexec sleep 30\n");
        QVERIFY(!tProgram.isEmpty());
        const QString tOld = Kv::Paths::Slic3rExe;
        Kv::Paths::Slic3rExe = tProgram;
        KvTest::DialogRecorder tDialogs;
        kvSliceOptions tDialog;
        tDialog.openSlic3r();
        QProcess *tProcess = tDialog.slic3rProcess();
        QVERIFY(tProcess);
        QCOMPARE(tProcess->state(), QProcess::Running);
        const qint64 tPid = tProcess->processId();
        // A second open while the first process runs keeps that process instead of starting
        // another.
        tDialog.openSlic3r();
        QCOMPARE(tDialog.slic3rProcess()->processId(), tPid);
        const auto tArguments = [&tProgram] {
            QFile tArgs(tProgram + QStringLiteral(".args"));
            return tArgs.open(QIODevice::ReadOnly) ? tArgs.readAll().trimmed() : QByteArray();
        };
        // On the folder the profiles are installed in and listed from.
        const QByteArray tFolder = QDir::cleanPath(Kv::Paths::Slic3rAppData).toLocal8Bit();
        // Retried because the script writes its file only after it starts.
        QTRY_COMPARE(
            tArguments(), QByteArray("--datadir ") + tFolder + " --no-plater --gui-mode expert");
        // Killed and waited for, so the process does not outlive the temporary folder holding it.
        tProcess->kill();
        tProcess->waitForFinished();
        Kv::Paths::Slic3rExe = tOld;
    }

    void profileSavedInSlicerWindowIsListedAndSliced()
    {
        // Saves a print profile as the slicer's window does: in the folder it is given,
        // else in its own ~/.Slic3r.
        QTemporaryDir tDir;
        // Saves into the folder given by --datadir, else into $HOME/.Slic3r: a copy of one print
        // profile with its layer height changed to 0.07, or a one-line profile when that copy
        // fails.
        const QString tProgram = writeSlicer(tDir,
            "d=\"$HOME/.Slic3r\"\n"
            "[ \"$1\" = --datadir ] && d=\"$2\"\n"
            "mkdir -p \"$d/print\"\n"
            "sed 's/^layer_height = .*/layer_height = 0.07/' \"$d/print/Halvarn Low.ini\" "
            "> \"$d/print/Shop Fine.ini\" 2>/dev/null "
            "|| echo 'layer_height = 0.07' > \"$d/print/Shop Fine.ini\"\n");
        QVERIFY(!tProgram.isEmpty());
        const QString tOld = Kv::Paths::Slic3rExe;
        Kv::Paths::Slic3rExe = tProgram;
        KvTest::DialogRecorder tDialogs;
        kvSliceOptions tDialog;
        kvSlic3rConfig tConfig;
        tDialog.setConfig(&tConfig);
        QTest::mouseClick(
            tDialog.findChild<QPushButton *>(QStringLiteral("slic3rConfigButton")), Qt::LeftButton);
        // Put back right after the click, before any check can return early.
        Kv::Paths::Slic3rExe = tOld;
        QVERIFY(tDialog.slic3rProcess());
        // The script exits 0, so its end brings no warning.
        QTRY_COMPARE(tDialog.slic3rProcess()->state(), QProcess::NotRunning);
        QVERIFY(tDialogs.requests.isEmpty());

        // The pointer coming back over the dialog lists it; chosen, the next slice uses it.
        QEvent tEnter(QEvent::Enter);
        // Entering the dialog lists the folders again, which picks up the newly saved profile.
        static_cast<QObject &>(tDialog).event(&tEnter);
        QComboBox *tBox = box(tDialog, "printSettingsCombo");
        const int tIndex = tBox->findText(QStringLiteral("Shop Fine.ini"));
        QVERIFY2(tIndex >= 0, "the saved profile is not listed");
        tBox->setCurrentIndex(tIndex);
        emit tBox->textActivated(tBox->currentText());
        tDialog.updateConfig();
        QCOMPARE(tConfig.PrintIni(), QStringLiteral("Shop Fine.ini"));
        QVERIFY(!tConfig.toSlic3rString().isEmpty());
        QFile tMerged(kvSlic3rConfig::mergedFilePath());
        QVERIFY(tMerged.open(QIODevice::ReadOnly));
        // The merged file built for the slice must carry the saved profile's layer height.
        QVERIFY(tMerged.readAll().contains("\nlayer_height = 0.07\n"));
        // No scope guard reinstalls profiles here, so the saved file is removed by hand.
        QFile::remove(Kv::Paths::Slic3rAppData + QStringLiteral("print/Shop Fine.ini"));
    }

    void slicerWindowEndingIsReported_data()
    {
        // A shell script body, text the warning must contain, and text it must not.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("notShown");
        QByteArray tManyLines = "echo \"Can't locate Wx.pm in @INC (you may need to install the "
                                "Wx module)\" >&2\n";
        for (int i = 2; i <= 20; ++i)
            tManyLines += "echo 'line " + QByteArray::number(i) + " of the trace' >&2\n";
        QTest::newRow("missing Perl module")
            << tManyLines + "exit 2\n"
            << QStringList {QStringLiteral("exit code 2"),
                   QStringLiteral("Can't locate Wx.pm in @INC (you may need to install the Wx "
                                  "module)"),
                   QStringLiteral("line 8 of the trace")}
            << QStringList {QStringLiteral("line 9 of the trace")};
        // Exit code 3 with no output: the warning says the program printed nothing.
        QTest::newRow("silent error")
            << QByteArray("exit 3\n")
            << QStringList {QStringLiteral("exit code 3"), QStringLiteral("printed nothing")}
            << QStringList();
        // The script sends SIGSEGV to itself, so the warning reports a crash along with what it
        // printed.
        QTest::newRow("crash") << QByteArray("echo 'Segmentation fault'\nkill -SEGV $$\n")
                               << QStringList {QStringLiteral("crashed"),
                                      QStringLiteral("Segmentation fault")}
                               << QStringList();
        // A normal exit with code 0 counts as the user closing the window, even with output: no
        // warning.
        QTest::newRow("closed by the user")
            << QByteArray("echo 'Data directory: x'\nexit 0\n") << QStringList() << QStringList();
    }
    void slicerWindowEndingIsReported()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, notShown);
        QTemporaryDir tDir;
        const QString tProgram = writeSlicer(tDir, body);
        QVERIFY(!tProgram.isEmpty());
        const QString tOld = Kv::Paths::Slic3rExe;
        Kv::Paths::Slic3rExe = tProgram;
        KvTest::DialogRecorder tDialogs;
        kvSliceOptions tDialog;
        QTest::mouseClick(
            tDialog.findChild<QPushButton *>(QStringLiteral("slic3rConfigButton")), Qt::LeftButton);
        Kv::Paths::Slic3rExe = tOld;
        QVERIFY(tDialog.slic3rProcess());
        // The warning is only given once the process has ended, so the checks wait for that.
        QTRY_COMPARE(tDialog.slic3rProcess()->state(), QProcess::NotRunning);
        if (shown.isEmpty()) {
            QVERIFY(tDialogs.requests.isEmpty());
            return;
        }
        QCOMPARE(tDialogs.requests.size(), 1);
        const kvDialogs::Request tRequest = tDialogs.requests.first();
        QCOMPARE(tRequest.kind, kvDialogs::Warning);
        QCOMPARE(tRequest.title, QStringLiteral("Open Slic3r"));
        for (const QString &tText : shown)
            QVERIFY2(tRequest.text.contains(tText), qPrintable(tRequest.text));
        for (const QString &tText : notShown)
            QVERIFY2(!tRequest.text.contains(tText), qPrintable(tRequest.text));
    }
};

KV_TEST_MAIN(tst_sliceoptions)
#include "tst_sliceoptions.moc"
