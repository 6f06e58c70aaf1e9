// The main window's Print on a part that is sliced first: with the chosen printer's own
// profiles or not at all, and never printing what the slicer left that cannot be read.
#include "kvDialogRecorder.h"
#include "kvFakeFirmware.h"
#include "kvMainWindow.h"
#include "kvMainWindowFixtures.h"
#include "kvPaths.h"
#include "kvPlatform.h"
#include "kvPrinter.h"
#include "kvPrinterFile.h"
#include "kvSliceOptions.h"
#include "kvStartup.h"
#include "kvTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace KvTest;

namespace {

// A stand-in slicer. It keeps the merged profiles it is given beside itself ("<program>.ini")
// and counts its runs ("<program>.runs"); on its first run it does pFirst with $out, the
// G-code file it is to write, and on later ones it writes G-code there.
QString recordingSlicer(const QTemporaryDir &pDir, const QByteArray &pFirst)
{
    return fakeSlicer(pDir,
        "for a in \"$@\"; do [ \"$prev\" = --load ] && load=\"$a\"; [ \"$prev\" = -o ] && "
        "out=\"$a\"; prev=\"$a\"; done\n"
        "cp \"$load\" \"$0.ini\"\n"
        "echo x >> \"$0.runs\"\n"
        "if [ \"$(wc -l < \"$0.runs\")\" -eq 1 ]; then "
            + pFirst
            + "; else printf 'G28\\nG1 X10 Y10 E1\\n' > \"$out\"; fi\n"
              "echo 'Done. Process took 0.1 seconds'\n");
}

int runs(const QString &pSlicer)
{
    return KvTest::readFile(pSlicer + QStringLiteral(".runs")).count('\n');
}

// No line that sets a heater's target above 0 has reached the firmware since line pFrom.
bool nothingHeated(kvFakeFirmware *pFirmware, int pFrom)
{
    const QStringList tLines = pFirmware->linesFrom(pFrom);
    for (const QString &tLine : tLines) {
        const bool tHeater = tLine.startsWith(QStringLiteral("M104"))
            || tLine.startsWith(QStringLiteral("M109")) || tLine.startsWith(QStringLiteral("M140"))
            || tLine.startsWith(QStringLiteral("M190"));
        if (tHeater && !tLine.contains(QStringLiteral(" S0")))
            return false;
    }
    return true;
}

} // namespace

// The GL driver is built without frame pointers: a full unwind lets the leak check see
// its lifetime allocations as the driver's, which the suppressions cover.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

