/*
 * Drives the main window against a bench of fake serial ports to check printer discovery,
 * choosing, lost links, printing, exiting and slicing. Each case builds a KvTest::DialogRecorder,
 * which records message boxes and answers them from its answers list instead of showing them. It
 * then builds a kvPortBench, whose fake ports are each backed by a kvFakeFirmware, and only after
 * that a kvMainWindow, whose construction already makes printers for the bench's ports. The window
 * is observed through its printer combobox, its status message and child widgets found by object
 * name; the firmware is observed through the lines it has received. Several cases point
 * Kv::Paths::Slic3rExe at a shell script to make slicing slow, failing or flooding. runHelper is
 * the second process that holds the data folder's lock file.
 */
#include "kvDialogRecorder.h"
#include "kvFakeFirmware.h"
#include "kvGLWindow.h"
#include "kvLogger.h"
#include "kvMainWindow.h"
#include "kvMainWindowFixtures.h"
#include "kvPaths.h"
#include "kvPlatform.h"
#include "kvPrinter.h"
#include "kvPrinterFile.h"
#include "kvPrinterSettings.h"
#include "kvSlic3rConfig.h"
#include "kvSliceFixtures.h"
#include "kvStartup.h"
#include "kvTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using namespace KvTest;

// The second process: "hold-lock" path, another copy of the program slicing.
int runHelper(const QString &pName, const QStringList &pArguments)
{
    // Only "hold-lock" with exactly one argument, the lock file's path, is served, and
    // holdLockFile's result is returned as is; any other name or argument count returns 2.
    if (pName == QLatin1String("hold-lock") && pArguments.size() == 1)
        return KvTest::holdLockFile(pArguments.at(0));
    return 2;
}

// The slicer a print file loaded while it lives runs.
class SlicerPath
{
public:
    // The current slicer path is copied into m_previous before it is replaced, so the destructor
    // can restore it even when a QVERIFY returns early from the case.
    explicit SlicerPath(const QString &pPath)
        : m_previous(Kv::Paths::Slic3rExe)
    {
        Kv::Paths::Slic3rExe = pPath;
    }
    // Restores the path on every exit from the owning scope, including a failed check, so the next
    // case starts with the slicer the start-up prepared.
    ~SlicerPath() { Kv::Paths::Slic3rExe = m_previous; }

private:
    // Set once at construction and never changed, which is why it can be const.
    const QString m_previous;
};

// The GL driver is built without frame pointers: a full unwind lets the leak check see
// its lifetime allocations as the driver's, which the suppressions cover.
extern "C" const char *__asan_default_options()
{
    // AddressSanitizer reads this string at start-up; turning fast unwinding off makes each
    // allocation record a full stack, at some cost in speed.
    return "fast_unwind_on_malloc=0";
}

// A Qt Test class: each private slot is a case, initTestCase runs once before all of them and init
// runs before each one, and a slot named with a _data suffix feeds rows to the slot of the same
// name.
class tst_mainwindow_discovery : public QObject
{
    Q_OBJECT

private slots:
    // Start-up preparation must succeed once; missingProfileIsNamed calls it again from a
    // destructor to put back the profiles that case deletes.
    void initTestCase() { QVERIFY(Kv::Startup::prepare()); }
    // Runs before every case because a destroyed window leaves kvPrinter::PrinterTypes empty, as
    // destructionDisconnectsAndDeletes checks, so each case needs the printer types loaded again.
    void init() { QVERIFY(useSourcePrinterTypes()); }

