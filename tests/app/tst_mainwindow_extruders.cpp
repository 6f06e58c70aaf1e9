// The extruders and heaters of the chosen printer through the main window, on simulated
// two-extruder printers: the extruder box, the heat button, the filament box and the
// connect button, with real clicks; what reaches each firmware, and on which tool and at
// which target each extrusion ran.
#include "kvDialogRecorder.h"
#include "kvMainWindowFixtures.h"
#include "kvPrinterConfig.h"
#include "kvStartup.h"

#include <QAbstractButton>
#include <QAction>
#include <QIcon>

using namespace KvTest;

namespace {

QImage iconImage(const QIcon &pIcon)
{
    return pIcon.pixmap(QSize(32, 32)).toImage();
}

QComboBox *extruderBox(kvMainWindow &pWindow)
{
    return child<QComboBox>(pWindow, "activeExtruderCombobox");
}

// Simulated printers of two extruders whose heaters reach a target as it is set.
struct kvTwoExtruderBench
{
    explicit kvTwoExtruderBench(int pPrinters = 1)
        : bench(QVector<QString>(pPrinters, QStringLiteral("Halvarn_8x8")).toList())
    {
        for (auto &tFirmware : bench.firmwares)
            tFirmware->setExtruderCount(2);
    }
    kvFakeFirmware *firmware(int pIndex = 0) { return bench.firmwares[pIndex].get(); }

    kvPortBench bench;
};

// The lines sent from pFrom, without the temperature checks.
QStringList sentFrom(kvFakeFirmware *pFirmware, int pFrom)
{
    QStringList tLines = pFirmware->linesFrom(pFrom);
    tLines.removeAll(QStringLiteral("M105"));
    tLines.removeAll(QStringLiteral("M400"));
    return tLines;
}

// Checks the heaters once and waits until the report is read.
bool freshReport(kvPrinter *pPrinter)
{
    QSignalSpy tRead(pPrinter, &kvPrinter::BedTempChange);
    QMetaObject::invokeMethod(pPrinter, "onCheckHeatTimerTick", Q_ARG(bool, true));
    return tRead.wait(20000);
}

const QByteArray OneToolFile = "G21\nG90\nM82\nM104 S210\nM109 S210\nG92 E0\n"
                               "G1 X1 Y1 E1\nG1 X2 Y1 E2\nG1 X3 Y1 E3\n";
const QStringList OneToolLines {
    "G21", "G90", "M82", "G92 E0", "G1 X1 Y1 E1", "G1 X2 Y1 E2", "G1 X3 Y1 E3"};
// A file sliced for two tools, each with its own heater lines.
const QByteArray TwoToolFile = "G21\nG90\nM82\nM104 S210 T0\nM104 S210 T1\nM109 S210 T0\n"
                               "T0\nG92 E0\nG1 X1 Y1 E1\nM109 S210 T1\nT1\nG92 E0\nG1 X2 Y1 E1\n"
                               "T0\nG92 E0\nG1 X3 Y1 E1\n";
const QStringList TwoToolLines {"G21", "G90", "M82", "T0", "G92 E0", "G1 X1 Y1 E1", "T1", "G92 E0",
    "G1 X2 Y1 E1", "T0", "G92 E0", "G1 X3 Y1 E1"};

} // namespace

// The GL driver is built without frame pointers: a full unwind lets the leak check see
// its lifetime allocations as the driver's, which the suppressions cover.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