class tst_mainwindow_slice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(Kv::Startup::prepare()); }
    void init() { QVERIFY(useSourcePrinterTypes()); }

    void slicedWithThePrintersOwnProfiles_data()
    {
        QTest::addColumn<QString>("blocked"); // a folder in this profile's place at start-up
        QTest::addColumn<QString>("kind");
        QTest::newRow("the printer's profile could not be installed") << "printer/Halvarn 8x8.ini"
                                                                      << "printer";
        QTest::newRow("the printer's filament profile could not be installed")
            << "filament/Halvarn 1.75mm.ini"
            << "filament";
        QTest::newRow("every profile installed") << QString() << QString();
    }
    // A Halvarn 8x8 whose own profile start-up could not install is not sliced with another
    // printer's: Print names the profile and its folder, the options dialog shows that the
    // printer needs it, and nothing goes to the printer. Installed, it is what the slicer gets.
    void slicedWithThePrintersOwnProfiles()
    {
        QFETCH(QString, blocked);
        QFETCH(QString, kind);
        const auto tReinstall = qScopeGuard([] {
            QDir(Kv::Paths::Slic3rAppData).removeRecursively();
            Kv::Startup::prepare();
        });
        if (!blocked.isEmpty()) {
            const QString tPath = Kv::Paths::Slic3rAppData + blocked;
            QVERIFY(QFile::remove(tPath));
            QVERIFY(QDir().mkpath(tPath));
            QVERIFY(Kv::Startup::prepare());
            QVERIFY(QFileInfo(tPath).isDir());
        }
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        QTemporaryDir tDir;
        const QString tSlicer = recordingSlicer(tDir, "printf 'G28\\n' > \"$out\"");
        const QString tOldSlicer = Kv::Paths::Slic3rExe;
        Kv::Paths::Slic3rExe = tSlicer;
        const auto tRestoreSlicer
            = qScopeGuard([tOldSlicer] { Kv::Paths::Slic3rExe = tOldSlicer; });
        kvMainWindow tWindow;
        QVERIFY(showAndChoose(tWindow));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        const int tFrom = tFirmware->lineCount();
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        kvPrinterFile *tFile = tWindow.printerFile();
        QVERIFY(tFile);
        child<QAction>(tWindow, "optionsMenuSlicerOptions")->trigger();
        auto *tOptions = tWindow.findChild<kvSliceOptions *>();
        QVERIFY(tOptions && tOptions->isVisible());
        auto *tMissing = tOptions->findChild<QLabel *>(QStringLiteral("missingProfilesLabel"));
        const QString tFolder = QDir::toNativeSeparators(Kv::Paths::Slic3rAppData + kind);
        const QString tName = blocked.section(QLatin1Char('/'), 1);
        auto *tPrinterBox
            = tOptions->findChild<QComboBox *>(QStringLiteral("printerSettingsCombo"));

        click(tWindow, "pbPrint");
        if (blocked.isEmpty()) {
            QVERIFY(tMissing->isHidden());
            QCOMPARE(tPrinterBox->currentText(), QStringLiteral("Halvarn 8x8.ini"));
            QVERIFY(waitFor([&] { return tPrinter->currentPrinterFile() == tFile; }));
            const QByteArray tGiven = KvTest::readFile(tSlicer + QStringLiteral(".ini"));
            QVERIFY2(tGiven.contains("\nbed_size = 200,200\n"), tGiven.constData());
            QVERIFY2(tGiven.contains("\nfilament_diameter = 1.75\n"), tGiven.constData());
            click(tWindow, "pbPrint");
            QCOMPARE(printTip(tWindow), QStringLiteral("Print"));
            QVERIFY(tDialogs.requests.isEmpty());
            return;
        }
        QVERIFY(waitFor([&] { return printTip(tWindow) == QStringLiteral("Print"); }));
        QCOMPARE(tWindow.statusMessage(),
            QStringLiteral("kvPrinterFile::onSlicerProcessError: Failed To Start. The %1 profile "
                           "\"%2\" is missing from %3.")
                .arg(kind, tName, tFolder));
        QCOMPARE(runs(tSlicer), 0);
        QVERIFY(!tFile->isSlicing() && !tFile->isSliced());
        QCOMPARE(tPrinter->printState(), kvPrinter::PrintState::Idle);
        QVERIFY(!tPrinter->currentPrinterFile());
        QVERIFY(drain(tPrinter, tFirmware));
        QVERIFY(nothingHeated(tFirmware, tFrom));
        QVERIFY(tDialogs.requests.isEmpty());

        // The options dialog says which profile the printer needs, and shows none in its place.
        QComboBox *tBox = kind == QLatin1String("printer")
            ? tPrinterBox
            : tOptions->findChild<QComboBox *>(QStringLiteral("filamentSettingsCombo"));
        QCOMPARE(tBox->currentIndex(), -1);
        QVERIFY(!tMissing->isHidden());
        QCOMPARE(tMissing->text(),
            QStringLiteral("This printer needs the %1 profile \"%2\", which is missing from %3.")
                .arg(kind, tName, tFolder));
    }

    void slicersOutputThatCannotBeOpened_data()
    {
        QTest::addColumn<QByteArray>("made"); // what the slicer leaves at $out
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << QByteArray("mkdir \"$out\"")
                                  << "it is a folder, not a regular file";
        QTest::newRow("a named pipe")
            << QByteArray("mkfifo \"$out\"") << "it is a named pipe (FIFO), not a regular file";
    }
    // A slicer that ends well but leaves at its output's path what cannot be opened as a
    // file has failed: the status says why, nothing goes to the printer, and the next Print
    // slices again.
    void slicersOutputThatCannotBeOpened()
    {
        QFETCH(QByteArray, made);
        QFETCH(QString, reason);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        QTemporaryDir tDir;
        const QString tSlicer = recordingSlicer(tDir, made);
        const QString tOldSlicer = Kv::Paths::Slic3rExe;
        Kv::Paths::Slic3rExe = tSlicer;
        const auto tRestoreSlicer
            = qScopeGuard([tOldSlicer] { Kv::Paths::Slic3rExe = tOldSlicer; });
        const QString tOutput = Kv::Platform::appDataLocation() + QStringLiteral("/Kestrova.gcode");
        const auto tClear = qScopeGuard([tOutput] {
            QDir().rmdir(tOutput);
            QFile::remove(tOutput);
        });
        kvMainWindow tWindow;
        QVERIFY(showAndChoose(tWindow));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        const int tFrom = tFirmware->lineCount();
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        kvPrinterFile *tFile = tWindow.printerFile();

        click(tWindow, "pbPrint");
        QVERIFY(waitFor([&] { return printTip(tWindow) == QStringLiteral("Print"); }));
        QCOMPARE(tWindow.statusMessage(),
            QStringLiteral("kvPrinterFile::onSlicerProcessFinished: Slic3r's G-code file %1 "
                           "cannot be printed: %2.")
                .arg(tOutput, reason));
        QCOMPARE(runs(tSlicer), 1);
        QVERIFY(!tFile->isSliced());
        QCOMPARE(tPrinter->printState(), kvPrinter::PrintState::Idle);
        QVERIFY(!tPrinter->currentPrinterFile());
        QVERIFY(drain(tPrinter, tFirmware));
        QVERIFY(nothingHeated(tFirmware, tFrom));

        // The folder is the user's to clear; the next Print slices again and prints.
        QDir().rmdir(tOutput);
        click(tWindow, "pbPrint");
        QVERIFY(waitFor([&] { return tPrinter->currentPrinterFile() == tFile; }));
        QCOMPARE(runs(tSlicer), 2);
        QVERIFY(tFile->isSliced());
        click(tWindow, "pbPrint");
        QCOMPARE(printTip(tWindow), QStringLiteral("Print"));
        QVERIFY(tDialogs.requests.isEmpty());
    }
};

KV_TEST_MAIN(tst_mainwindow_slice)
#include "tst_mainwindow_slice.moc"