    // Two printers found: neither is chosen on its own, the heading picks nothing, a user's pick
    // connects and ends discovery, and going back to the heading keeps discovery ended.
    void listsWithoutChoosing()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8"), QStringLiteral("Halvarn_6x6")});
        kvMainWindow tWindow;
        // Both printers exist as soon as the constructor returns, before any of them has answered,
        // which is why the box is awaited separately below.
        QCOMPARE(tWindow.printers().size(), 2);
        // Three items: item 0 is the heading and items 1 and 2 are the two printers, each added
        // only once its probe has identified it.
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 3; }));
        QCOMPARE(printerBox(tWindow)->itemText(0), QStringLiteral("Printer(s) Avaliable!"));
        // Each printer item ends with its port path and a closing parenthesis; item 1 belongs to
        // the bench's first port here, so items follow the bench's order.
        QVERIFY(printerBox(tWindow)->itemText(1).endsWith(tBench.links[0] + QStringLiteral(")")));
        QVERIFY(!tWindow.currentPrinter());
        // Discovery identifies and then lets each board go, so no printer stays connected until a
        // user chooses it.
        for (kvPrinter *tPrinter : tWindow.printers())
            QVERIFY(!tPrinter->isConnected());
        QVERIFY(tWindow.isPollingPrinters());
        // Neither finding printers nor listing them raises a message box.
        QVERIFY(tDialogs.requests.isEmpty());

        // The heading chooses nothing.
        choose(tWindow, 0);
        QVERIFY(!tWindow.currentPrinter());
        QVERIFY(tWindow.isPollingPrinters());

        // A user's choice connects the printer again and ends discovery.
        choose(tWindow, 2);
        QVERIFY(tWindow.currentPrinter());
        // Item 2 maps to the second bench port, links[1], which shows that an item index maps to
        // its own printer and not to a neighbour.
        QCOMPARE(tWindow.currentPrinter()->serialPortPath(), tBench.links[1]);
        QVERIFY(!tWindow.isPollingPrinters());
        QVERIFY(waitFor([&] { return tWindow.currentPrinter()->isConnected(); }));
        // The status line changes only once the connection has come up, so the wait above comes
        // first.
        QCOMPARE(tWindow.statusMessage(), QStringLiteral("Connected To Printer!"));

        // Back to the heading: no printer, and discovery stays ended.
        choose(tWindow, 0);
        QVERIFY(!tWindow.currentPrinter());
        // Dropping the choice does not restart the search: with printers still listed, polling
        // stays off.
        QVERIFY(!tWindow.isPollingPrinters());
    }

    // One port's name inside another's: each printer keeps its own item.
    void printersAreKeyedByTheirPort()
    {
        // Two ports whose names differ only by a trailing digit, so a match by substring would mix
        // them up.
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({});
        tBench.add(QStringLiteral("Halvarn_8x8"), QStringLiteral("ttyACM10"));
        tBench.add(QStringLiteral("Halvarn_6x6"), QStringLiteral("ttyACM1"));
        kvMainWindow tWindow;
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 3; }));
        // Items 1 and 2 are each chosen in turn; the chosen printer's port name must be what that
        // item ends with, whatever order the two were listed in.
        for (int tItem : {1, 2}) {
            choose(tWindow, tItem);
            QVERIFY(tWindow.currentPrinter());
            QVERIFY(printerBox(tWindow)->itemText(tItem).endsWith(
                tWindow.currentPrinter()->serialPortName() + QStringLiteral(")")));
        }
        // The printer of the shorter name times out: only its own item goes.
        kvPrinter *tShort = nullptr;
        // The endsWith check matches only the shorter port: "ttyACM10" does not end with
        // "ttyACM1", so exactly one printer is found.
        for (kvPrinter *tPrinter : tWindow.printers())
            if (tPrinter->serialPortName().endsWith(QStringLiteral("ttyACM1")))
                tShort = tPrinter;
        QVERIFY(tShort);
        // Bench index 1 is the second port added, "ttyACM1"; putting it in unplugged keeps it out
        // of the port list the next poll sees.
        tBench.unplugged.insert(1);
        // The timeout is emitted by hand so the case need not wait for a real one; the window then
        // drops that printer.
        emit tShort->ConnectionTimeOut(tShort);
        // invokeMethod with no connection type calls the slot at once on this thread, so the
        // poll's effect is visible on the next line.
        QMetaObject::invokeMethod(&tWindow, "onPollUSBTimerTick");
        // Heading plus one printer: only the "ttyACM1" item went, and the remaining one still ends
        // with "ttyACM10)".
        QCOMPARE(printerBox(tWindow)->count(), 2);
        QVERIFY(printerBox(tWindow)->itemText(1).endsWith(QStringLiteral("ttyACM10)")));
    }

    void identificationIsLogged()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvMainWindow tWindow;
        // The log is switched on right after construction, before identification finishes, so both
        // the before and the after lines of the probe reach the file.
        tWindow.findChild<QAction *>(QStringLiteral("optionsMenuLogCreate"))->trigger();
        QVERIFY(tWindow.logger()->isCreated());
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        // The log lives in the platform's app data folder under the logger's own file name.
        QFile tLog(
            Kv::Platform::appDataLocation() + QLatin1Char('/') + tWindow.logger()->fileName());
        QVERIFY(tLog.open(QIODevice::ReadOnly));
        const QString tText = QString::fromUtf8(tLog.readAll());
        // Every identification line starts with the window's tag, the printer's name and its port
        // in square brackets; only the suffix differs.
        const QString tStem = QStringLiteral("kvMainWindow::Printer: ")
            + tWindow.printers().first()->name() + QStringLiteral("[") + tBench.links[0]
            + QStringLiteral("]");
        const int tNot = tText.indexOf(tStem + QStringLiteral(" is NOT identified!"));
        const int tNow = tText.indexOf(tStem + QStringLiteral(" is now identified!"));
        // The "NOT identified" line must be found and come earlier than the "now identified" line;
        // the whole log is printed if the check fails.
        QVERIFY2(tNot >= 0 && tNow > tNot, qPrintable(tText));
    }

    // A board that starts each time its port opens greets before it answers the "M115" that
    // came while it booted: found by discovery, let go, then chosen, it is identified once at
    // each connection, one line in flight at a time.
    void boardThatBootsOnOpenIsIdentifiedOnce()
    {
        // The firmware reboots on every open of its port, so a command sent while it boots must be
        // answered late, after its greeting.
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvFakeFirmware &tFirmware = *tBench.firmwares[0];
        // Boot-on-open with the value 300 is set before the window exists, so even discovery's
        // first open triggers a boot.
        tFirmware.setBootOnOpen(300);
        kvMainWindow tWindow;
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        // Discovery lets the board go once it is identified; the firmware sees no host attached
        // afterwards.
        QVERIFY(waitFor([&] { return !tFirmware.isHostAttached(); }));
        // A single M115 and a single "M111 6" during discovery: the late greeting caused no second
        // handshake.
        QCOMPARE(tFirmware.lines().count(QStringLiteral("M115")), 1);
        QCOMPARE(tFirmware.lines().count(QStringLiteral("M111 6")), 1);

        choose(tWindow, 1);
        QVERIFY(tWindow.currentPrinter());
        QVERIFY(waitFor([&] { return tWindow.currentPrinter()->isConnected(); }));
        // M105 is waited for as a sign that the connection has moved on past the handshake to its
        // regular traffic.
        QVERIFY(tFirmware.waitFor(
            [&] { return tFirmware.lines().count(QStringLiteral("M105")) >= 1; }));
        // After a quiet spell with the value 300 the counts are final: two boots, one for each
        // open, and each handshake line exactly twice, once for each connection.
        QVERIFY(tFirmware.waitForQuiet(300));
        QCOMPARE(tFirmware.boots(), 2);
        QCOMPARE(tFirmware.lines().count(QStringLiteral("M115")), 2);
        QCOMPARE(tFirmware.lines().count(QStringLiteral("M111 6")), 2);
        // Never more than one line was waiting for an answer, even while the board was booting.
        QCOMPARE(tFirmware.maxUnanswered(), 1);
        QCOMPARE(tWindow.statusMessage(), QStringLiteral("Connected To Printer!"));
    }

    void timedOutPrintersAreProbedAgain()
    {
        // The second firmware is silent, so only the first port is listed: the box counts heading
        // plus one.
        KvTest::DialogRecorder tDialogs;
        // The second port has not answered yet.
        kvPortBench tBench({QStringLiteral("Halvarn_8x8"), QStringLiteral("Halvarn_6x6")});
        tBench.firmwares[1]->setSilent(true);
        kvMainWindow tWindow;
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        const QVector<kvPrinter *> tOld = tWindow.printers();
        QCOMPARE(tOld.size(), 2);
        // QPointer tracks whether each old printer object has been deleted, since a timed-out
        // printer is dropped and deleted later.
        QList<QPointer<kvPrinter>> tGone {tOld[0], tOld[1]};
        emit tOld[0]->ConnectionTimeOut(tOld[0]);
        emit tOld[1]->ConnectionTimeOut(tOld[1]);
        // Both timeouts remove the printers from the window's list at once, before either object
        // is deleted.
        QVERIFY(tWindow.printers().isEmpty());
        // A longer wait limit of 20000 allows the deletions and the next poll to happen.
        QVERIFY(waitFor([&] { return tGone[0].isNull() && tGone[1].isNull(); }, 20000));
        // The same poll dropped their item and made new printers for both ports; the
        // port is listed once again.
        QCOMPARE(tWindow.printers().size(), 2);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
    }

    void unknownTypeIsNotProbedAgain()
    {
        KvTest::DialogRecorder tDialogs;
        // A board that identifies itself with a type no table knows; the window names it in the
        // status line.
        kvPortBench tBench({QStringLiteral("Unknown_Type")});
        kvMainWindow tWindow;
        const QString tSaid = QStringLiteral("Unknown printer type Unknown_Type on ")
            + tBench.links[0] + QStringLiteral(".");
        QVERIFY(waitFor([&] { return tWindow.statusMessage() == tSaid; }));
        kvPrinter *tPrinter = tWindow.printers().value(0);
        QVERIFY(tPrinter);
        // Emitting the timeout and then polling twice shows that a port whose board did answer is
        // not probed again while it stays present.
        emit tPrinter->ConnectionTimeOut(tPrinter);
        QMetaObject::invokeMethod(&tWindow, "onPollUSBTimerTick");
        QMetaObject::invokeMethod(&tWindow, "onPollUSBTimerTick");
        QVERIFY(tWindow.printers().isEmpty());
        // Still one M115: two polls sent no new handshake to the unknown board.
        QCOMPARE(tBench.countOf(0, QStringLiteral("M115")), 1);

        // The port goes away and comes back: it is probed once more.
        const QString tLink = tBench.links.takeFirst();
        QMetaObject::invokeMethod(&tWindow, "onPollUSBTimerTick");
        QVERIFY(tWindow.printers().isEmpty());
        tBench.links.append(tLink);
        // With the link back, a poll makes a new printer, and its handshake brings the M115 count
        // to 2.
        QMetaObject::invokeMethod(&tWindow, "onPollUSBTimerTick");
        QCOMPARE(tWindow.printers().size(), 1);
        QVERIFY(tBench.firmwares[0]->waitFor(
            [&] { return tBench.countOf(0, QStringLiteral("M115")) == 2; }, 20000));
    }

    // A port where nothing answers is named once; probing goes on.
    void silentPortIsNamedOnce()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        // The raw pointer stays valid for the whole case because the bench owns the firmware and
        // outlives the window.
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        tFirmware->setSilent(true);
        const QString tPath = tBench.links[0];
        const QString tNamed = QStringLiteral("Nothing identified itself on ") + tPath
            + QStringLiteral("; still searching.");
        const QString tOther = QStringLiteral("No Connection To Printer!");
        // tHandshakes waits until the port has received exactly pCount M115 lines, marking each
        // new probe round.
        auto tHandshakes = [&](int pCount) {
            return tFirmware->waitFor(
                [&] { return tBench.countOf(0, QStringLiteral("M115")) == pCount; }, 20000);
        };
        kvMainWindow tWindow;
        // showControls makes the window's widgets usable for the clicks below.
        showControls(tWindow);
        QVERIFY(tHandshakes(1));
        // probeTimesOut drives the port's probe to its timeout; the first timeout names the port
        // in the status line.
        QVERIFY(probeTimesOut(tWindow, tPath));
        QCOMPARE(tWindow.statusMessage(), tNamed);
        // With nothing identified the heading reads "Searching for printers...", not the
        // "available" text.
        QCOMPARE(printerBox(tWindow)->itemText(0), QStringLiteral("Searching for printers..."));

        // Another text meanwhile: the port's next time-out leaves it.
        click(tWindow, "connectToPrinterButton");
        QCOMPARE(tWindow.statusMessage(), tOther);
        QVERIFY(tHandshakes(2));
        // The second timeout must not overwrite the other text: the port was already named once,
        // and probing still goes on, as the third handshake shows.
        QVERIFY(probeTimesOut(tWindow, tPath));
        QCOMPARE(tWindow.statusMessage(), tOther);
        QVERIFY(tHandshakes(3));

        // Gone and back, the port is named again.
        tBench.unplugged.insert(0);
        QVERIFY(probeTimesOut(tWindow, tPath));
        QMetaObject::invokeMethod(&tWindow, "onPollUSBTimerTick");
        QVERIFY(tWindow.printers().isEmpty());
        click(tWindow, "connectToPrinterButton");
        QCOMPARE(tWindow.statusMessage(), tOther);
        // Back in the list, the port is probed a fourth time and, when that probe times out, named
        // again.
        tBench.unplugged.remove(0);
        QVERIFY(tHandshakes(4));
        QVERIFY(probeTimesOut(tWindow, tPath));
        QCOMPARE(tWindow.statusMessage(), tNamed);
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // A port that answered, or that could not be opened, keeps what its printer said.
    void answeringPortIsNotCalledSilent_data()
    {
        // The empty string builds a bench with an empty type, and the case then tells the firmware
        // to leave MACHINE_TYPE out of its reply.
        QTest::addColumn<QString>("machineType"); // empty: the reply has no MACHINE_TYPE
        QTest::addColumn<bool>("inUse");
        QTest::addColumn<QString>("shown"); // %1: the port
        QTest::addColumn<bool>("probedAgain");
        QTest::newRow("type not in the table")
            << "Unknown_Type" << false << "Unknown printer type Unknown_Type on %1." << false;
        QTest::newRow("no machine type")
            << "" << false << "Unknown printer type Kv Test Firmware 2.0 on %1." << false;
        QTest::newRow("port in use")
            << "Halvarn_8x8" << true << "Cannot open %1: it is in use by another program." << true;
    }
    void answeringPortIsNotCalledSilent()
    {
        QFETCH(QString, machineType);
        QFETCH(bool, inUse);
        QFETCH(QString, shown);
        QFETCH(bool, probedAgain);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({machineType});
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        // The firmware name is set on every row, but it shows in the message only when
        // MACHINE_TYPE is left out.
        tFirmware->setFirmwareName(QStringLiteral("Kv Test Firmware 2.0"));
        if (machineType.isEmpty())
            tFirmware->setOmittedIdentityKeys({QStringLiteral("MACHINE_TYPE")});
        if (inUse)
            QVERIFY(tFirmware->setPortLocked(true, tBench.links[0]));
        kvMainWindow tWindow;
        const QString tShown = shown.arg(tBench.links[0]);
        // Each row waits for its own message, with %1 replaced by the port path.
        QVERIFY(waitFor([&] { return tWindow.statusMessage() == tShown; }));
        QVERIFY(probeTimesOut(tWindow, tBench.links[0]));
        // The probe's timeout keeps the message: a port that gave an answer, or gave an open
        // error, is never called silent.
        QCOMPARE(tWindow.statusMessage(), tShown);

        // An answer leaves the port alone until it goes away.
        QMetaObject::invokeMethod(&tWindow, "onPollUSBTimerTick");
        // After one poll, answered ports have no printer and are not probed; the locked port gets
        // a new printer to try again.
        QCOMPARE(tWindow.printers().size(), probedAgain ? 1 : 0);
        // The locked port received no M115 at all; the others exactly one, from the first probe.
        QCOMPARE(tBench.countOf(0, QStringLiteral("M115")), inUse ? 0 : 1);
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // With a printer chosen the search has ended: a probe timing out then says nothing.
    void silentPortAfterAChoiceIsNotNamed()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8"), QStringLiteral("Halvarn_6x6")});
        // The second board is silent, so its probe is still running when the user chooses the
        // first printer.
        tBench.firmwares[1]->setSilent(true);
        kvMainWindow tWindow;
        // showAndChoose shows the window and chooses item 1, which is the only listed item because
        // the other board never answered.
        QVERIFY(showAndChoose(tWindow, 1));
        QVERIFY(!tWindow.isPollingPrinters());
        const QString tConnected = QStringLiteral("Connected To Printer!");
        QVERIFY(waitFor([&] { return tWindow.statusMessage() == tConnected; }));
        // The silent port's probe times out after the choice and must leave the "Connected" text
        // as it was.
        QVERIFY(probeTimesOut(tWindow, tBench.links[1]));
        QCOMPARE(tWindow.statusMessage(), tConnected);
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void twoExtruders()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        // The firmware reports two extruders, so the window should show controls for both.
        tBench.firmwares[0]->setExtruderCount(2);
        kvMainWindow tWindow;
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        choose(tWindow, 1);
        QVERIFY(waitFor([&] { return tWindow.currentPrinter()->isConnected(); }));
        // The same item is chosen a second time, and the printer is connected again before the
        // extruder count is read.
        choose(tWindow, 1);
        QVERIFY(waitFor([&] { return tWindow.currentPrinter()->isConnected(); }));
        QCOMPARE(tWindow.currentPrinter()->extruderCount(), 2);
        auto *tBox = tWindow.findChild<QComboBox *>(QStringLiteral("activeExtruderCombobox"));
        // Three items in the extruder box, with item 2 reading "Extruder 2"; the second extruder's
        // widget is no longer hidden.
        QCOMPARE(tBox->count(), 3);
        QCOMPARE(tBox->itemText(2), QStringLiteral("Extruder 2"));
        QVERIFY(!tWindow.findChild<QWidget *>(QStringLiteral("extruder1Widget"))->isHidden());

        // "Both" refuses a single-extruder command.
        QVERIFY(drain(tWindow.currentPrinter(), tBench.firmwares[0].get()));
        int tFrom = tBench.firmwares[0]->lineCount();
        tWindow.findChild<QAction *>(QStringLiteral("extrude10mm"))->trigger();
        // With both extruders selected, the single-extruder command opens one "Active Extruder"
        // message box instead of being sent.
        QCOMPARE(tDialogs.requests.size(), 1);
        QCOMPARE(tDialogs.requests.first().title, QStringLiteral("Active Extruder"));
        QVERIFY(drain(tWindow.currentPrinter(), tBench.firmwares[0].get()));
        // Nothing was sent to the firmware for the refused command.
        QVERIFY(!tBench.sentFromContains(0, tFrom, QStringLiteral("T")));

        tBox->setCurrentIndex(2);
        // setCurrentIndex alone does not emit textActivated, which Qt emits only on user
        // interaction, so the signal is emitted by hand to reach the window's slot.
        emit tBox->textActivated(tBox->currentText());
        QCOMPARE(tWindow.currentPrinter()->activeExtruder(), Kv::Defines::ActiveExtruderSecond);
        tFrom = tBench.firmwares[0]->lineCount();
        tWindow.findChild<QAction *>(QStringLiteral("extrude10mm"))->trigger();
        // For the second extruder the command goes out with tool "T1", that is, tools are numbered
        // from zero.
        QVERIFY(tBench.firmwares[0]->waitForLine(QStringLiteral("T1"), 20000, tFrom));
    }

    void tovraIsChosen()
    {
        KvTest::DialogRecorder tDialogs;
        // A single port of this type is chosen and connected by the window without any pick from
        // the user.
        kvPortBench tBench({QStringLiteral("Halvarn_Tovra")});
        kvMainWindow tWindow;
        QVERIFY(waitFor([&] { return tWindow.currentPrinter() != nullptr; }));
        QVERIFY(waitFor([&] { return tWindow.currentPrinter()->isConnected(); }));
        QVERIFY(!tWindow.isPollingPrinters());
        // The box shows item 1, the found printer, as chosen, and the search has ended.
        QCOMPARE(printerBox(tWindow)->currentIndex(), 1);
        // Two M115 lines, one from discovery and one from the connection the window started on its
        // own.
        QVERIFY(waitFor([&] { return tBench.countOf(0, QStringLiteral("M115")) == 2; }));
        QVERIFY(drain(tWindow.currentPrinter(), tBench.firmwares[0].get()));
        // After draining, still two: the automatic choice caused no third handshake.
        QCOMPARE(tBench.countOf(0, QStringLiteral("M115")), 2);
        QVERIFY(tWindow.currentPrinter()->isConnected());
        QCOMPARE(printerBox(tWindow)->count(), 2);
    }

    void bluetoothAndBusyPortsAreNotProbed()
    {
        // No DialogRecorder here, since nothing in this case should open a message box.
        kvPortBench tBench({});
        tBench.extra.append({QStringLiteral("/dev/tty.BlueTooth-Incoming"),
            QStringLiteral("tty.BlueTooth-Incoming"), false});
        // ttyACM9 is the only extra entry whose third field is true.
        tBench.extra.append({QStringLiteral("/dev/ttyACM9"), QStringLiteral("ttyACM9"), true});
        // Legacy serial ports may be a modem or a console: never written to.
        tBench.extra.append({QStringLiteral("/dev/ttyS0"), QStringLiteral("ttyS0"), false});
        // None of the four entries is probed, so the window has no printers right after
        // construction.
        tBench.extra.append({QStringLiteral("/dev/ttyAMA0"), QStringLiteral("ttyAMA0"), false});
        kvMainWindow tWindow;
        QVERIFY(tWindow.printers().isEmpty());
        // A USB serial port is probed.
        tBench.extra.append({QStringLiteral("/dev/ttyUSB7"), QStringLiteral("ttyUSB7"), false});
        QVERIFY(waitFor([&] { return tWindow.printers().size() == 1; }, 20000));
    }

    void exitAsksWhilePrinting_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        // The int column picks which print flag is set: 0 printing, 1 paused, 2 waiting to print.
        QTest::newRow("printing") << 0
                                  << "You are currently printing a model, are you sure you wish "
                                     "to exit Kestrova?";
        QTest::newRow("paused") << 1
                                << "You have a print in progress paused, are you sure you wish "
                                   "to exit Kestrova?";
        QTest::newRow("waiting") << 2
                                 << "You are currently waiting to print, are you sure you wish "
                                    "to exit Kestrova?";
    }
    // Each print state makes the exit action ask first; with no queued answer the recorder answers
    // No, so the window stays and the printer stays connected.
    void exitAsksWhilePrinting()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_Tovra")});
        kvMainWindow tWindow;
        QVERIFY(waitFor(
            [&] { return tWindow.currentPrinter() && tWindow.currentPrinter()->isConnected(); }));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        // Only the flag is set; no print actually runs, which is enough for the exit check.
        if (state == 0)
            tPrinter->setIsPrinting(true);
        else if (state == 1)
            tPrinter->setIsPaused(true);
        else
            tPrinter->setIsWaitingToPrint(true);
        tWindow.findChild<QAction *>(QStringLiteral("fileMenuExit"))->trigger();
        QCOMPARE(tDialogs.requests.size(), 1);
        QCOMPARE(tDialogs.requests.first().title, QStringLiteral("Exit Kestrova"));
        QCOMPARE(tDialogs.requests.first().text, text);
        // The exit question has no default button, so Return does not confirm it by accident.
        QCOMPARE(tDialogs.requests.first().defaultButton, kvDialogs::NoDefault);
        QVERIFY(tPrinter->isConnected());
        // All three flags are cleared before the scope ends, when the window and the bench are
        // destroyed.
        tPrinter->setIsPrinting(false);
        tPrinter->setIsPaused(false);
        tPrinter->setIsWaitingToPrint(false);
    }

    void exitWithYesSwitchesHeatersOff()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_Tovra")});
        kvMainWindow tWindow;
        QVERIFY(waitFor(
            [&] { return tWindow.currentPrinter() && tWindow.currentPrinter()->isConnected(); }));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        // The heat button is clicked through its click slot, so the printer starts heating before
        // exit.
        QMetaObject::invokeMethod(
            tWindow.findChild<QWidget *>(QStringLiteral("heatPrinterButton")), "click");
        // Waiting to print is enough to make exit ask the question.
        tPrinter->setIsWaitingToPrint(true);
        const int tFrom = tBench.firmwares[0]->lineCount();
        // The queued true answers Yes to the one question the exit raises.
        tDialogs.answers << true;
        tWindow.findChild<QAction *>(QStringLiteral("fileMenuExit"))->trigger();
        QCOMPARE(tDialogs.requests.size(), 1);
        // Answering Yes turns heating off at once, and "M140 S0" reaches the firmware after the
        // line count taken before exit.
        QVERIFY(!tPrinter->isHeating());
        QVERIFY(tBench.firmwares[0]->waitForLine(
            [](const QString &pLine) { return pLine.startsWith(QStringLiteral("M140 S0")); }, 20000,
            tFrom));
        tPrinter->setIsWaitingToPrint(false);
    }

    void closeSwitchesHeatersOff()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_Tovra")});
        kvMainWindow tWindow;
        QVERIFY(waitFor(
            [&] { return tWindow.currentPrinter() && tWindow.currentPrinter()->isConnected(); }));
        QMetaObject::invokeMethod(
            tWindow.findChild<QWidget *>(QStringLiteral("heatPrinterButton")), "click");
        // The printer must be heating, otherwise the checks below would pass without any
        // switch-off.
        QVERIFY(tWindow.currentPrinter()->isHeating());
        const int tFrom = tBench.firmwares[0]->lineCount();
        QCloseEvent tClose;
        // A close event sent straight to the window, with no print under way, is accepted without
        // a question.
        QCoreApplication::sendEvent(&tWindow, &tClose);
        QVERIFY(tClose.isAccepted());
        // Closing the window disconnects the printer, and "M140 S0" still reaches the firmware
        // after tFrom.
        QVERIFY(!tWindow.currentPrinter()->isConnected());
        QVERIFY(tBench.firmwares[0]->waitForLine(
            [](const QString &pLine) { return pLine.startsWith(QStringLiteral("M140 S0")); }, 20000,
            tFrom));
    }

    void destructionDisconnectsAndDeletes()
    {
        // Three ports; one of this type is chosen automatically, so the window has a current
        // printer before destruction.
        kvPortBench tBench({QStringLiteral("Halvarn_Tovra"), QStringLiteral("Halvarn_8x8"),
            QStringLiteral("Halvarn_6x6")});
        QList<QPointer<kvPrinter>> tPrinters;
        {
            kvMainWindow tWindow;
            // Heading plus three printer items.
            QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 4; }));
            QVERIFY(tWindow.currentPrinter());
            for (kvPrinter *tPrinter : tWindow.printers())
                tPrinters.append(tPrinter);
            // QPointer copies of all three printers, taken before the window goes away at the
            // closing brace.
            QCOMPARE(tPrinters.size(), 3);
        }
        for (const QPointer<kvPrinter> &tPrinter : qAsConst(tPrinters))
            QVERIFY(tPrinter.isNull());
        // The printer type table is emptied too, which is why init loads it again before each
        // case.
        QVERIFY(kvPrinter::PrinterTypes.isEmpty());
        // The chosen printer's port is released: the firmware sees no host attached.
        QVERIFY(waitFor([&] { return !tBench.firmwares[0]->isHostAttached(); }, 20000));
    }

    void printOfGCodeFile()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvMainWindow tWindow;
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        choose(tWindow, 1);
        QVERIFY(waitFor([&] { return tWindow.currentPrinter()->isConnected(); }));
        // A G-code file needs no slicing, so Print hands it straight to the printer.
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("few-lines.gcode")));
        auto *tPrint = tWindow.findChild<QPushButton *>(QStringLiteral("pbPrint"));
        tPrint->click();
        QVERIFY(tDialogs.requests.isEmpty());
        // The print button's tooltip flips to "Stop" while a print is under way; the tests use it
        // as the print state.
        QCOMPARE(tPrint->toolTip(), QStringLiteral("Stop"));
        QCOMPARE(tWindow.currentPrinter()->currentPrinterFile(), tWindow.printerFile());
        // Either waiting or printing counts, because the printer may still be heating when this is
        // checked.
        QVERIFY(
            tWindow.currentPrinter()->isWaitingToPrint() || tWindow.currentPrinter()->isPrinting());

        // The file being printed stays while the print runs.
        kvPrinterFile *tFile = tWindow.printerFile();
        // Loading another model during a print is refused: the file stays, and the status line
        // says why.
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        QCOMPARE(tWindow.printerFile(), tFile);
        QCOMPARE(tWindow.statusMessage(),
            QStringLiteral("Stop the print before loading another model."));
        // Clearing the model is refused the same way: the window and the printer keep the same
        // file.
        tWindow.findChild<QAction *>(QStringLiteral("fileMenuClearModel"))->trigger();
        QCOMPARE(tWindow.printerFile(), tFile);
        QCOMPARE(tWindow.currentPrinter()->currentPrinterFile(), tFile);

        // A second click stops the print, and the tooltip returns to "Print".
        tPrint->click();
        QCOMPARE(tPrint->toolTip(), QStringLiteral("Print"));
        QVERIFY(!tWindow.currentPrinter()->isWaitingToPrint());

        // A new load leaves the printer without the deleted file.
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        // The new load replaces the window's file and leaves the printer pointing at none.
        QVERIFY(!tWindow.currentPrinter()->currentPrinterFile());
    }

    void printOfPartSlicesFirst_data()
    {
        QTest::addColumn<bool>("stopWhileSlicing");
        QTest::newRow("sliced, then printed") << false;
        QTest::newRow("stopped while slicing") << true;
    }
    void printOfPartSlicesFirst()
    {
        QFETCH(bool, stopWhileSlicing);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvMainWindow tWindow;
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        choose(tWindow, 1);
        QVERIFY(waitFor([&] { return tWindow.currentPrinter()->isConnected(); }));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        kvPrinterFile *tFile = tWindow.printerFile();
        // The spy counts parse completions, which mark the end of slicing and of reading the
        // sliced output.
        QSignalSpy tParsed(tFile, &kvPrinterFile::GCodeParseComplete);
        auto *tPrint = tWindow.findChild<QPushButton *>(QStringLiteral("pbPrint"));
        tPrint->click();
        QCOMPARE(tPrint->toolTip(), QStringLiteral("Stop"));
        // A model that needs slicing starts slicing on Print, and the printer gets no file until
        // slicing has finished.
        QVERIFY(tFile->isSlicing());
        QVERIFY(!tPrinter->currentPrinterFile());

        if (stopWhileSlicing) {
            // A real mouse click on the button stops the slice before it completes.
            QTest::mouseClick(tPrint, Qt::LeftButton);
            QVERIFY(!tFile->isSlicing());
            QCOMPARE(tPrint->toolTip(), QStringLiteral("Print"));
            QCOMPARE(tWindow.statusMessage(), QStringLiteral("Slicing stopped."));
            // Draining shows that nothing was queued for the printer by the stopped slice.
            QVERIFY(drain(tPrinter, tBench.firmwares[0].get()));
            QVERIFY(!tPrinter->isWaitingToPrint() && !tPrinter->isPrinting());
            QVERIFY(!tPrinter->currentPrinterFile());
            return;
        }
        // Slicing may take up to 60000; once parsed, the file is sliced and handed to the printer.
        QVERIFY(waitFor([&] { return !tParsed.isEmpty(); }, 60000));
        QVERIFY(tFile->isSliced());
        QCOMPARE(tPrinter->currentPrinterFile(), tFile);
        QVERIFY(tPrinter->isWaitingToPrint() || tPrinter->isPrinting());
        tPrint->click();
        QCOMPARE(tPrint->toolTip(), QStringLiteral("Print"));
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void tovraQualityWarning_data()
    {
        // The int column is the index chosen in the quality box: 0 Low, 1 Medium, 2 High.
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("warns");
        QTest::newRow("Low") << 0 << false;
        QTest::newRow("Medium") << 1 << true;
        QTest::newRow("High") << 2 << true;
    }
    void tovraQualityWarning()
    {
        QFETCH(int, quality);
        QFETCH(bool, warns);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_Tovra")});
        kvMainWindow tWindow;
        QVERIFY(waitFor(
            [&] { return tWindow.currentPrinter() && tWindow.currentPrinter()->isConnected(); }));
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("few-lines.gcode")));
        auto *tQuality = tWindow.findChild<QComboBox *>(QStringLiteral("qualityComboBox"));
        // The quality is set after loading so the print uses it.
        tQuality->setCurrentIndex(quality);
        auto *tPrint = tWindow.findChild<QPushButton *>(QStringLiteral("pbPrint"));
        tPrint->click();
        // Only Medium and High raise a "Filament Settings" question.
        QCOMPARE(tDialogs.requests.size(), warns ? 1 : 0);
        if (warns) {
            QCOMPARE(tDialogs.requests.first().title, QStringLiteral("Filament Settings"));
            QCOMPARE(tDialogs.requests.first().kind, kvDialogs::Question);
        }
        // The unanswered warning means No.
        QCOMPARE(tPrint->toolTip(), warns ? QStringLiteral("Print") : QStringLiteral("Stop"));
        if (!warns)
            tPrint->click();
    }

    void printerStaysDuringPrint()
    {
        KvTest::DialogRecorder tDialogs;
        // Two ports of the same type; the reply delay of 10 slows the firmware so the print is
        // still running during the checks.
        kvPortBench tBench({QStringLiteral("Halvarn_8x8"), QStringLiteral("Halvarn_8x8")});
        for (auto &tFirmware : tBench.firmwares)
            tFirmware->setReplyDelayMs(10);
        QTemporaryDir tDir;
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 3; }));
        // startPrint chooses a printer and prints a 3000-line file written by writeGCode.
        QVERIFY(startPrint(tWindow, writeGCode(tDir, 3000)));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        // The bench index of the printing port is looked up because either of the two printers may
        // have been chosen.
        const int tIndex = tBench.indexOfPath(tPrinter->serialPortPath());
        // The handshake count at print start, kept to prove that nothing reconnects later.
        const int tHandshakes = tBench.countOf(tIndex, QStringLiteral("M115"));
        QComboBox *tBox = printerBox(tWindow);
        const int tItem = tBox->currentIndex();
        // During a print the printer box and the connect button are disabled.
        QVERIFY(!tBox->isEnabled());
        QVERIFY(!child<QWidget>(tWindow, "connectToPrinterButton")->isEnabled());

        // Clicks and keys on the box and the connect button change nothing.
        click(tWindow, "connectToPrinterButton");
        QTest::mouseClick(tBox, Qt::LeftButton);
        QTest::keyClick(tBox, Qt::Key_Up);
        // Neither clicks nor keys move the box, since it is disabled.
        QCOMPARE(tBox->currentIndex(), tItem);
        QVERIFY(tPrinter->isConnected());

        // A choice that reaches the window all the same is refused: the heading, the
        // other printer, the printing printer again.
        for (int tChoice : {0, 3 - tItem, tItem}) {
            choose(tWindow, tChoice);
            QCOMPARE(tWindow.currentPrinter(), tPrinter);
            // Each choice is refused: the same printer, the same item and the "Stop the print"
            // message.
            QCOMPARE(tBox->currentIndex(), tItem);
            QCOMPARE(tWindow.statusMessage(),
                QStringLiteral("Stop the print before choosing another printer."));
        }
        QVERIFY(tPrinter->isPrinting());
        QVERIFY(tPrinter->isConnected());
        // No new handshake: the printing printer was never reconnected.
        QCOMPARE(tBench.countOf(tIndex, QStringLiteral("M115")), tHandshakes);
        for (kvPrinter *tOther : tWindow.printers())
            QVERIFY(tOther == tPrinter || !tOther->isConnected());

        // Stop frees them again.
        click(tWindow, "pbPrint");
        // Stopping returns the tooltip to "Print" and enables the box and the connect button
        // again.
        QCOMPARE(printTip(tWindow), QStringLiteral("Print"));
        QVERIFY(!tPrinter->isPrinting());
        QVERIFY(tBox->isEnabled());
        QVERIFY(child<QWidget>(tWindow, "connectToPrinterButton")->isEnabled());
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void otherPrintersEndDoesNotStopThePrint()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8"), QStringLiteral("Halvarn_8x8")});
        for (auto &tFirmware : tBench.firmwares)
            tFirmware->setReplyDelayMs(10);
        QTemporaryDir tDir;
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 3; }));
        QVERIFY(startPrint(tWindow, writeGCode(tDir, 3000)));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        // The other printer is whichever of the two list entries is not the current one.
        kvPrinter *tOther = tWindow.printers().at(tWindow.printers().at(0) == tPrinter ? 1 : 0);
        auto *tBar = child<QProgressBar>(tWindow, "progressBar");
        // counterShown reports whether the print counter is visible; it is awaited so the print is
        // under way.
        QVERIFY(waitFor([&] { return counterShown(tWindow); }));

        // A progress signal from the printer that is not printing must not reach the progress bar.
        emit tOther->PrinterPrintingProgressChanged(77);
        QVERIFY(tBar->value() != 77);
        const int tIndex = tBench.indexOfPath(tPrinter->serialPortPath());
        const int tFrom = tBench.firmwares[tIndex]->lineCount();
        // An end-of-print signal from the other printer leaves the real print running.
        emit tOther->PrintProcessFinished();
        QCOMPARE(printTip(tWindow), QStringLiteral("Stop"));
        QVERIFY(tPrinter->isPrinting());
        QVERIFY(counterShown(tWindow));
        QVERIFY(drain(tPrinter, tBench.firmwares[tIndex].get()));
        // After draining, no "M84" was sent to the printing printer, so no stop sequence was
        // triggered.
        QVERIFY(!tBench.sentFromContains(tIndex, tFrom, QStringLiteral("M84")));
        click(tWindow, "pbPrint");
    }

    void printEndsByItself()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        QTemporaryDir tDir;
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        // pick selects item 1 in the box, the only printer listed.
        pick(printerBox(tWindow), 1);
        kvPrinter *tPrinter = tWindow.currentPrinter();
        QVERIFY(tPrinter);
        QVERIFY(waitFor([&] { return tPrinter->isConnected(); }));
        // A 20-line file: writeGCode numbers its moves from E0, so the last move is "G1 X29 Y10
        // E19", with X counting up from 10.
        tWindow.loadModel(writeGCode(tDir, 20));
        click(tWindow, "pbPrint");
        // Each round of the wait calls the printer's heat-check slot with true and then looks for
        // the last move among the received lines.
        QVERIFY(waitFor([&] {
            QMetaObject::invokeMethod(tPrinter, "onCheckHeatTimerTick", Q_ARG(bool, true));
            return tFirmware->indexOfLine(QStringLiteral("G1 X29 Y10 E19")) >= 0;
        }));
        // Ended the way Stop ends a print: the stop sequence after the last line.
        QVERIFY(tFirmware->waitForLine(QStringLiteral("M84"), 20000,
            tFirmware->indexOfLine(QStringLiteral("G1 X29 Y10 E19"))));
        QVERIFY(waitFor([&] { return !tPrinter->isPrinting(); }));
        QCOMPARE(printTip(tWindow), QStringLiteral("Print"));
        QVERIFY(!counterShown(tWindow));
        // At the end the counter is hidden, the progress bar reads 0 and the box is enabled again.
        QCOMPARE(child<QProgressBar>(tWindow, "progressBar")->value(), 0);
        QVERIFY(printerBox(tWindow)->isEnabled());
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void pausedPrintKeepsTheWindow()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        tFirmware->setReplyDelayMs(10);
        QTemporaryDir tDir;
        kvMainWindow tWindow;
        QVERIFY(startPrint(tWindow, writeGCode(tDir, 3000)));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        kvPrinterFile *tFile = tWindow.printerFile();
        // "G1 X10 Y10 E0" is the file's first move, so the print has really begun before the
        // pause.
        QVERIFY(tFirmware->waitForLine(QStringLiteral("G1 X10 Y10 E0")));

        // The printer's pause button: the print is still under way for the window.
        tFirmware->sendButtonCode(kvFakeFirmware::ButtonPause);
        QVERIFY(waitFor([&] { return tPrinter->isPaused(); }));
        QVERIFY(drain(tPrinter, tFirmware));
        // Paused still counts as a print under way: "Stop" stays, the box and connect button stay
        // disabled, and loads and clears are refused.
        QCOMPARE(printTip(tWindow), QStringLiteral("Stop"));
        QVERIFY(!printerBox(tWindow)->isEnabled());
        QVERIFY(!child<QWidget>(tWindow, "connectToPrinterButton")->isEnabled());
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        QCOMPARE(tWindow.printerFile(), tFile);
        QCOMPARE(tWindow.statusMessage(),
            QStringLiteral("Stop the print before loading another model."));
        tWindow.findChild<QAction *>(QStringLiteral("fileMenuClearModel"))->trigger();
        QCOMPARE(tWindow.printerFile(), tFile);
        QCOMPARE(tPrinter->currentPrinterFile(), tFile);

        // Resumed, the same print goes on from the line after the last one sent.
        const QStringList tBefore = tFirmware->lines();
        int tLast = -1;
        // The value after "E" in each move is its running number, so tLast ends as the number of
        // the last move sent before the pause.
        for (const QString &tLine : tBefore)
            if (tLine.startsWith(QStringLiteral("G1 X")))
                tLast = tLine.section(QLatin1Char('E'), 1).toInt();
        QVERIFY(tLast >= 0);
        const int tFrom = tFirmware->lineCount();
        // Resume also comes from the printer's button; lines are counted from tFrom to see only
        // what follows.
        tFirmware->sendButtonCode(kvFakeFirmware::ButtonResume);
        QVERIFY(tFirmware->waitForLine(
            [](const QString &pLine) { return pLine.startsWith(QStringLiteral("G1 X")); }, 20000,
            tFrom));
        const QStringList tAfter = tFirmware->linesFrom(tFrom);
        // waitForLine has just seen such a move after tFrom, so find_if finds one and the
        // dereference has a line to read.
        const QString tNext = *std::find_if(tAfter.begin(), tAfter.end(),
            [](const QString &pLine) { return pLine.startsWith(QStringLiteral("G1 X")); });
        // The first move after resuming is tLast + 1, so no line is skipped or sent twice.
        QCOMPARE(tNext.section(QLatin1Char('E'), 1).toInt(), tLast + 1);
        // Resuming sends neither "M114" nor "G21", so the print does not restart its setup.
        QVERIFY(!tAfter.contains(QStringLiteral("M114")));
        QVERIFY(!tAfter.contains(QStringLiteral("G21")));
        QVERIFY(tPrinter->isPrinting());
        QCOMPARE(printTip(tWindow), QStringLiteral("Stop"));

        // Paused again, a click on the button stops the print; nothing starts again.
        tFirmware->sendButtonCode(kvFakeFirmware::ButtonPause);
        QVERIFY(waitFor([&] { return tPrinter->isPaused(); }));
        QVERIFY(drain(tPrinter, tFirmware));
        const int tStop = tFirmware->lineCount();
        // A click on the button during a pause stops the print; "M84" follows and no "M114" is
        // sent.
        click(tWindow, "pbPrint");
        QVERIFY(tFirmware->waitForLine(QStringLiteral("M84"), 20000, tStop));
        QVERIFY(drain(tPrinter, tFirmware));
        QVERIFY(!tFirmware->linesFrom(tStop).contains(QStringLiteral("M114")));
        QVERIFY(!tPrinter->isPrinting());
        QCOMPARE(printTip(tWindow), QStringLiteral("Print"));
        QVERIFY(!counterShown(tWindow));

        // Stopped, the window is free again.
        QVERIFY(printerBox(tWindow)->isEnabled());
        const QString tCube = KvTest::dataPath(QStringLiteral("cube10.stl"));
        tWindow.loadModel(tCube);
        QCOMPARE(tWindow.printerFile()->fileName(), tCube);
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void cancelOnThePrinterFreesTheWindow()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        tFirmware->setReplyDelayMs(10);
        QTemporaryDir tDir;
        kvMainWindow tWindow;
        QVERIFY(startPrint(tWindow, writeGCode(tDir, 3000)));
        // The counter being shown means the print has started.
        QVERIFY(waitFor([&] { return counterShown(tWindow); }));
        const int tFrom = tFirmware->lineCount();
        // Cancel on the printer itself makes the firmware end with "M84", and the window returns
        // to idle by itself.
        tFirmware->sendButtonCode(kvFakeFirmware::ButtonCancel);
        QVERIFY(tFirmware->waitForLine(QStringLiteral("M84"), 20000, tFrom));
        QVERIFY(waitFor([&] { return printTip(tWindow) == QStringLiteral("Print"); }));
        QVERIFY(!counterShown(tWindow));
        QVERIFY(printerBox(tWindow)->isEnabled());
        const QString tCube = KvTest::dataPath(QStringLiteral("cube10.stl"));
        tWindow.loadModel(tCube);
        // A new model can be loaded, so the print no longer holds the window.
        QCOMPARE(tWindow.printerFile()->fileName(), tCube);
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void lostPrinterFreesTheWindowAndIsFoundAgain()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        tBench.firmwares[0]->setReplyDelayMs(10);
        QTemporaryDir tDir;
        kvMainWindow tWindow;
        QVERIFY(startPrint(tWindow, writeGCode(tDir, 3000)));
        // QPointer because the lost printer object is deleted later in this case.
        QPointer<kvPrinter> tPrinter = tWindow.currentPrinter();
        QVERIFY(!tWindow.isPollingPrinters());
        QVERIFY(waitFor([&] { return counterShown(tWindow); }));

        // Unplugging during a print removes the port and breaks its line.
        tBench.unplug(0);
        QVERIFY(waitFor([&] { return printTip(tWindow) == QStringLiteral("Print"); }));
        // Back to idle by itself: no counter, no progress, and the window works.
        QVERIFY(!counterShown(tWindow));
        QCOMPARE(child<QProgressBar>(tWindow, "progressBar")->value(), 0);
        QVERIFY(printerBox(tWindow)->isEnabled());
        const QString tCube = KvTest::dataPath(QStringLiteral("cube10.stl"));
        tWindow.loadModel(tCube);
        QCOMPARE(tWindow.printerFile()->fileName(), tCube);

        // Discovery looks again and finds the printer when it comes back.
        QVERIFY(!tWindow.currentPrinter());
        QVERIFY(tWindow.isPollingPrinters());
        // The lost printer is deleted and the box keeps only its heading.
        QVERIFY(waitFor([&] { return tPrinter.isNull(); }, 20000));
        QCOMPARE(printerBox(tWindow)->count(), 1);
        // Replugged, the port is listed again; a user's pick connects it and ends discovery.
        tBench.replug(0);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        pick(printerBox(tWindow), 1);
        QVERIFY(waitFor(
            [&] { return tWindow.currentPrinter() && tWindow.currentPrinter()->isConnected(); }));
        QVERIFY(!tWindow.isPollingPrinters());
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // A device unplugged while it is probed is probed again when it comes back.
    void lostWhileProbedIsProbedAgain()
    {
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        tFirmware->setSilent(true);
        kvMainWindow tWindow;
        kvPrinter *tPrinter = nullptr;
        // The lambda stores the first printer as a side effect while it waits for one to exist.
        QVERIFY(waitFor([&] {
            tPrinter = tWindow.printers().value(0);
            return tPrinter != nullptr;
        }));
        // A timeout interval of 1000 is set on the probe.
        tPrinter->setConnectTimeOutInterval(1000);
        // The silent board has received its handshake, so the probe is in flight when the port
        // goes.
        QVERIFY(tFirmware->waitForLine(QStringLiteral("M115"), 20000));
        tBench.unplug(0);
        // The printer notes the loss in its own status string.
        QVERIFY(waitFor([&] {
            return tPrinter->statusString().startsWith(QLatin1String("Lost the connection"));
        }));
        tBench.replug(0);
        // Counting from the current line, a new M115 shows that the returning port was probed
        // again.
        QVERIFY(tFirmware->waitForLine(QStringLiteral("M115"), 20000, tFirmware->lineCount()));
    }

    // A printer that is gone shows no temperatures: the read-outs are those of no printer.
    void lostPrinterClearsReadOuts()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        // Index 0 is extruder 0 and index -1 is the bed, as the labels below show: 230 on the
        // extruder label and 110 on the bed label.
        tFirmware->setTemperature(0, 230.0);
        tFirmware->setTemperature(-1, 110.0);
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        pick(printerBox(tWindow), 1);
        kvPrinter *tPrinter = tWindow.currentPrinter();
        QVERIFY(tPrinter);
        // Each wait round calls the heat-check slot so the window reads the temperatures again.
        QVERIFY(waitFor([&] {
            QMetaObject::invokeMethod(tPrinter, "onCheckHeatTimerTick", Q_ARG(bool, true));
            return child<QLabel>(tWindow, "extruder0TempLabel")->text().startsWith("230");
        }));
        QVERIFY(child<QLabel>(tWindow, "lBedTemp")->text().startsWith(QStringLiteral("110")));

        tBench.unplug(0);
        // Unplugging a chosen idle printer ends the choice and says so in the status line.
        QVERIFY(waitFor([&] { return !tWindow.currentPrinter(); }));
        QVERIFY(tWindow.statusMessage().startsWith(QStringLiteral("Lost the connection")));
        // All four labels, current and target for extruder and bed, read "0 °C", the read-out of
        // no printer.
        for (const char *tName :
            {"extruder0TempLabel", "extruder0DesiredTempLabel", "lBedTemp", "lBedTemp_2"})
            QCOMPARE(child<QLabel>(tWindow, tName)->text(), QStringLiteral("0 \u00B0C"));
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // The chosen printer is pulled: its line hangs up at once, and its port stays listed
    // until the printer has reacted to the failure. It is lost all the same; plugged in
    // again it is listed, chosen and prints.
    void pulledPrinterIsFoundAgain_data()
    {
        // One of "printing", "slicing" or "idle".
        QTest::addColumn<QString>("underWay"); // what the window does when it is pulled
        QTest::addColumn<QString>("lost"); // the status then; %1: the port
        QTest::newRow("printing") << "printing"
                                  << "Lost the connection to the printer on %1; the print was "
                                     "stopped.";
        QTest::newRow("slicing for a print") << "slicing"
                                             << "Lost the connection to the printer on %1.";
        QTest::newRow("idle") << "idle"
                              << "Lost the connection to the printer on %1.";
    }
    void pulledPrinterIsFoundAgain()
    {
        QFETCH(QString, underWay);
        QFETCH(QString, lost);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        tFirmware->setReplyDelayMs(10);
        QTemporaryDir tDir;
        // The original slicer path is kept so it can be restored right after the slow slicer has
        // been captured.
        const QString tOldSlicer = Kv::Paths::Slic3rExe;
        kvMainWindow tWindow;
        if (underWay == QLatin1String("printing")) {
            QVERIFY(startPrint(tWindow, writeGCode(tDir, 3000)));
        } else {
            QVERIFY(showAndChoose(tWindow));
            if (underWay == QLatin1String("slicing")) {
                // A slicer that takes its time.
                Kv::Paths::Slic3rExe = fakeSlicer(tDir, "exec sleep 30\n");
                tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
                Kv::Paths::Slic3rExe = tOldSlicer;
                // Print starts the slow slicer, so the file is slicing when the port is pulled.
                click(tWindow, "pbPrint");
                QVERIFY(tWindow.printerFile()->isSlicing());
            }
        }
        QPointer<kvPrinter> tLost = tWindow.currentPrinter();
        QVERIFY(tLost);
        // Idle shows "Print"; printing and slicing both show "Stop".
        QCOMPARE(printTip(tWindow),
            underWay == QLatin1String("idle") ? QStringLiteral("Print") : QStringLiteral("Stop"));
        // The device node goes once the printer has told that its link is down.
        connect(tLost, &kvPrinter::IsConnectedChanged, this, [&](kvPrinter *, bool pConnected) {
            if (!pConnected)
                tBench.lingering.remove(0);
        });

        // After the pull the status line must read the row's message, with %1 replaced by the
        // port.
        tBench.pull(0);
        const QString tLostText = lost.arg(tBench.links[0]);
        QVERIFY(waitFor([&] { return tWindow.statusMessage() == tLostText; }));
        // In every row the choice ends, discovery resumes, the button shows "Print", slicing has
        // stopped and the box is enabled.
        QVERIFY(!tWindow.currentPrinter());
        QVERIFY(tWindow.isPollingPrinters());
        QCOMPARE(printTip(tWindow), QStringLiteral("Print"));
        QVERIFY(!tWindow.printerFile() || !tWindow.printerFile()->isSlicing());
        QVERIFY(printerBox(tWindow)->isEnabled());
        // The lost printer is deleted; only the heading remains, and it reads "Searching".
        QVERIFY(waitFor([&] { return tLost.isNull(); }));
        QCOMPARE(printerBox(tWindow)->count(), 1);
        QCOMPARE(printerBox(tWindow)->itemText(0), QStringLiteral("Searching for printers..."));

        // Plugged in again: found and listed; nothing starts by itself.
        const int tFrom = tFirmware->lineCount();
        tBench.replug(0);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        QCOMPARE(printerBox(tWindow)->itemText(0), QStringLiteral("Printer(s) Avaliable!"));
        // Discovery probes and lets go: the firmware ends up with no host attached.
        QVERIFY(tFirmware->waitFor([&] { return !tFirmware->isHostAttached(); }, 20000));
        // No moves and no "M114" were sent, so nothing from the interrupted print resumed by
        // itself.
        for (const QString &tLine : tFirmware->linesFrom(tFrom))
            QVERIFY2(!tLine.startsWith(QLatin1String("G1")) && tLine != QLatin1String("M114"),
                qPrintable(tLine));
        QVERIFY(!tWindow.currentPrinter());

        // Chosen by the user, it prints a short part to its end.
        QVERIFY(pickFromList(printerBox(tWindow), 1));
        QVERIFY(waitFor(
            [&] { return tWindow.currentPrinter() && tWindow.currentPrinter()->isConnected(); }));
        kvPrinter *tFound = tWindow.currentPrinter();
        QCOMPARE(tFound->serialPortPath(), tBench.links[0]);
        QVERIFY(!tWindow.isPollingPrinters());
        // A five-line file with three moves; the print must send its last move "G1 X30 Y30 E2".
        tWindow.loadModel(KvTest::writeFile(tDir, QStringLiteral("short.gcode"),
            "G21\nG90\nG1 X10 Y10\nG1 X20 Y20 E1\nG1 X30 Y30 E2\n"));
        const int tPrintFrom = tFirmware->lineCount();
        click(tWindow, "pbPrint");
        QVERIFY(waitForPrinting(tFound));
        QVERIFY(tFirmware->waitForLine(QStringLiteral("G1 X30 Y30 E2"), 20000, tPrintFrom));
        // The finish message shows the print ran to its end, not just to its last line.
        QVERIFY(waitFor([&] {
            return tWindow.statusMessage().startsWith(
                QLatin1String("Finished printing 3D model in"));
        }));
        QCOMPARE(printTip(tWindow), QStringLiteral("Print"));
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // A printer listed but never chosen is unplugged: it leaves the box at the next poll and
    // is found anew when it comes back.
    void unpluggedListedPrinterLeavesTheBox_data()
    {
        // Printers present before the unplug.
        QTest::addColumn<int>("listed"); // printers listed before the unplug
        QTest::addColumn<QString>("heading"); // item 0 while it is away
        QTest::newRow("the only one") << 1 << "Searching for printers...";
        QTest::newRow("one of two") << 2 << "Printer(s) Avaliable!";
    }
    void unpluggedListedPrinterLeavesTheBox()
    {
        QFETCH(int, listed);
        QFETCH(QString, heading);
        KvTest::DialogRecorder tDialogs;
        // mid(0, listed) keeps the first one or two types, so the bench has one or two ports.
        kvPortBench tBench(
            QStringList {QStringLiteral("Halvarn_8x8"), QStringLiteral("Halvarn_6x6")}.mid(
                0, listed));
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        const QString tItemEnd = tBench.links[0] + QStringLiteral(")");
        kvMainWindow tWindow;
        // Returns the first item after the heading whose text ends with port 0's path and ")", or
        // -1 when none does.
        const auto tItemOf = [&]() {
            for (int i = 1; i < printerBox(tWindow)->count(); ++i)
                if (printerBox(tWindow)->itemText(i).endsWith(tItemEnd))
                    return i;
            return -1;
        };
        showControls(tWindow);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == listed + 1; }));
        QPointer<kvPrinter> tGone;
        for (kvPrinter *tPrinter : tWindow.printers())
            if (tPrinter->serialPortPath() == tBench.links[0])
                tGone = tPrinter;
        QVERIFY(tGone);
        // Listed but never chosen, so the printer is not connected when it is unplugged.
        QVERIFY(!tGone->isConnected());

        tBench.unplug(0);
        // One item fewer: the unplugged printer's item has gone and the object has been deleted.
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == listed; }));
        QCOMPARE(tItemOf(), -1);
        QVERIFY(tGone.isNull());
        // With one printer listed the heading goes back to "Searching"; with two it stays
        // "available".
        QCOMPARE(printerBox(tWindow)->itemText(0), heading);
        QVERIFY(!tWindow.currentPrinter());
        QVERIFY(tWindow.isPollingPrinters());

        // Back again: probed and listed anew, and it can be chosen.
        const int tFrom = tFirmware->lineCount();
        tBench.replug(0);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == listed + 1; }));
        // The returning board receives a new M115, so it is probed anew rather than relisted from
        // memory.
        QVERIFY(tFirmware->linesFrom(tFrom).contains(QStringLiteral("M115")));
        QCOMPARE(printerBox(tWindow)->itemText(0), QStringLiteral("Printer(s) Avaliable!"));
        // tItemOf is called again because the returning printer may land at a different item.
        QVERIFY(pickFromList(printerBox(tWindow), tItemOf()));
        QVERIFY(waitFor(
            [&] { return tWindow.currentPrinter() && tWindow.currentPrinter()->isConnected(); }));
        QCOMPARE(tWindow.currentPrinter()->serialPortPath(), tBench.links[0]);
        QCOMPARE(tWindow.statusMessage(), QStringLiteral("Connected To Printer!"));
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // The chosen printer stops answering and the user connects it again: its handshake times
    // out, and it is let go as a lost printer is. Its entry leaves the box, discovery looks
    // again, and the printer is found, listed and chosen once it answers.
    void chosenPrinterThatTimesOutIsLetGo()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        QVERIFY(pickFromList(printerBox(tWindow), 1));
        QPointer<kvPrinter> tPrinter = tWindow.currentPrinter();
        QVERIFY(tPrinter);
        QVERIFY(waitFor([&] { return tPrinter->isConnected(); }));
        QVERIFY(!tWindow.isPollingPrinters());

        // The firmware stops answering, and the first click disconnects the chosen printer.
        tFirmware->setSilent(true);
        click(tWindow, "connectToPrinterButton");
        QVERIFY(!tPrinter->isConnected());
        // The short interval of 300 makes the reconnection's handshake time out quickly.
        tPrinter->setConnectTimeOutInterval(300);
        const int tFrom = tFirmware->lineCount();
        click(tWindow, "connectToPrinterButton");
        QVERIFY(tFirmware->waitForLine(QStringLiteral("M115"), 20000, tFrom));
        // The index of this handshake, so the next probe's M115 can be told from it.
        const int tHandshake = tFirmware->indexOfLine(QStringLiteral("M115"), tFrom);
        QVERIFY(waitFor([&] { return !tWindow.currentPrinter(); }));
        // A chosen printer that does not answer is let go, with the port named in the status line.
        QCOMPARE(tWindow.statusMessage(),
            QStringLiteral("The printer on ") + tBench.links[0]
                + QStringLiteral(" did not answer."));
        QVERIFY(tWindow.isPollingPrinters());
        // The box shows the heading, the object is deleted and only the heading remains.
        QCOMPARE(printerBox(tWindow)->currentIndex(), 0);
        QVERIFY(waitFor([&] { return tPrinter.isNull(); }));
        QCOMPARE(printerBox(tWindow)->count(), 1);
        QCOMPARE(printerBox(tWindow)->itemText(0), QStringLiteral("Searching for printers..."));

        // Its port is probed again; answered, the printer is listed and can be chosen.
        QVERIFY(tFirmware->waitForLine(QStringLiteral("M115"), 20000, tHandshake + 1));
        tFirmware->setSilent(false);
        // The silent board never answered that M115, so its identity reply and an "ok" are sent by
        // hand for the waiting probe.
        tFirmware->sendRaw(tFirmware->identityReply() + "\nok\n");
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        QVERIFY(pickFromList(printerBox(tWindow), 1));
        QVERIFY(waitFor(
            [&] { return tWindow.currentPrinter() && tWindow.currentPrinter()->isConnected(); }));
        QCOMPARE(tWindow.statusMessage(), QStringLiteral("Connected To Printer!"));
        QVERIFY(!tWindow.isPollingPrinters());
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // With a printer chosen, discovery has ended, but the port list is still looked at: an
    // entry whose port has gone leaves the box. A port that comes meanwhile is not probed.
    void goneEntryLeavesTheBoxAfterAChoice_data()
    {
        // Index of the printer unplugged; printer 0 is always the one chosen.
        QTest::addColumn<int>("gone"); // the printer unplugged; printer 0 is chosen
        QTest::addColumn<bool>("disconnected"); // the chosen printer was disconnected first
        QTest::newRow("listed beside the chosen one") << 1 << false;
        // Nothing but the port list tells that it has gone: it is let go.
        QTest::newRow("the chosen one, disconnected") << 0 << true;
    }
    void goneEntryLeavesTheBoxAfterAChoice()
    {
        QFETCH(int, gone);
        QFETCH(bool, disconnected);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8"), QStringLiteral("Halvarn_6x6")});
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 3; }));
        // Returns the item whose text ends with that bench port's path and ")", or -1 when none
        // does.
        const auto tItemOf = [&](int pPrinter) {
            for (int i = 1; i < printerBox(tWindow)->count(); ++i)
                if (printerBox(tWindow)->itemText(i).endsWith(tBench.links[pPrinter] + ")"))
                    return i;
            return -1;
        };
        QVERIFY(pickFromList(printerBox(tWindow), tItemOf(0)));
        QPointer<kvPrinter> tChosen = tWindow.currentPrinter();
        QVERIFY(tChosen);
        QVERIFY(waitFor([&] { return tChosen->isConnected(); }));
        QVERIFY(!tWindow.isPollingPrinters());
        // Disconnecting the chosen printer first means no line failure can report its loss.
        if (disconnected) {
            click(tWindow, "connectToPrinterButton");
            QVERIFY(!tChosen->isConnected());
        }

        tBench.unplug(gone);
        // Plugged in meanwhile: a port discovery would probe.
        kvFakeFirmware *tNew = tBench.add(QStringLiteral("Halvarn_8x8"));
        // The port list poll drops the unplugged item, leaving heading plus the other printer.
        QVERIFY(waitFor([&] { return tItemOf(gone) < 0; }));
        QCOMPARE(printerBox(tWindow)->count(), 2);
        // The chosen printer gone: it is let go with a "not plugged in" message, searching resumes
        // and the box returns to its heading.
        if (gone == 0) {
            QVERIFY(!tWindow.currentPrinter());
            QCOMPARE(tWindow.statusMessage(),
                QStringLiteral("The printer on ") + tBench.links[0]
                    + QStringLiteral(" is not plugged in."));
            QVERIFY(tWindow.isPollingPrinters());
            QCOMPARE(printerBox(tWindow)->currentIndex(), 0);
            QVERIFY(waitFor([&] { return tChosen.isNull(); }));
        } else {
            // A neighbour gone: the choice stands, the chosen item stays selected and searching
            // stays off.
            QCOMPARE(tWindow.currentPrinter(), tChosen.data());
            QVERIFY(tChosen->isConnected());
            QCOMPARE(printerBox(tWindow)->currentIndex(), tItemOf(0));
            QVERIFY(!tWindow.isPollingPrinters());
            // The new port received no lines at all and no printer was made for it.
            QCOMPARE(tNew->lineCount(), 0);
            for (kvPrinter *tPrinter : tWindow.printers())
                QVERIFY(tPrinter->serialPortPath() != tBench.links[2]);
        }
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // An entry picked after its port has gone, before the box has looked at the port list:
    // the window says that it is not plugged in, chooses nothing new, and drops the entry.
    void pickingAGoneEntry_data()
    {
        // Whether printer 0 is chosen before the entry is picked.
        QTest::addColumn<bool>("chosen"); // printer 0 was chosen before
        QTest::newRow("beside the chosen one") << true;
        QTest::newRow("while searching") << false;
    }
    void pickingAGoneEntry()
    {
        QFETCH(bool, chosen);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8"), QStringLiteral("Halvarn_6x6")});
        kvMainWindow tWindow;
        showControls(tWindow);
        QComboBox *tBox = printerBox(tWindow);
        QVERIFY(waitFor([&] { return tBox->count() == 3; }));
        const auto tItemOf = [&](int pPrinter) {
            for (int i = 1; i < tBox->count(); ++i)
                if (tBox->itemText(i).endsWith(tBench.links[pPrinter] + ")"))
                    return i;
            return -1;
        };
        kvPrinter *tChosen = nullptr;
        if (chosen) {
            // When chosen is set, printer 0 is chosen and connected before the list opens.
            QVERIFY(pickFromList(tBox, tItemOf(0)));
            tChosen = tWindow.currentPrinter();
            QVERIFY(tChosen);
            QVERIFY(waitFor([&] { return tChosen->isConnected(); }));
        }
        const int tGone = tItemOf(1);
        QVERIFY(tGone > 0);

        // The list opens; the printer is unplugged; the user picks it.
        QTest::mouseClick(tBox, Qt::LeftButton);
        QAbstractItemView *tList = tBox->view();
        QVERIFY(QTest::qWaitForWindowExposed(tList->window()));
        // The unplug happens while the list is open, so the item is still there when it is picked.
        tBench.unplug(1);
        // At most five arrow keys, each moving one row toward the gone item; the compare below
        // fails if it was not reached.
        for (int i = 0; i < 5 && tList->currentIndex().row() != tGone; ++i)
            QTest::keyClick(tList, tList->currentIndex().row() < tGone ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(tList->currentIndex().row(), tGone);
        QTest::keyClick(tList, Qt::Key_Return);

        // Picking the gone entry says it is not plugged in and drops its item, leaving heading
        // plus one.
        QCOMPARE(tWindow.statusMessage(),
            QStringLiteral("The printer on ") + tBench.links[1]
                + QStringLiteral(" is not plugged in."));
        QCOMPARE(tItemOf(1), -1);
        QCOMPARE(tBox->count(), 2);
        // The current printer is unchanged: still printer 0 when chosen, still none otherwise.
        QCOMPARE(tWindow.currentPrinter(), tChosen);
        QCOMPARE(tBox->currentIndex(), chosen ? tItemOf(0) : 0);
        // The selection returns to the chosen printer's item or to the heading, and searching
        // continues only when nothing was chosen.
        QCOMPARE(tWindow.isPollingPrinters(), !chosen);
        if (chosen)
            QVERIFY(tChosen->isConnected());
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // The user picks the heading after a choice, so discovery has ended; then the printer
    // that was chosen is unplugged. With no printer left in the box the window searches
    // again, and the box says it searches only then: with another printer still listed, the
    // search stays ended and a port plugged in meanwhile is not probed.
    void searchResumesWhenNoPrinterIsLeft_data()
    {
        // Printers present before the unplug.
        QTest::addColumn<int>("listed"); // printers listed before the unplug
        QTest::addColumn<QString>("heading"); // item 0 once it is away
        QTest::addColumn<bool>("searching");
        QTest::newRow("the only printer") << 1 << "Searching for printers..." << true;
        QTest::newRow("another still listed") << 2 << "Printer(s) Avaliable!" << false;
    }
    void searchResumesWhenNoPrinterIsLeft()
    {
        QFETCH(int, listed);
        QFETCH(QString, heading);
        QFETCH(bool, searching);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench(
            QStringList {QStringLiteral("Halvarn_8x8"), QStringLiteral("Halvarn_6x6")}.mid(
                0, listed));
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        kvMainWindow tWindow;
        showControls(tWindow);
        QComboBox *tBox = printerBox(tWindow);
        const auto tItemOf = [&](int pPrinter) {
            for (int i = 1; i < tBox->count(); ++i)
                if (tBox->itemText(i).endsWith(tBench.links[pPrinter] + ")"))
                    return i;
            return -1;
        };
        QVERIFY(waitFor([&] { return tBox->count() == listed + 1; }));
        QVERIFY(pickFromList(tBox, tItemOf(0)));
        QPointer<kvPrinter> tChosen = tWindow.currentPrinter();
        QVERIFY(tChosen);
        QVERIFY(waitFor([&] { return tChosen->isConnected(); }));
        // Picking the heading after a choice leaves no printer chosen and searching still ended.
        QVERIFY(pickFromList(tBox, 0));
        QVERIFY(!tWindow.currentPrinter());
        QVERIFY(!tWindow.isPollingPrinters());

        tBench.unplug(0);
        // Plugged in meanwhile: a port a search would probe.
        kvFakeFirmware *tNew = tBench.add(QStringLiteral("Halvarn_8x8"));
        const int tNewIndex = tBench.links.size() - 1;
        // Once the unplugged item has gone, the count equals listed: heading plus any other
        // printer.
        QVERIFY(waitFor([&] { return tItemOf(0) < 0; }));
        QCOMPARE(tBox->count(), listed);
        QCOMPARE(tBox->itemText(0), heading);
        // Searching resumes only when no printer item is left, which is the "the only printer"
        // row.
        QCOMPARE(tWindow.isPollingPrinters(), searching);
        QVERIFY(waitFor([&] { return tChosen.isNull(); }));
        // With another printer still listed, the new port gets no printer and no lines.
        if (!searching) {
            for (kvPrinter *tPrinter : tWindow.printers())
                QVERIFY(tPrinter->serialPortPath() != tBench.links[tNewIndex]);
            QCOMPARE(tNew->lineCount(), 0);
            QVERIFY(tDialogs.requests.isEmpty());
            return;
        }

        // The new printer is found, and so is the one plugged in again.
        QVERIFY(waitFor([&] { return tItemOf(tNewIndex) > 0; }));
        QCOMPARE(tBox->itemText(0), QStringLiteral("Printer(s) Avaliable!"));
        const int tFrom = tFirmware->lineCount();
        // Replugging port 0 produces a new M115 and a new item, which is then chosen.
        tBench.replug(0);
        QVERIFY(waitFor([&] { return tItemOf(0) > 0; }));
        QVERIFY(tFirmware->linesFrom(tFrom).contains(QStringLiteral("M115")));
        QVERIFY(pickFromList(tBox, tItemOf(0)));
        QVERIFY(waitFor(
            [&] { return tWindow.currentPrinter() && tWindow.currentPrinter()->isConnected(); }));
        QCOMPARE(tWindow.currentPrinter()->serialPortPath(), tBench.links[0]);
        QVERIFY(!tWindow.isPollingPrinters());
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // After a choice, a port leaves the system's list: a silent board still probed there is
    // left to time out as any probe is, and the chosen printer whose line still works stays
    // chosen. A listed printer unplugged at the same time shows that the list was looked at.
    void portLeavingTheListAfterAChoice_data()
    {
        // Three ports: the first two answer and the third is silent, so the box holds heading plus
        // two.
        QTest::addColumn<int>("gone"); // 0: the chosen printer; 2: the silent board
        QTest::newRow("a silent board still probed, its line hung up") << 2;
        QTest::newRow("the chosen printer, its line still working") << 0;
    }
    void portLeavingTheListAfterAChoice()
    {
        QFETCH(int, gone);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8"), QStringLiteral("Halvarn_6x6"),
            QStringLiteral("Halvarn_8x8")});
        tBench.firmwares[2]->setSilent(true);
        kvMainWindow tWindow;
        showControls(tWindow);
        QComboBox *tBox = printerBox(tWindow);
        const auto tItemOf = [&](int pPrinter) {
            for (int i = 1; i < tBox->count(); ++i)
                if (tBox->itemText(i).endsWith(tBench.links[pPrinter] + ")"))
                    return i;
            return -1;
        };
        QVERIFY(waitFor([&] { return tBox->count() == 3; }));
        // Found by port path; QPointer because the probe is deleted in the silent-board row.
        QPointer<kvPrinter> tProbe;
        QVERIFY(waitFor([&] {
            for (kvPrinter *tPrinter : tWindow.printers())
                if (tPrinter->serialPortPath() == tBench.links[2])
                    tProbe = tPrinter;
            return !tProbe.isNull();
        }));
        // It times out when the test says so.
        tProbe->setConnectTimeOutInterval(600000);
        QVERIFY(pickFromList(tBox, tItemOf(0)));
        QPointer<kvPrinter> tChosen = tWindow.currentPrinter();
        QVERIFY(tChosen);
        QVERIFY(waitFor([&] { return tChosen->isConnected(); }));
        QVERIFY(!tWindow.isPollingPrinters());
        QVERIFY(tProbe);

        // By the row names, entering the port in unplugged drops it from the list while its line
        // still works, and unplug also hangs the line up.
        if (gone == 0)
            tBench.unplugged.insert(0);
        else
            tBench.unplug(gone);
        // The listed printer 1 is unplugged in both rows; its item leaving the box shows the port
        // list was read.
        tBench.unplug(1);
        QVERIFY(waitFor([&] { return tItemOf(1) < 0; }));
        QVERIFY(tChosen);
        // In both rows the chosen printer stays current, connected and selected, and searching
        // stays off.
        QCOMPARE(tWindow.currentPrinter(), tChosen.data());
        QVERIFY(tChosen->isConnected());
        QCOMPARE(tBox->currentIndex(), tItemOf(0));
        QVERIFY(!tWindow.isPollingPrinters());
        QVERIFY(tProbe);
        // The probe is still in the window's list: leaving the port list does not end a probe.
        QVERIFY(tWindow.printers().contains(tProbe.data()));
        if (gone == 0) {
            // For the chosen printer the line still works, which draining through it shows.
            QVERIFY(drain(tChosen, tBench.firmwares[0].get()));
        } else {
            // For the silent board, a short interval of 200 lets it time out as any probe does,
            // and it is then deleted while the choice stays.
            QSignalSpy tTimeOut(tProbe.data(), &kvPrinter::ConnectionTimeOut);
            tProbe->setConnectTimeOutInterval(200);
            QVERIFY(waitFor([&] { return !tTimeOut.isEmpty(); }));
            QVERIFY(waitFor([&] { return tProbe.isNull(); }));
            QCOMPARE(tWindow.currentPrinter(), tChosen.data());
        }
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void stopAfterLinkEndedThePrint()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        tBench.firmwares[0]->setReplyDelayMs(10);
        QTemporaryDir tDir;
        kvMainWindow tWindow;
        QVERIFY(startPrint(tWindow, writeGCode(tDir, 3000)));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        // The port stays listed: the line's failure alone loses the printer.
        tBench.firmwares[0]->hangUp();
        // The print ends, the printer is let go and searching resumes, with the window back to
        // idle.
        QVERIFY(waitFor([&] { return !tPrinter->isConnected(); }));
        QVERIFY(!tWindow.currentPrinter());
        QVERIFY(tWindow.isPollingPrinters());
        QCOMPARE(printTip(tWindow), QStringLiteral("Print"));
        QVERIFY(!counterShown(tWindow));
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void closingMidPrintAsks_data()
    {
        // The answer queued for the exit question.
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void closingMidPrintAsks()
    {
        QFETCH(bool, yes);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        tBench.firmwares[0]->setReplyDelayMs(10);
        QTemporaryDir tDir;
        kvMainWindow tWindow;
        QVERIFY(startPrint(tWindow, writeGCode(tDir, 3000)));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        const int tFrom = tFirmware->lineCount();
        tDialogs.answers << yes;
        // close() returns whether the window closed, which is the answer given.
        QCOMPARE(tWindow.close(), yes);
        QCOMPARE(tDialogs.requests.size(), 1);
        QCOMPARE(tDialogs.requests.first().title, QStringLiteral("Exit Kestrova"));
        QCOMPARE(tDialogs.requests.first().text,
            QStringLiteral("You are currently printing a model, are you sure you wish to exit "
                           "Kestrova?"));
        // No: the window stays visible and the print keeps running; it is stopped here before the
        // scope ends.
        if (!yes) {
            QVERIFY(tWindow.isVisible());
            QVERIFY(tPrinter->isPrinting());
            QVERIFY(tPrinter->isConnected());
            click(tWindow, "pbPrint");
            return;
        }
        // Yes: the print stops and the printer disconnects.
        QVERIFY(!tPrinter->isPrinting());
        QVERIFY(!tPrinter->isConnected());
        // The stop sequence first, then the heaters off.
        QVERIFY(tFirmware->waitForLine(
            [](const QString &pLine) { return pLine.startsWith(QStringLiteral("M140 S0")); }, 20000,
            tFrom));
        const QStringList tSent = tFirmware->linesFrom(tFrom);
        // The stop sequence's "M84" must come before the first "M104 S0"; the sent lines are
        // joined with "|" if the check fails.
        const int tStop = tSent.indexOf(QStringLiteral("M84"));
        int tCool = -1;
        // Scans for the first line starting "M104 S0" and stops there, so tCool is its index, or
        // -1 when none was sent.
        for (int i = 0; i < tSent.size() && tCool < 0; ++i)
            if (tSent[i].startsWith(QStringLiteral("M104 S0")))
                tCool = i;
        QVERIFY2(tStop >= 0 && tCool > tStop, qPrintable(tSent.join(QLatin1Char('|'))));
    }

    void coolingMidPrintAsks_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void coolingMidPrintAsks()
    {
        QFETCH(bool, yes);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        tBench.firmwares[0]->setReplyDelayMs(10);
        QTemporaryDir tDir;
        kvMainWindow tWindow;
        QVERIFY(startPrint(tWindow, writeGCode(tDir, 3000)));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        const int tFrom = tBench.firmwares[0]->lineCount();
        tDialogs.answers << yes;
        // The heat button during a print asks a Question whose default button is No.
        click(tWindow, "heatPrinterButton");
        QCOMPARE(tDialogs.requests.size(), 1);
        QCOMPARE(tDialogs.requests.first().kind, kvDialogs::Question);
        QCOMPARE(tDialogs.requests.first().defaultButton, kvDialogs::DefaultNo);
        QVERIFY(drain(tPrinter, tBench.firmwares[0].get()));
        // Heater-off lines are sent only on Yes; the print keeps running whatever the answer.
        QCOMPARE(tBench.sentFromContains(0, tFrom, QStringLiteral("M140 S0")), yes);
        QCOMPARE(tBench.sentFromContains(0, tFrom, QStringLiteral("M104 S0")), yes);
        QVERIFY(tPrinter->isPrinting());
        // Stops the print before the window and bench are destroyed.
        click(tWindow, "pbPrint");
    }

    void connectButton()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        // Without a printer chosen the button does nothing.
        click(tWindow, "connectToPrinterButton");
        QCOMPARE(tWindow.statusMessage(), QStringLiteral("No Connection To Printer!"));
        pick(printerBox(tWindow), 1);
        kvPrinter *tPrinter = tWindow.currentPrinter();
        QVERIFY(tPrinter);
        QVERIFY(waitFor([&] { return tPrinter->isConnected(); }));
        QCOMPARE(tWindow.statusMessage(), QStringLiteral("Connected To Printer!"));

        // A click on a connected printer disconnects it, and the firmware then sees no host.
        click(tWindow, "connectToPrinterButton");
        QVERIFY(!tPrinter->isConnected());
        QCOMPARE(tWindow.statusMessage(), QStringLiteral("No Connection To Printer!"));
        QVERIFY(waitFor([&] { return !tBench.firmwares[0]->isHostAttached(); }, 20000));
        // A user's disconnection is not a lost printer.
        QCOMPARE(tWindow.currentPrinter(), tPrinter);
        QVERIFY(!tWindow.isPollingPrinters());

        // Counting from here shows that reconnecting sends a fresh M115 handshake.
        const int tFrom = tBench.firmwares[0]->lineCount();
        click(tWindow, "connectToPrinterButton");
        QVERIFY(tBench.firmwares[0]->waitForLine(QStringLiteral("M115"), 20000, tFrom));
        QVERIFY(waitFor([&] { return tPrinter->isConnected(); }));
        QCOMPARE(tWindow.statusMessage(), QStringLiteral("Connected To Printer!"));
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void choosingWithModelLoaded()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_Tovra")});
        kvMainWindow tWindow;
        // Loaded before the printer is identified and chosen.
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        kvPrinterFile *tFile = tWindow.printerFile();
        kvSlic3rConfig *tConfig = tFile->slic3rConfig();
        QStringList tPrinterSteps;
        QStringList tPrintSteps;
        // Every config change records the printer and print profile names, so the order in which
        // they were set can be checked.
        connect(tConfig, &kvSlic3rConfig::ConfigChanged, this, [&] {
            tPrinterSteps << tConfig->PrinterIni();
            tPrintSteps << tConfig->PrintIni();
        });
        QVERIFY(waitFor([&] { return tWindow.currentPrinter() != nullptr; }));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        // The automatically chosen printer takes the already loaded file.
        QCOMPARE(tPrinter->currentPrinterFile(), tFile);
        kvPrinterSettings *tSettings = tPrinter->settings();
        QVERIFY(tSettings);
        QVERIFY(!tSettings->slic3rPrinterSetting().isEmpty());
        // The file's config now uses the printer's own printer and filament profiles, and its Low
        // print profile.
        QCOMPARE(tConfig->PrinterIni(), tSettings->slic3rPrinterSetting());
        QCOMPARE(tConfig->FilamentIni(), tSettings->slic3rFilamentSetting());
        QCOMPARE(tConfig->PrintIni(), QStringLiteral("Halvarn Tovra Low.ini"));
        // The printer's profiles are in place before the quality is chosen for it.
        const int tPrinterSet = tPrinterSteps.indexOf(tSettings->slic3rPrinterSetting());
        const int tQualitySet = tPrintSteps.indexOf(QStringLiteral("Halvarn Tovra Low.ini"));
        QVERIFY2(tPrinterSet >= 0 && tQualitySet > tPrinterSet,
            qPrintable(tPrinterSteps.join(QLatin1Char('|')) + QStringLiteral(" / ")
                + tPrintSteps.join(QLatin1Char('|'))));
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void filamentHeatAndReadOuts()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvFakeFirmware *tFirmware = tBench.firmwares[0].get();
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        pick(printerBox(tWindow), 1);
        kvPrinter *tPrinter = tWindow.currentPrinter();
        QVERIFY(tPrinter);
        QVERIFY(waitFor([&] { return tPrinter->isConnected(); }));
        auto *tDesired = child<QLabel>(tWindow, "extruder0DesiredTempLabel");

        auto *tFilament = child<QComboBox>(tWindow, "filamentBox");
        // ABS is the default filament; its target temperature is kept for comparison.
        QCOMPARE(tFilament->currentText(), QStringLiteral("ABS"));
        const float tAbs = tPrinter->extruderDesiredTemp(0);
        // Item 1 of the filament box is PLA, whose target must be positive and different from ABS.
        pick(tFilament, 1);
        QCOMPARE(tPrinter->filamentType(), Kv::Defines::FilamentTypePLA);
        const float tTarget = tPrinter->extruderDesiredTemp(0);
        QVERIFY(tTarget > 0.0f && tTarget != tAbs);
        // The target label shows the target with up to six significant digits and " °C".
        QCOMPARE(tDesired->text(), QString::number(tTarget, 'g', 6) + QStringLiteral(" \u00B0C"));

        // The read-out follows the printer's reports.
        tFirmware->setTemperature(0, 123.5);
        auto *tCurrent = child<QLabel>(tWindow, "extruder0TempLabel");
        QVERIFY(waitFor([&] {
            QMetaObject::invokeMethod(tPrinter, "onCheckHeatTimerTick", Q_ARG(bool, true));
            return tCurrent->text() == QStringLiteral("123.5 \u00B0C");
        }));

        // Heat: the target goes out.
        int tFrom = tFirmware->lineCount();
        click(tWindow, "heatPrinterButton");
        // Either heating or already heated, since the target may be reached quickly.
        QVERIFY(tPrinter->isHeating() || tPrinter->isHeated());
        QVERIFY(tFirmware->waitForLine(
            [&](const QString &pLine) {
                // The heat command carries the same target, formatted by QString::number, which
                // for example gives "210" for 210.
                return pLine.startsWith(QStringLiteral("M104 S") + QString::number(tTarget));
            },
            20000, tFrom));
        // A second click cools, with no question while nothing prints.
        tFrom = tFirmware->lineCount();
        // A second click cools with "M104 S0" without a question, since nothing prints.
        click(tWindow, "heatPrinterButton");
        QVERIFY(tFirmware->waitForLine(
            [](const QString &pLine) { return pLine.startsWith(QStringLiteral("M104 S0")); }, 20000,
            tFrom));
        QVERIFY(!tPrinter->isHeating() && !tPrinter->isHeated());
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void changeWhileSlicingSlicesAgain_data()
    {
        // Which setting is changed while slicing: 0 typed rotation, 1 quality, 2 scale.
        QTest::addColumn<int>("change");
        QTest::newRow("rotation typed") << 0;
        QTest::newRow("quality chosen") << 1;
        QTest::newRow("scale stepped") << 2;
    }
    void changeWhileSlicingSlicesAgain()
    {
        QFETCH(int, change);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        pick(printerBox(tWindow), 1);
        kvPrinter *tPrinter = tWindow.currentPrinter();
        QVERIFY(tPrinter);
        QVERIFY(waitFor([&] { return tPrinter->isConnected(); }));
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        kvPrinterFile *tFile = tWindow.printerFile();
        QSignalSpy tParsed(tFile, &kvPrinterFile::GCodeParseComplete);
        click(tWindow, "pbPrint");
        QVERIFY(tFile->isSlicing());
        // Each change goes through its widget as a user would: a typed "5", item 1 of the quality
        // box, or an up key on the scale box.
        if (change == 0)
            QTest::keyClicks(child<QLineEdit>(tWindow, "leXRot"), QStringLiteral("5"));
        else if (change == 1)
            pick(child<QComboBox>(tWindow, "qualityComboBox"), 1);
        else
            QTest::keyClick(child<QWidget>(tWindow, "sbScale"), Qt::Key_Up);
        // The change does not stop slicing.
        QVERIFY(tFile->isSlicing());

        // The slice made before the change is not printed: a new one runs.
        QVERIFY(waitFor([&] { return !tParsed.isEmpty(); }, 60000));
        QVERIFY(!tPrinter->currentPrinterFile());
        QVERIFY(tFile->isSlicing());
        // Only the second parse's result is handed to the printer and printed.
        QVERIFY(waitFor([&] { return tParsed.size() == 2; }, 60000));
        QVERIFY(tFile->isSliced());
        QCOMPARE(tPrinter->currentPrinterFile(), tFile);
        QVERIFY(tPrinter->isWaitingToPrint() || tPrinter->isPrinting());
        // Quality item 1 ends up in a print profile ending in "Medium.ini".
        if (change == 1)
            QVERIFY(tFile->slic3rConfig()->PrintIni().endsWith(QStringLiteral("Medium.ini")));
        click(tWindow, "pbPrint");
        QCOMPARE(printTip(tWindow), QStringLiteral("Print"));
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void slicerFailureIsShown_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("shown");
        // The empty script means no slicer at all; the status must name the missing path.
        QTest::newRow("missing") << QByteArray() << false << QStringLiteral("Slic3r was not found");
        // A slicer that writes "boom" to its error output and exits with code 1 must have both
        // shown.
        QTest::newRow("failing") << QByteArray("echo boom >&2\nexit 1\n") << false
                                 << QStringLiteral("exit code 1: boom");
        // This slicer would succeed, but another process holds the lock file.
        QTest::newRow("another copy slicing")
            << QByteArray("echo 'Done. Process took 0.1 seconds'\n") << true
            << QStringLiteral("Another Kestrova is slicing; try again when it has finished.");
    }
    void slicerFailureIsShown()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, locked);
        QFETCH(QString, shown);
        QProcess tOtherCopy;
        if (locked) {
            // The data folder is created first so the helper can make the lock file in it.
            QVERIFY(QDir().mkpath(Kv::Paths::dataFolder()));
            QVERIFY(KvTest::startHelper(tOtherCopy, QStringLiteral("hold-lock"),
                {Kv::Paths::dataFolder() + QStringLiteral("/Kestrova.lock")}));
            // The helper is given up to 8000 to write something, which shows it holds the lock
            // before the window slices.
            QVERIFY(tOtherCopy.waitForReadyRead(8000));
        }
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        QTemporaryDir tDir;
        const QString tOldPath = Kv::Paths::Slic3rExe;
        const QByteArray tOldEnv = qgetenv("PATH");
        // With no script, the slicer path points at a path that does not exist.
        Kv::Paths::Slic3rExe = script.isEmpty() ? QStringLiteral("/nonexistent/Slic3r.app")
                                                : fakeSlicer(tDir, script);
        if (script.isEmpty())
            qputenv("PATH", tDir.path().toLocal8Bit());
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        pick(printerBox(tWindow), 1);
        kvPrinter *tPrinter = tWindow.currentPrinter();
        QVERIFY(tPrinter);
        QVERIFY(waitFor([&] { return tPrinter->isConnected(); }));
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        click(tWindow, "pbPrint");
        // The outcome and the status are captured first, and the slicer path and PATH are restored
        // before any check can return early.
        const bool tBack = waitFor([&] { return printTip(tWindow) == QStringLiteral("Print"); });
        const QString tStatus = tWindow.statusMessage();
        Kv::Paths::Slic3rExe = tOldPath;
        qputenv("PATH", tOldEnv);
        QVERIFY(tBack);
        QVERIFY2(tStatus.contains(shown), qPrintable(tStatus));
        if (script.isEmpty())
            QVERIFY2(
                tStatus.contains(QStringLiteral("/nonexistent/Slic3r.app")), qPrintable(tStatus));
        // A failed slice leaves the printer idle with no file, and the box is enabled again.
        QVERIFY(!tPrinter->isWaitingToPrint() && !tPrinter->isPrinting());
        QVERIFY(!tPrinter->currentPrinterFile());
        QVERIFY(printerBox(tWindow)->isEnabled());
        QVERIFY(tDialogs.requests.isEmpty());
        if (locked) {
            // Closing its input and waiting up to 8000 for the helper to finish releases the lock
            // for later cases.
            tOtherCopy.closeWriteChannel();
            QVERIFY(tOtherCopy.waitForFinished(8000));
        }
    }

    void slicerFloodKeepsTheWindow_data()
    {
        // Whether the slicer's own words come before the flood or after it.
        QTest::addColumn<bool>("wordsFirst"); // Slic3r's words before the flood, else after
        QTest::addColumn<int>("stream"); // flooded: 1 standard output, 2 error output
        // The line repeated in the flood.
        QTest::addColumn<QByteArray>("line");
        const QByteArray tWarning = "Warning: the part has a hole";
        QTest::newRow("error output, then Slic3r's words") << false << 2 << tWarning;
        QTest::newRow("Slic3r's words, then error output") << true << 2 << tWarning;
        QTest::newRow("progress, then Slic3r's words")
            << false << 1 << QByteArray("=> Generating perimeters");
    }

    // A slicer that floods either stream, sliced for a print: what the window keeps of it
    // stays small, the window answers while it prints, the status line and the log stay
    // short, and Slic3r's own words are shown when it ends.
    void slicerFloodKeepsTheWindow()
    {
        QFETCH(bool, wordsFirst);
        QFETCH(int, stream);
        QFETCH(QByteArray, line);
        // 256 * 1024 = 262144 bytes, the upper bound for held slicer output and for the log size.
        const qint64 tMost = 256 * 1024;
        const QString tWords = QStringLiteral("Invalid value for --layer-height");
        // A shell line that echoes the words to the error output.
        const QByteArray tSay = "echo '" + tWords.toLatin1() + "' >&2\n";

        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        QTemporaryDir tDir;
        const QString tFlooded = tDir.filePath(QStringLiteral("flooded"));
        const QString tGate = tDir.filePath(QStringLiteral("gate"));
        // The flood is 8 * 1024 * 1024 = 8388608 bytes; the words go first or last, and the script
        // ends with "exit 2" after the gate file appears.
        const SlicerPath tSlicer(fakeSlicer(tDir,
            floodingSlicer(wordsFirst ? tSay : QByteArray(), stream, line, 8 * 1024 * 1024,
                tFlooded, tGate, (wordsFirst ? QByteArray() : tSay) + "exit 2\n")));
        kvMainWindow tWindow;
        QVERIFY(showAndChoose(tWindow));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        // The log is on so its size can be checked after the flood.
        child<QAction>(tWindow, "optionsMenuLogCreate")->trigger();
        QVERIFY(tWindow.logger()->isCreated());
        const QString tLog
            = Kv::Platform::appDataLocation() + QLatin1Char('/') + tWindow.logger()->fileName();
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        kvPrinterFile *tFile = tWindow.printerFile();
        QVERIFY(tFile);
        click(tWindow, "pbPrint");
        QVERIFY(tFile->isSlicing());

        // The slicer gets past its flood only once nearly all of it has been read.
        QVERIFY(waitFor([&] { return QFile::exists(tFlooded); }, 60000));
        QVERIFY2(tFile->heldSlicerOutput() < tMost,
            qPrintable(QString::number(tFile->heldSlicerOutput())));
        // A click that waits its turn among the slicer's output is answered while it prints.
        auto *tMove = child<QAbstractButton>(tWindow, "tbTranslate");
        QVERIFY(!tMove->isChecked());
        const QPointF tCentre = tMove->rect().center();
        // Press and release are posted, not sent, so they wait in the event queue behind the
        // slicer's output events.
        QCoreApplication::postEvent(tMove,
            new QMouseEvent(
                QEvent::MouseButtonPress, tCentre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(tMove,
            new QMouseEvent(
                QEvent::MouseButtonRelease, tCentre, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        // The button becomes checked while the slice is still running, so the window kept handling
        // user input during the flood.
        QVERIFY(waitFor([&] { return tMove->isChecked(); }));
        QVERIFY(tFile->isSlicing());
        QVERIFY2(tWindow.statusMessage().size() < 1024, qPrintable(tWindow.statusMessage()));

        // Creating the gate file lets the slicer finish with its words and exit 2.
        writeFile(tGate, QByteArray());
        QVERIFY(waitFor([&] { return printTip(tWindow) == QStringLiteral("Print"); }));
        QVERIFY(!tFile->isSlicing());
        const QString tStatus = tWindow.statusMessage();
        // The status line names the slicer's words and stays under 1024 characters.
        QVERIFY2(tStatus.contains(tWords), qPrintable(tStatus));
        QVERIFY2(tStatus.size() < 1024, qPrintable(tStatus));
        const QByteArray tLogged = readFile(tLog);
        // The log stays under 262144 bytes, holds the words and notes with " left out" that part
        // of the output was dropped.
        QVERIFY2(tLogged.size() < tMost, qPrintable(QString::number(tLogged.size())));
        QVERIFY(tLogged.contains(tWords.toLatin1()));
        QVERIFY(tLogged.contains(" left out"));
        QVERIFY(tDialogs.requests.isEmpty());
        QVERIFY(!tPrinter->isWaitingToPrint() && !tPrinter->isPrinting());
    }

    void stopWhileSlicingWithTheLinkDown()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        QTemporaryDir tDir;
        const QString tOldPath = Kv::Paths::Slic3rExe;
        // A slicer that takes its time.
        Kv::Paths::Slic3rExe = fakeSlicer(tDir, "exec sleep 30\n");
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        pick(printerBox(tWindow), 1);
        kvPrinter *tPrinter = tWindow.currentPrinter();
        QVERIFY(tPrinter);
        QVERIFY(waitFor([&] { return tPrinter->isConnected(); }));
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        Kv::Paths::Slic3rExe = tOldPath;
        click(tWindow, "pbPrint");
        QVERIFY(tWindow.printerFile()->isSlicing());
        // The link is closed from this side; the printer stays chosen (a port that fails
        // loses it, and the slice with it).
        tPrinter->disconnectFromPrinter();
        QVERIFY(!tPrinter->isConnected());
        QCOMPARE(tWindow.currentPrinter(), tPrinter);
        QCOMPARE(printTip(tWindow), QStringLiteral("Stop"));

        // Stop needs no printer: it ends the slice.
        click(tWindow, "pbPrint");
        QVERIFY(tDialogs.requests.isEmpty());
        QCOMPARE(printTip(tWindow), QStringLiteral("Print"));
        QCOMPARE(tWindow.statusMessage(), QStringLiteral("Slicing stopped."));
        QVERIFY(!tWindow.printerFile()->isSlicing());
        QVERIFY(printerBox(tWindow)->isEnabled());
    }

    void missingProfileIsNamed_data()
    {
        // Path below the slicer's profile folder, as kind/file name.
        QTest::addColumn<QString>("profile"); // below the slicer's folder
        // Whether the part is loaded again after the profile is deleted.
        QTest::addColumn<bool>("loadedAgain"); // after it went
        QTest::newRow("the printer's profile gone after the part was loaded")
            << "printer/Halvarn 8x8.ini" << false;
        QTest::newRow("the printer's profile gone, then the part loaded again")
            << "printer/Halvarn 8x8.ini" << true;
        QTest::newRow("the filament profile gone after the part was loaded")
            << "filament/Halvarn 1.75mm.ini" << false;
    }
    // A profile gone from the slicer's folder, as Slic3r's "delete preset" does: Print says
    // which file is missing, and the window is ready for the next print.
    void missingProfileIsNamed()
    {
        QFETCH(QString, profile);
        QFETCH(bool, loadedAgain);
        // The profiles are installed again for the next test, whatever becomes of this one.
        struct Reinstall
        {
            // The destructor runs on every exit, a failed check included, and calls
            // Kv::Startup::prepare to install the profiles again.
            ~Reinstall() { Kv::Startup::prepare(); }
        } tReinstall;
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        QTemporaryDir tDir;
        const SlicerPath tSlicer(
            fakeSlicer(tDir, "echo 'Done. Process took 0.1 seconds'\nexit 0\n"));
        kvMainWindow tWindow;
        QVERIFY(showAndChoose(tWindow));
        const QString tPart = KvTest::dataPath(QStringLiteral("cube10.stl"));
        tWindow.loadModel(tPart);
        // The profile is deleted after the first load, and for one row the part is loaded again.
        QVERIFY(QFile::remove(Kv::Paths::Slic3rAppData + profile));
        if (loadedAgain)
            tWindow.loadModel(tPart);

        click(tWindow, "pbPrint");
        QVERIFY(waitFor([&] { return printTip(tWindow) == QStringLiteral("Print"); }));
        // The part before the "/" is the kind; a path "printer/A.ini" gives kind "printer" and
        // file "A.ini", and the folder is shown with native separators.
        const QString tKind = profile.section(QLatin1Char('/'), 0, 0);
        QCOMPARE(tWindow.statusMessage(),
            QStringLiteral("kvPrinterFile::onSlicerProcessError: Failed To Start. The %1 profile "
                           "\"%2\" is missing from %3.")
                .arg(tKind, profile.section(QLatin1Char('/'), 1),
                    QDir::toNativeSeparators(Kv::Paths::Slic3rAppData + tKind)));
        // After the failure nothing slices, and the printer is neither waiting nor printing.
        QVERIFY(!tWindow.printerFile()->isSlicing());
        QVERIFY(!tWindow.currentPrinter()->isWaitingToPrint());
        QVERIFY(!tWindow.currentPrinter()->isPrinting());
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // A slicer that ends well but writes what cannot be printed has failed: the status says
    // why, nothing is handed to the printer, and the part stays for another try.
    void slicersOutputThatCannotBePrinted()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        QTemporaryDir tDir;
        // The script takes the argument after "-o" as the output path and writes a line "G28"
        // followed by a NUL and other control bytes.
        const SlicerPath tSlicer(fakeSlicer(tDir,
            "out=''\nfor a in \"$@\"; do [ \"$prev\" = -o ] && out=\"$a\"; prev=\"$a\"; done\n"
            "printf 'G28\\000\\001\\002\\n' > \"$out\"\n"));
        kvMainWindow tWindow;
        QVERIFY(showAndChoose(tWindow));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        kvPrinterFile *tFile = tWindow.printerFile();
        click(tWindow, "pbPrint");
        // The slicer exits normally, but the window rejects the output, saying it holds NUL bytes.
        QVERIFY(waitFor([&] { return printTip(tWindow) == QStringLiteral("Print"); }));
        QCOMPARE(tWindow.statusMessage(),
            QStringLiteral("kvPrinterFile::onSlicerProcessFinished: Slic3r's G-code file ")
                + Kv::Platform::appDataLocation()
                + QStringLiteral("/Kestrova.gcode cannot be printed: it is not G-code text (it "
                                 "holds NUL bytes)."));
        // Nothing is left on disk that another print could take for this part's G-code.
        QVERIFY(
            !QFile::exists(Kv::Platform::appDataLocation() + QStringLiteral("/Kestrova.gcode")));
        // The printer stays idle, the file is not marked sliced and the window keeps it for
        // another try.
        QCOMPARE(tPrinter->printState(), kvPrinter::PrintState::Idle);
        QVERIFY(!tFile->isSliced());
        QCOMPARE(tWindow.printerFile(), tFile);
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // Output no progress word explains ends the slice with its box; once the box is closed
    // the status line says that the slice failed, and with what, not a step of it.
    void unexpectedOutputSaysTheSliceFailed()
    {
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        QTemporaryDir tDir;
        const QString tGate = tDir.filePath(QStringLiteral("gate"));
        // The script prints a progress line, waits for the gate file, then prints two warnings and
        // keeps running.
        const SlicerPath tSlicer(fakeSlicer(tDir,
            "echo '=> Processing triangulated mesh'\n"
            "while [ ! -e '"
                + QFile::encodeName(tGate)
                + "' ]; do sleep 0.02; done\n"
                  "echo 'Warning: odd mesh'\necho 'Warning: the part has a hole'\nexec sleep "
                  "30\n"));
        kvMainWindow tWindow;
        QVERIFY(showAndChoose(tWindow));
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        kvPrinterFile *tFile = tWindow.printerFile();
        click(tWindow, "pbPrint");
        // The progress line reaches the status line before the gate opens.
        QVERIFY(waitFor(
            [&] { return tWindow.statusMessage().endsWith(QStringLiteral("triangulated mesh")); }));
        writeFile(tGate, QByteArray());
        // The unexpected output opens one "Slic3r Error" box and ends the slice without waiting
        // for the process to exit.
        QVERIFY(waitFor([&] {
            return !tDialogs.requests.isEmpty() && printTip(tWindow) == QStringLiteral("Print")
                && !tFile->isSlicing();
        }));
        QCOMPARE(tDialogs.requests.size(), 1);
        QCOMPARE(tDialogs.requests.first().title, QStringLiteral("Slic3r Error"));
        // The status line names the first unexpected line only, not the progress step.
        QCOMPARE(tWindow.statusMessage(),
            QStringLiteral("kvPrinterFile::onSlic3rProcessRead: Slic3r failed with unexpected "
                           "output: Warning: odd mesh"));
        QVERIFY(!tWindow.currentPrinter()->isWaitingToPrint());
    }

    void stopWhileTheSlicerPrintsFast_data()
    {
        // Whether the part is loaded before the printer is chosen.
        QTest::addColumn<bool>("loadedFirst"); // the part, before the printer was chosen
        // Whether the output goes past the log's share.
        QTest::addColumn<bool>("pastTheShare"); // the log's share of the output was used up
        QTest::newRow("loaded before the printer was chosen, within the log's share")
            << true << false;
        QTest::newRow("loaded before the printer was chosen, past the log's share") << true << true;
        QTest::newRow("loaded after the printer was chosen, within the log's share")
            << false << false;
        QTest::newRow("loaded after the printer was chosen, past the log's share") << false << true;
    }
    // Stop while a slicer prints fast: what it printed after the stop is read to no end,
    // the status line keeps "Slicing stopped." and the log names none of it.
    void stopWhileTheSlicerPrintsFast()
    {
        QFETCH(bool, loadedFirst);
        QFETCH(bool, pastTheShare);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        QTemporaryDir tDir;
        const QString tGate = tDir.filePath(QStringLiteral("gate"));
        const QString tPrinted = tDir.filePath(QStringLiteral("printed"));
        const QByteArray tLine = "=> Processing triangulated mesh";
        // Within the share it prints its first line, then on the gate much more in one go,
        // which waits in the pipe; past the share it prints without end.
        const SlicerPath tSlicer(fakeSlicer(tDir,
            pastTheShare ? "exec yes '" + tLine + "'\n"
                         : "echo '" + tLine + "'\nwhile [ ! -e '" + QFile::encodeName(tGate)
                    + "' ]; do sleep 0.02; done\nyes '" + tLine + "' | head -n 1800\n: > '"
                    + QFile::encodeName(tPrinted) + "'\nexec sleep 30\n"));
        // Whether the status line followed the last chunk of output read.
        bool tStatusSaid = false;
        // Set when a progress signal arrives with no status update since the previous progress
        // signal.
        bool tLastWithheld = false;
        kvMainWindow tWindow;
        showControls(tWindow);
        child<QAction>(tWindow, "optionsMenuLogCreate")->trigger();
        QVERIFY(tWindow.logger()->isCreated());
        const QString tLog
            = Kv::Platform::appDataLocation() + QLatin1Char('/') + tWindow.logger()->fileName();
        const QString tPart = KvTest::dataPath(QStringLiteral("cube10.stl"));
        if (loadedFirst)
            tWindow.loadModel(tPart);
        QVERIFY(showAndChoose(tWindow));
        if (!loadedFirst)
            tWindow.loadModel(tPart);
        kvPrinterFile *tFile = tWindow.printerFile();
        // A part loaded first is handed to the printer when it is chosen; one loaded after is not.
        QCOMPARE(tWindow.currentPrinter()->currentPrinterFile() == tFile, loadedFirst);
        // Each status update sets tStatusSaid, and each progress signal consumes it into
        // tLastWithheld.
        connect(tFile, &kvPrinterFile::StatusUpdate, this, [&] { tStatusSaid = true; });
        connect(tFile, &kvPrinterFile::Slic3rProcessingProgress, this, [&] {
            tLastWithheld = !tStatusSaid;
            tStatusSaid = false;
        });
        click(tWindow, "pbPrint");
        QVERIFY(
            waitFor([&] { return tWindow.statusMessage().endsWith(QString::fromLatin1(tLine)); }));
        if (pastTheShare) {
            // Past the share the status line follows once a second: the last chunk read has
            // not been shown yet.
            QVERIFY(waitFor([&] { return tLastWithheld; }));
        } else {
            // Within the share, opening the gate lets the 1800 lines out at once.
            writeFile(tGate, QByteArray());
            // Without a turn of the event loop: what it printed waits to be read.
            QElapsedTimer tTimer;
            tTimer.start();
            // A sleep loop with no event processing, up to 20000, until the marker exists: the
            // lines are written but not yet read.
            while (!QFileInfo::exists(tPrinted) && tTimer.elapsed() < 20000)
                QThread::msleep(5);
            QVERIFY(QFileInfo::exists(tPrinted));
        }
        QVERIFY(tFile->isSlicing());

        // The log size just before Stop, so only what is logged after it is checked.
        const qint64 tLogged = QFileInfo(tLog).size();
        click(tWindow, "pbPrint");
        QCOMPARE(tWindow.statusMessage(), QStringLiteral("Slicing stopped."));
        QVERIFY(!tFile->isSlicing());
        // Draining turns the event loop, which reads what the slicer printed after the stop; the
        // status must still say "Slicing stopped.".
        QVERIFY(drain(tWindow.currentPrinter(), tBench.firmwares[0].get()));
        QCOMPARE(tWindow.statusMessage(), QStringLiteral("Slicing stopped."));
        QCOMPARE(printTip(tWindow), QStringLiteral("Print"));
        QFile tLogFile(tLog);
        QVERIFY(tLogFile.open(QIODevice::ReadOnly));
        QVERIFY(tLogFile.seek(tLogged));
        const QString tAfter = QString::fromUtf8(tLogFile.readAll());
        // Nothing from the read handler was logged after the stop; up to 2000 characters of the
        // log are printed if so.
        QVERIFY2(
            !tAfter.contains(QStringLiteral("onSlic3rProcessRead")), qPrintable(tAfter.left(2000)));
        QVERIFY(tDialogs.requests.isEmpty());
    }
};

// The main is built with runHelper as its helper entry, which the "hold-lock" start in
// slicerFailureIsShown reaches.
KV_TEST_MAIN_WITH_HELPER(tst_mainwindow_discovery, runHelper)
#include "tst_mainwindow_discovery.moc"
