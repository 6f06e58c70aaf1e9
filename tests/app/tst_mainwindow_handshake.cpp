// The main window and a printer that is busy when its port opens: it is waited for while it
// says that it works, and identified once its command ends.
#include "kvDialogRecorder.h"
#include "kvLogger.h"
#include "kvMainWindowFixtures.h"
#include "kvPlatform.h"
#include "kvPrinterConfig.h"
#include "kvStartup.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QSerialPort>

using namespace KvTest;

// The GL driver is built without frame pointers: a full unwind lets the leak check see
// its lifetime allocations as the driver's, which the suppressions cover.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

class tst_mainwindow_handshake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(Kv::Startup::prepare()); }
    void init() { QVERIFY(useSourcePrinterTypes()); }

    void busyPrinterIsIdentified_data()
    {
        // How the board came to be homing when the window opened its port: the user chose it,
        // typed "G28" and disconnected it with the connect button; or another program left it
        // homing before the window started.
        QTest::addColumn<bool>("chosen");
        QTest::newRow("chosen, connected again during a homing") << true;
        QTest::newRow("found while it homes") << false;
    }

    void busyPrinterIsIdentified()
    {
        QFETCH(bool, chosen);
        KvTest::DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvFakeFirmware &tFirmware = *tBench.firmwares[0];
        tFirmware.setHomingMs(-1);
        tFirmware.setKeepAliveMs(50);
        if (!chosen) {
            QSerialPort tOther(tFirmware.portPath());
            QVERIFY(tOther.open(QIODevice::ReadWrite));
            tOther.write("G28\n");
            QVERIFY(tFirmware.waitForLine(QStringLiteral("G28")));
        }
        QVERIFY(tFirmware.waitFor([&] { return !tFirmware.isHostAttached(); }));
        int tFrom = tFirmware.lineCount();

        kvMainWindow tWindow;
        showControls(tWindow);
        // The print log, as Log > Create makes it: every reply is logged as it is read.
        tWindow.findChild<QAction *>(QStringLiteral("optionsMenuLogCreate"))->trigger();
        const QString tLog
            = Kv::Platform::appDataLocation() + QLatin1Char('/') + tWindow.logger()->fileName();
        QPointer<kvPrinter> tPrinter;
        if (chosen) {
            QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
            pick(printerBox(tWindow), 1);
            tPrinter = tWindow.currentPrinter();
            QVERIFY(tPrinter);
            QVERIFY(waitFor([&] { return tPrinter->isConnected(); }));
            click(tWindow, "printerConfigButton");
            auto *tLine
                = tPrinter->printerConfig()->findChild<QLineEdit *>(QStringLiteral("gcodeText"));
            QTest::keyClicks(tLine, QStringLiteral("G28"));
            QTest::keyClick(tLine, Qt::Key_Return);
            tPrinter->printerConfig()->close();
            QVERIFY(tFirmware.waitForLine(QStringLiteral("G28")));
            click(tWindow, "connectToPrinterButton");
            QVERIFY(!tPrinter->isConnected());
            QVERIFY(tFirmware.waitFor([&] { return !tFirmware.isHostAttached(); }));
            tFrom = tFirmware.lineCount();
            click(tWindow, "connectToPrinterButton");
        } else {
            QVERIFY(waitFor([&] { return !tWindow.printers().isEmpty(); }));
            tPrinter = tWindow.printers().first();
        }
        qint64 tNow = kvPrinter::monotonicNow();
        tPrinter->setClock([&] { return tNow; });

        // 30 s on the printer's clock, a busy line every 2 s; the time-out looks every 10 s.
        for (int tSeconds = 2; tSeconds <= 30; tSeconds += 2) {
            const int tBusy = KvTest::readFile(tLog).count("echo:busy: processing");
            QVERIFY(waitFor(
                [&] { return KvTest::readFile(tLog).count("echo:busy: processing") > tBusy; }));
            tNow += 2000;
            if (tSeconds % 10 == 0)
                QMetaObject::invokeMethod(tPrinter, "onConnectTimeOutTimerTick");
        }
        QVERIFY(tPrinter);
        QVERIFY(tWindow.printers().contains(tPrinter));
        QVERIFY2(!tWindow.statusMessage().contains(QStringLiteral("did not answer"))
                && !tWindow.statusMessage().startsWith(QStringLiteral("Nothing identified")),
            qPrintable(tWindow.statusMessage()));

        // Homed, it answers: it is listed, and the chosen one stays chosen and connected.
        tFirmware.endHoming();
        QVERIFY(waitFor([&] { return printerBox(tWindow)->count() == 2; }));
        if (chosen) {
            QVERIFY(waitFor([&] { return tPrinter && tPrinter->isConnected(); }));
            QCOMPARE(tWindow.currentPrinter(), tPrinter.data());
            QCOMPARE(tWindow.statusMessage(), QStringLiteral("Connected To Printer!"));
        }
        // Asked once more while it homed.
        QCOMPARE(tFirmware.linesFrom(tFrom).count(QStringLiteral("M115")), 2);
        QVERIFY(tDialogs.requests.isEmpty());
    }
};

KV_TEST_MAIN(tst_mainwindow_handshake)
#include "tst_mainwindow_handshake.moc"