class tst_mainwindow_extruders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(Kv::Startup::prepare()); }
    void init() { QVERIFY(useSourcePrinterTypes()); }

    void printRunsOnAHeatedTool_data()
    {
        QTest::addColumn<int>("choice"); // the extruder box's entry
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("secondUsedBefore"); // the printer window extruded with it
        QTest::addColumn<QStringList>("wire"); // from "M114" to the file's closing lines
        QTest::addColumn<QList<int>>("tools"); // the tool each extrusion ran on

        QTest::newRow("Extruder 2, a one-tool file")
            << 2 << OneToolFile << false << QStringList {"M114", "T1"} + OneToolLines
            << QList<int> {1, 1, 1};
        QTest::newRow("Extruder 1, a two-tool file")
            << 1 << TwoToolFile << false
            << QStringList {"M114", "T0", "G21", "G90", "M82", "T0", "G92 E0", "G1 X1 Y1 E1",
                   "M109 S215 T1", "T1", "G92 E0", "G1 X2 Y1 E1", "T0", "G92 E0", "G1 X3 Y1 E1"}
            << QList<int> {0, 1, 0};
        QTest::newRow("Extruder 1 after extruding with the second")
            << 1 << OneToolFile << true << QStringList {"M114", "T0"} + OneToolLines
            << QList<int> {0, 0, 0};
        // Both heated first: every line of the file once, in order.
        QTest::newRow("Both, a two-tool file")
            << 0 << TwoToolFile << false << QStringList {"M114"} + TwoToolLines
            << QList<int> {0, 1, 0};
    }
    // Every extrusion of a print runs on a tool heated to the print's target: the extruder
    // chosen in the box is selected before the first move, and a tool the file selects is
    // heated and waited for before it moves.
    void printRunsOnAHeatedTool()
    {
        QFETCH(int, choice);
        QFETCH(QByteArray, file);
        QFETCH(bool, secondUsedBefore);
        QFETCH(QStringList, wire);
        QFETCH(QList<int>, tools);
        KvTest::DialogRecorder tDialogs;
        kvTwoExtruderBench tBench;
        kvFakeFirmware *tFirmware = tBench.firmware();
        kvMainWindow tWindow;
        QVERIFY(showAndChoose(tWindow));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        QVERIFY(pickFromList(extruderBox(tWindow), choice));
        if (secondUsedBefore) {
            click(tWindow, "printerConfigButton");
            kvPrinterConfig *tControls = tPrinter->printerConfig();
            QVERIFY(tControls && tControls->isVisible());
            for (const char *tButton : {"extruderExtruder2Button", "extruderExtrudeButton"})
                QTest::mouseClick(tControls->findChild<QAbstractButton *>(tButton), Qt::LeftButton);
            QVERIFY(drain(tPrinter, tFirmware));
            QCOMPARE(tFirmware->activeExtruder(), 1);
            tControls->close();
        }
        QTemporaryDir tDir;
        tWindow.loadModel(KvTest::writeFile(tDir, QStringLiteral("part.gcode"), file));
        const int tFrom = tFirmware->lineCount();
        const int tMoves = tFirmware->extrusions().size();
        click(tWindow, "pbPrint");
        QVERIFY(waitForPrinting(tPrinter));
        QVERIFY(tFirmware->waitForLine(QStringLiteral("M140 S0"), 20000, tFrom));

        QStringList tSent = sentFrom(tFirmware, tFrom);
        tSent = tSent.mid(tSent.indexOf(QStringLiteral("M114")));
        QCOMPARE(tSent.mid(0, tSent.indexOf(QStringLiteral("G28 X159 Y150"))), wire);
        QList<int> tOn;
        for (const kvFakeFirmware::Extrusion &tMove : tFirmware->extrusions().mid(tMoves)) {
            tOn << tMove.tool;
            QCOMPARE(tMove.target, 215.0);
            QCOMPARE(tMove.temperature, 215.0);
        }
        QCOMPARE(tOn, tools);
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // The extruder box shows the extruder the printer acts on, after another printer was
    // chosen and this one again.
    void extruderBoxFollowsThePrinter()
    {
        KvTest::DialogRecorder tDialogs;
        kvTwoExtruderBench tBench(2);
        kvMainWindow tWindow;
        QVERIFY(showAndChoose(tWindow, 1));
        kvPrinter *tFirst = tWindow.currentPrinter();
        QVERIFY(pickFromList(extruderBox(tWindow), 2));
        QCOMPARE(tFirst->activeExtruder(), Kv::Defines::ActiveExtruderSecond);

        QVERIFY(pickFromList(printerBox(tWindow), 2));
        QVERIFY(waitFor([&] {
            return tWindow.currentPrinter() != tFirst && tWindow.currentPrinter()->isConnected();
        }));
        QCOMPARE(extruderBox(tWindow)->currentText(), QStringLiteral("Both"));
        QCOMPARE(tWindow.currentPrinter()->activeExtruder(), Kv::Defines::ActiveExtruderAll);

        // Chosen again, it is identified again.
        QSignalSpy tIdentified(tFirst, &kvPrinter::IsConnectedChanged);
        QVERIFY(pickFromList(printerBox(tWindow), 1));
        QCOMPARE(tWindow.currentPrinter(), tFirst);
        QVERIFY(waitFor([&] { return !tIdentified.isEmpty() && tFirst->isConnected(); }));
        QCOMPARE(extruderBox(tWindow)->currentText(), QStringLiteral("Extruder 2"));
        QCOMPARE(tFirst->activeExtruder(), Kv::Defines::ActiveExtruderSecond);

        // The heat button heats the extruder the box shows; Extrude goes to it.
        const int tIndex = tBench.bench.indexOfPath(tFirst->serialPortPath());
        kvFakeFirmware *tFirmware = tBench.firmware(tIndex);
        QVERIFY(drain(tFirst, tFirmware));
        const int tFrom = tFirmware->lineCount();
        click(tWindow, "heatPrinterButton");
        tWindow.findChild<QAction *>(QStringLiteral("extrude10mm"))->trigger();
        QVERIFY(drain(tFirst, tFirmware));
        const QStringList tSent = sentFrom(tFirmware, tFrom);
        QCOMPARE(tSent.mid(0, 3), (QStringList {"M104 S215 T1", "M140 S105", "T1"}));
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void filamentChangeHeatsWhatHeats_data()
    {
        QTest::addColumn<int>("choice"); // the extruder box's entry
        QTest::addColumn<bool>("heating"); // the heat button was clicked
        QTest::addColumn<QStringList>("wire");
        QTest::newRow("Extruder 1 chosen and heating")
            << 1 << true << QStringList {"M140 S50", "M104 S190 T0"};
        QTest::newRow("Both chosen and heating")
            << 0 << true << QStringList {"M140 S50", "M104 S190 T0", "M104 S190 T1"};
        QTest::newRow("Extruder 1 chosen, nothing heats") << 1 << false << QStringList {};
        QTest::newRow("Both chosen, nothing heats") << 0 << false << QStringList {};
    }
    // PLA chosen in the filament box: the extruders chosen get its targets, and only the
    // heaters that heat are told them.
    void filamentChangeHeatsWhatHeats()
    {
        QFETCH(int, choice);
        QFETCH(bool, heating);
        QFETCH(QStringList, wire);
        KvTest::DialogRecorder tDialogs;
        kvTwoExtruderBench tBench;
        kvFakeFirmware *tFirmware = tBench.firmware();
        kvMainWindow tWindow;
        QVERIFY(showAndChoose(tWindow));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        QVERIFY(pickFromList(extruderBox(tWindow), choice));
        if (heating) {
            click(tWindow, "heatPrinterButton");
            QVERIFY(tFirmware->waitForLine(QStringLiteral("M140 S105"), 20000));
        }
        QVERIFY(drain(tPrinter, tFirmware));
        const int tFrom = tFirmware->lineCount();
        auto *tFilament = child<QComboBox>(tWindow, "filamentBox");
        QVERIFY(pickFromList(tFilament, tFilament->findText(QStringLiteral("PLA"))));
        QVERIFY(drain(tPrinter, tFirmware));
        QCOMPARE(sentFrom(tFirmware, tFrom), wire);
        QCOMPARE(tPrinter->extruderDesiredTemp(0), 190.0f);
        QCOMPARE(tPrinter->extruderDesiredTemp(1), choice == 0 ? 190.0f : 215.0f);
        QCOMPARE(tFirmware->target(1), heating && choice == 0 ? 190.0 : 0.0);
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void disconnectEndsTheHeatingState_data()
    {
        QTest::addColumn<bool>("reached"); // the heaters reached their targets
        QTest::newRow("heating") << false;
        QTest::newRow("heated") << true;
    }
    // Disconnecting turns the heaters off, and with that lines the window and the printer show
    // nothing heating or heated and no target.
    void disconnectEndsTheHeatingState()
    {
        QFETCH(bool, reached);
        KvTest::DialogRecorder tDialogs;
        kvTwoExtruderBench tBench;
        kvFakeFirmware *tFirmware = tBench.firmware();
        if (!reached)
            tFirmware->setHeatingRate(0.01);
        kvMainWindow tWindow;
        QVERIFY(showAndChoose(tWindow));
        kvPrinter *tPrinter = tWindow.currentPrinter();
        auto *tButton = child<QAbstractButton>(tWindow, "heatPrinterButton");
        const QImage tCold = iconImage(QIcon(QStringLiteral(":/icons/heat-printer.png")));
        const QImage tWarm = iconImage(QIcon(QStringLiteral(":/icons/cool-printer.png")));
        click(tWindow, "heatPrinterButton");
        QVERIFY(drain(tPrinter, tFirmware));
        QVERIFY(freshReport(tPrinter));
        QCOMPARE(tPrinter->bedSetTemp(), 105.0f);
        QCOMPARE(tPrinter->isHeated(), reached);
        QCOMPARE(iconImage(tButton->icon()), tWarm);

        const int tFrom = tFirmware->lineCount();
        click(tWindow, "connectToPrinterButton");
        QVERIFY(!tPrinter->isConnected());
        QVERIFY(tFirmware->waitFor([&] { return !tFirmware->isHostAttached(); }, 20000));
        QCOMPARE(sentFrom(tFirmware, tFrom), (QStringList {"M104 S0 T0", "M104 S0 T1", "M140 S0"}));
        QCOMPARE(iconImage(tButton->icon()), tCold);
        QVERIFY(!tPrinter->isHeating());
        QVERIFY(!tPrinter->isHeated());
        QCOMPARE(tPrinter->bedSetTemp(), 0.0f);
        QCOMPARE(tPrinter->extruderSetTemp(0), 0.0f);
        QCOMPARE(tPrinter->extruderSetTemp(1), 0.0f);
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // Targets another program left on the printer are shown as the firmware reports them, and
    // the print's own once the heat button has sent them.
    void readOutsShowTheFirmwaresTargets()
    {
        KvTest::DialogRecorder tDialogs;
        kvTwoExtruderBench tBench;
        kvFakeFirmware *tFirmware = tBench.firmware();
        for (const auto &tHeater : {std::pair<int, double> {0, 240.0}, {-1, 110.0}}) {
            tFirmware->setTarget(tHeater.first, tHeater.second);
            tFirmware->setTemperature(tHeater.first, tHeater.second);
        }
        kvMainWindow tWindow;
        QVERIFY(showAndChoose(tWindow));
        auto *tExtruder = child<QLabel>(tWindow, "extruder0DesiredTempLabel");
        auto *tBed = child<QLabel>(tWindow, "lBedTemp_2");
        QVERIFY(waitFor([&] { return tExtruder->text() == QStringLiteral("240 \u00B0C"); }));
        QCOMPARE(tBed->text(), QStringLiteral("110 \u00B0C"));

        kvPrinter *tPrinter = tWindow.currentPrinter();
        click(tWindow, "heatPrinterButton");
        QVERIFY(drain(tPrinter, tFirmware));
        QVERIFY(freshReport(tPrinter));
        QCOMPARE(tExtruder->text(), QStringLiteral("215 \u00B0C"));
        QCOMPARE(tBed->text(), QStringLiteral("105 \u00B0C"));
        QVERIFY(tDialogs.requests.isEmpty());
    }
};

KV_TEST_MAIN(tst_mainwindow_extruders)
#include "tst_mainwindow_extruders.moc"
