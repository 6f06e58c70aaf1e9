/*
 * Drives a kvPrinter against the simulated firmware in kvPrinterTestRig and checks which lines
 * reach the wire when a print starts, streams, ends or is stopped, and when the firmware sends
 * button codes. Each test body builds its own rig and brings the printer into a state, mostly
 * through connect() and a started print. It then compares the lines the firmware received from a
 * recorded index onward. Many tests leave "G1 X" moves unanswered, so the stream halts at a known
 * line, and then send a sentinel "M400" that marks where the printer's own output ends.
 */
#include "kvPrinterTestRig.h"
#include "kvTestSupport.h"

#include <QSignalSpy>

namespace {

// What a stop sends after any "M101": steppers off, relative mode, a Z lift of 20 at F4800,
// absolute mode again, then homing X and then Y. Halvarn_Tovra prefixes "M101" and Halvarn_8x8
// does not, as killPrint_data shows.
const QStringList StopSequence {"M84", "G91", "G1 Z20 F4800", "G90", "G28 X0", "G28 Y0"};

// Builds distinct moves so each one can be found by its text. For example, numberedMoves(3) gives
// {"G1 X1", "G1 X2", "G1 X3"}, and a count of 0 or less gives an empty list.
QStringList numberedMoves(int pCount)
{
    QStringList tLines;
    for (int i = 1; i <= pCount; ++i) {
        tLines << QStringLiteral("G1 X%1").arg(i);
    }
    return tLines;
}

} // namespace

// Starting, streaming, finishing and stopping a print, and the printer's own buttons.
class tst_printerprint : public QObject
{
    Q_OBJECT

private slots:
    void normalPrintEnd();
    void linesThatCleanToNothingAreSkipped();
    void emptyQueueIsRefused();
    void noFileIsRefused();
    void progress();
    void printTwiceWhileWaiting();
    void killPrint_data();
    void killPrint();
    void buttonCodes_data();
    void buttonCodes();
    void resumeBeforeIdentificationSendsNothing();
    void silenceAfterALine_data();
    void silenceAfterALine();
    void everyExtrusionOnAHeatedTool_data();
    void everyExtrusionOnAHeatedTool();
};

void tst_printerprint::normalPrintEnd()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra")));
    QSignalSpy tBegin(tRig.printer, &kvPrinter::PrintProcessBegin);
    QSignalSpy tPrinting(tRig.printer, &kvPrinter::IsPrintingChanged);
    // As the main window does: the end of a print stops it, with the printing flag still set.
    bool tPrintingAtFinish = false;
    QObject::connect(tRig.printer, &kvPrinter::PrintProcessFinished, tRig.printer, [&] {
        tPrintingAtFinish = tRig.printer->isPrinting();
        tRig.printer->killPrint();
    });

    // The trailing "; start" comment is stripped before sending, so "G1 X10 Y10 F3000" is expected
    // on the wire.
    const QStringList tLines {"G28", "G1 X10 Y10 F3000 ; start", "G1 X20 E1.5"};
    QVERIFY(tRig.startPrint(tLines));
    QVERIFY(tRig.waitForPrintEnd(5000));

    const QStringList tSent = tRig.sentFrom(0);
    // The rig's sentFrom(0) also holds the lines of the connection. "M114" opens the print stream,
    // and tAt > 0 shows that something was sent before it.
    const int tAt = tSent.indexOf(QStringLiteral("M114"));
    QVERIFY(tAt > 0);
    // The killPrint in the finished handler sends its stop (M101 plus StopSequence) after the last
    // file line and before the two heater-off lines that close the print.
    const QStringList tExpected
        = QStringList {"M114", "G28", "G1 X10 Y10 F3000", "G1 X20 E1.5", "M101"} + StopSequence
        + QStringList {"M104 S0 T0", "M140 S0"};
    QCOMPARE(tSent.mid(tAt), tExpected);
    QVERIFY(tPrintingAtFinish);
    QVERIFY(!tRig.printer->isPrinting());
    QCOMPARE(tBegin.count(), 1);
    QCOMPARE(tPrinting.last().at(1).toBool(), false);
    QCOMPARE(tRig.printer->printingProgress(), 100);
    // The rig's clock is never advanced in this test, so the elapsed time is reported as 0secs.
    QCOMPARE(tRig.printer->statusString(), QStringLiteral("Finished printing 3D model in 0secs"));
    // Stopped inside the end: the queue is whole again for the next print.
    QCOMPARE(tRig.printer->currentPrinterFile()->PrintQueueCount(), tLines.size());
}

void tst_printerprint::linesThatCleanToNothingAreSkipped()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    // A blank line and comment-only lines clean to empty and must not be sent. That includes a
    // comment as the last line, which would otherwise end the stream on an empty line.
    QVERIFY(tRig.startPrint({"G1 X1", "   ", " ; note", "G1 X2", " ; last"}));
    QVERIFY(tRig.waitForPrintEnd(5000));
    const QStringList tSent = tRig.sentFrom(0);
    const int tAt = tSent.indexOf(QStringLiteral("M114"));
    // No finished handler calls killPrint here, so the heater-off lines follow the last move
    // directly, with no stop sequence.
    QCOMPARE(tSent.mid(tAt), (QStringList {"M114", "G1 X1", "G1 X2", "M104 S0 T0", "M140 S0"}));
    // Checked on the raw bytes because sentFrom works on lines and could not show an empty line
    // written between two others.
    QVERIFY(!tRig.firmware.rawReceived().contains("\n\n"));
}

void tst_printerprint::emptyQueueIsRefused()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    // Recorded before print() so that anything the refusal writes falls inside sentFrom(tFrom).
    const int tFrom = tRig.firmware.lineCount();
    QSignalSpy tPrinting(tRig.printer, &kvPrinter::IsPrintingChanged);
    tRig.printer->setPrinterFile(tRig.makeFile({}));
    tRig.printer->print();
    QVERIFY(!tRig.printer->isPrinting());
    QVERIFY(!tRig.printer->isWaitingToPrint());
    QVERIFY(!tRig.printer->isHeating());
    // A refused print must not toggle the printing flag, even briefly.
    QCOMPARE(tPrinting.count(), 0);
    QCOMPARE(tRig.printer->statusString(), QStringLiteral("3D model file has nothing to print."));
    // Whatever the refusal sent would reach the firmware before the sentinel.
    tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M400"), 3000, tFrom));
    QCOMPARE(tRig.sentFrom(tFrom), QStringList {"M400"});
}

void tst_printerprint::noFileIsRefused()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.printer->setPrinterFile(tRig.makeFile({"G1 X1"}));
    // The owner deletes its file: the printer holds none from then on.
    tRig.makeFile({});
    tRig.printer->print();
    QCOMPARE(tRig.printer->statusString(), QStringLiteral("3D model file has not been loaded."));
    // After the refusal, printerFile() reports an empty name.
    QCOMPARE(tRig.printer->printerFile(), QString());
    QVERIFY(!tRig.printer->isWaitingToPrint());
}

void tst_printerprint::progress()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    // The firmware withholds "ok" for every line starting with "G1 X", so each move is released
    // only by a hand-sent "ok" below.
    tRig.firmware.setUnansweredPrefix(QStringLiteral("G1 X"));
    QSignalSpy tProgress(tRig.printer, &kvPrinter::PrinterPrintingProgressChanged);
    QSignalSpy tStatus(tRig.printer, &kvPrinter::PrintingStatusChanged);
    QVERIFY(tRig.startPrint(numberedMoves(200)));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X1")));
    // Answer by hand until three lines are left.
    while (tRig.printer->currentPrinterFile()->PrintQueueCount() > 3) {
        const int tLeft = tRig.printer->currentPrinterFile()->PrintQueueCount();
        tRig.firmware.sendLine(QStringLiteral("ok"));
        QVERIFY(tRig.firmware.waitFor(
            [&] { return tRig.printer->currentPrinterFile()->PrintQueueCount() < tLeft; }));
    }
    // With 3 of 200 lines left, 197 have been consumed, and the reported progress is 98. The
    // status shows the remaining lines against the total.
    QCOMPARE(tProgress.last().at(0).toInt(), 98);
    QCOMPARE(tStatus.last().at(1).toString(), QStringLiteral("[3/200]"));
    QCOMPARE(tStatus.last().at(2).toString(), QStringLiteral("00:00:00"));
    // 3723000 ms is 3723 s, that is 1 h, 2 min and 3 s, hence "01:02:03".
    tRig.advance(3723000);
    tRig.firmware.sendLine(QStringLiteral("ok"));
    // The next "ok" makes the printer emit the status again, now with the advanced time.
    QVERIFY(tStatus.wait());
    QCOMPARE(tStatus.last().at(2).toString(), QStringLiteral("01:02:03"));
    QCOMPARE(tRig.printer->elapsedTime(), QStringLiteral("01:02:03"));
}

void tst_printerprint::printTwiceWhileWaiting()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QSignalSpy tWaiting(tRig.printer, &kvPrinter::IsWaitingToPrintChanged);
    tRig.printer->setPrinterFile(tRig.makeFile({"G1 X1"}));
    // The same file handed over twice keeps one connection per signal.
    tRig.printer->setPrinterFile(tRig.printer->currentPrinterFile());
    tRig.printer->print();
    // A second print() while already waiting to print must not send a second heat-up or queue
    // another start.
    tRig.printer->print();
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M140 S105")));
    QVERIFY(tRig.settle());
    // The first three lines sent are skipped. After them comes a single heat-up pair, even though
    // print() was called twice.
    QCOMPARE(tRig.sentFrom(0).mid(3), (QStringList {"M104 S215 T0", "M140 S105"}));
    QCOMPARE(tWaiting.count(), 2);
    QVERIFY(tRig.printer->isWaitingToPrint());

    QSignalSpy tFinished(tRig.printer, &kvPrinter::PrintProcessFinished);
    // The heat-check slot is called by name with true, after which the waiting print goes on. It
    // must then finish exactly once.
    QMetaObject::invokeMethod(tRig.printer, "onCheckHeatTimerTick", Q_ARG(bool, true));
    QVERIFY(tRig.waitForPrintEnd(5000));
    QCOMPARE(tFinished.count(), 1);
}

void tst_printerprint::killPrint_data()
{
    QTest::addColumn<QString>("machineType");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("wire");
    QTest::addColumn<bool>("paused");

    // Stopping when nothing is printing or waiting sends nothing at all.
    QTest::newRow("idle") << "Halvarn_Tovra"
                          << "idle" << QStringList {} << false;
    QTest::newRow("waiting") << "Halvarn_Tovra"
                             << "waiting" << QStringList {} << false;
    QTest::newRow("printing") << "Halvarn_Tovra"
                              << "printing" << QStringList {"M101"} + StopSequence << false;
    QTest::newRow("printing, other type") << "Halvarn_8x8"
                                          << "printing" << StopSequence << false;
    // A stopped print is over, paused or not: a later resume must not stream it again.
    QTest::newRow("paused") << "Halvarn_Tovra"
                            << "paused" << QStringList {"M101"} + StopSequence << false;
}

// Each row brings the printer into a state, stops it, and compares the wire from the stop onward,
// including the sentinel.
void tst_printerprint::killPrint()
{
    QFETCH(QString, machineType);
    QFETCH(QString, state);
    QFETCH(QStringList, wire);
    QFETCH(bool, paused);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(machineType));
    // Holding moves unanswered keeps a print inside a move when it is stopped, so the stop has to
    // queue behind it.
    tRig.firmware.setUnansweredPrefix(QStringLiteral("G1 X"));
    const QStringList tLines = numberedMoves(10);
    QVERIFY(tRig.enterPrintState(state, tLines));
    if (state == QLatin1String("waiting")) {
        QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M140 S105")));
    } else if (state == QLatin1String("paused")) {
        // The move ends; the temperature check of the pause follows it.
        QVERIFY(tRig.waitForLineAnsweringMoves(
            QStringLiteral("M105"), tRig.firmware.indexOfLine(tLines.first())));
    }
    // Lets late lines arrive now, so none of them falls after tFrom and into the compared wire.
    QVERIFY(tRig.settle());
    const bool tWasHeating = tRig.printer->isHeating();
    const int tFrom = tRig.firmware.lineCount();

    tRig.printer->killPrint();
    // The sentinel is sent right after the stop: everything the stop wrote reaches the firmware
    // before it.
    tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
    // The stop sequence waits for the move in flight.
    QVERIFY(tRig.waitForLineAnsweringMoves(QStringLiteral("M400"), tFrom));
    QCOMPARE(tRig.sentFrom(tFrom), wire + QStringList {"M400"});
    QVERIFY(!tRig.printer->isPrinting());
    QVERIFY(!tRig.printer->isWaitingToPrint());
    QCOMPARE(tRig.printer->isPaused(), paused);
    // No heater is switched off by stopping.
    QCOMPARE(tRig.printer->isHeating(), tWasHeating);
    // When a file is still held, the stop has restored its queue to all 10 lines, ready for a new
    // print.
    if (tRig.printer->currentPrinterFile()) {
        QCOMPARE(tRig.printer->currentPrinterFile()->PrintQueueCount(), tLines.size());
    }
}

void tst_printerprint::buttonCodes_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("wire");
    QTest::addColumn<bool>("printing");
    QTest::addColumn<bool>("paused");

    const QStringList tStop = QStringList {"M101"} + StopSequence;
    // Home while idle lifts Z by 10, not by the 20 of the stop sequence, and then homes X and Y.
    QTest::newRow("home, idle") << "idle" << int(kvFakeFirmware::ButtonHome)
                                << QStringList {"G91", "G1 Z10 F4800", "G90", "G28 X0", "G28 Y0",
                                       "M400"}
                                << false << false;
    // The sentinel "M400" waits for the move in flight; a print goes on after it.
    QTest::newRow("home, printing") << "printing" << int(kvFakeFirmware::ButtonHome)
                                    << QStringList {"M400", "G1 X2"} << true << false;
    // Pause sends a temperature request and nothing more of the file.
    QTest::newRow("pause, printing") << "printing" << int(kvFakeFirmware::ButtonPause)
                                     << QStringList {"M105", "M400"} << false << true;
    // Resume from pause streams on from "G1 X2", because "G1 X1" was already sent before the
    // pause.
    QTest::newRow("resume, paused") << "paused" << int(kvFakeFirmware::ButtonResume)
                                    << QStringList {"G1 X2", "M400", "G1 X3"} << true << false;
    // Resume while idle with a file loaded starts the print from its first line.
    QTest::newRow("resume, idle") << "idle" << int(kvFakeFirmware::ButtonResume)
                                  << QStringList {"G1 X1", "M400", "G1 X2"} << true << false;
    QTest::newRow("cancel, printing") << "printing" << int(kvFakeFirmware::ButtonCancel)
                                      << tStop + QStringList {"M400"} << false << false;
    QTest::newRow("cancel, paused") << "paused" << int(kvFakeFirmware::ButtonCancel)
                                    << tStop + QStringList {"M400"} << false << false;
}

void tst_printerprint::buttonCodes()
{
    QFETCH(QString, state);
    QFETCH(int, code);
    QFETCH(QStringList, wire);
    QFETCH(bool, printing);
    QFETCH(bool, paused);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra")));
    tRig.firmware.setUnansweredPrefix(QStringLiteral("G1 X"));
    // Idle means a file is loaded but no print is started, so a resume code starts it from "G1
    // X1".
    if (state == QLatin1String("idle")) {
        tRig.printer->setPrinterFile(tRig.makeFile(numberedMoves(10)));
    } else {
        QVERIFY(tRig.startPrint(numberedMoves(10)));
        // The first move stays unanswered, so the print sits at a known point.
        QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X1")));
        if (state == QLatin1String("paused")) {
            QSignalSpy tPaused(tRig.printer, &kvPrinter::ButtonPressed);
            const int tPausedAt = tRig.firmware.lineCount();
            tRig.firmware.sendButtonCode(kvFakeFirmware::ButtonPause);
            QVERIFY(tPaused.wait(5000));
            // The pause is complete only once its "M105" has gone out after the held move is
            // answered.
            QVERIFY(tRig.waitForLineAnsweringMoves(QStringLiteral("M105"), tPausedAt));
        }
    }
    QVERIFY(tRig.settle());
    const int tFrom = tRig.firmware.lineCount();

    // The sentinel "M400" goes once the printer has acted on the code.
    QSignalSpy tPressed(tRig.printer, &kvPrinter::ButtonPressed);
    tRig.firmware.sendButtonCode(kvFakeFirmware::ButtonCode(code));
    QVERIFY(tPressed.wait(5000));
    tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
    QVERIFY(tRig.waitForLineAnsweringMoves(QStringLiteral("M400"), tFrom));
    // The line that follows the sentinel, where there is one, has arrived too.
    QVERIFY(
        tRig.firmware.waitFor([&] { return tRig.firmware.lineCount() - tFrom >= wire.size(); }));
    QCOMPARE(tRig.sentFrom(tFrom), wire);
    QCOMPARE(tRig.printer->isPrinting(), printing);
    QCOMPARE(tRig.printer->isPaused(), paused);
}

// A board that has not answered M115 yet is no printer of ours: its resume code must not
// start streaming the held queue into it.
void tst_printerprint::resumeBeforeIdentificationSendsNothing()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    // The silent firmware answers nothing, so "M115" is never answered and the board stays
    // unidentified.
    tRig.firmware.setSilent(true);
    tRig.printer->setPrinterFile(tRig.makeFile(numberedMoves(10)));
    tRig.printer->connectToPrinter();
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M115")));
    const int tFrom = tRig.firmware.lineCount();
    QSignalSpy tPressed(tRig.printer, &kvPrinter::ButtonPressed);
    tRig.firmware.sendButtonCode(kvFakeFirmware::ButtonResume);
    QVERIFY(tPressed.wait());
    // The press is still reported with the resume code in its second argument, but it must start
    // nothing.
    QCOMPARE(tPressed.at(0).at(1).toInt(), int(kvPrinter::ButtonResume));
    QCOMPARE(tRig.printer->printState(), kvPrinter::PrintState::Idle);
    QCOMPARE(tRig.printer->queuedLines(), 0);
    QVERIFY(!tRig.printer->isConnected());
    QVERIFY(!tRig.printer->isPrinting());
    QCOMPARE(tRig.sentFrom(tFrom), QStringList());
    // The held file keeps all 10 lines, none taken for streaming.
    QCOMPARE(tRig.printer->currentPrinterFile()->PrintQueueCount(), 10);
}

void tst_printerprint::silenceAfterALine_data()
{
    QTest::addColumn<QString>("silent"); // the line the firmware leaves unanswered
    QTest::addColumn<QString>("status"); // once the response watchdog fires
    QTest::newRow("homing") << QStringLiteral("G28 X0")
                            << QStringLiteral("Waiting for the printer to answer...");
    // Only bed probing gets its own status once the watchdog fires; the other silent line shows
    // the generic waiting text.
    QTest::newRow("bed probing") << QStringLiteral("G29") << QStringLiteral("Probing Bed...");
}

void tst_printerprint::silenceAfterALine()
{
    QFETCH(QString, silent);
    QFETCH(QString, status);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    // The reply is keyed by the command's first word, "G28" for "G28 X0" and "G29" for "G29", and
    // the empty reply leaves it unanswered.
    tRig.firmware.setReply(silent.section(QLatin1Char(' '), 0, 0), QByteArray());
    QVERIFY(tRig.startPrint({QStringLiteral("G1 X1"), silent, QStringLiteral("G1 X2")}));
    QVERIFY(tRig.firmware.waitForLine(silent));
    QVERIFY(tRig.settle(100));
    // The printer waits for an answer to the silent line before sending the next move.
    QVERIFY(!tRig.firmware.lines().contains(QStringLiteral("G1 X2")));
    // The watchdog slot is called by name; it must change only the status and must not end the
    // print.
    QMetaObject::invokeMethod(tRig.printer, "onWaitingResponseTimerTimeout");
    QVERIFY(tRig.printer->isPrinting());
    QCOMPARE(tRig.printer->statusString(), status);
}

// Registers the extruder enum as a metatype so it can serve as a QTest column and be read by
// QFETCH.
Q_DECLARE_METATYPE(Kv::Defines::kvActiveExtruder)

void tst_printerprint::everyExtrusionOnAHeatedTool_data()
{
    QTest::addColumn<int>("extruders");
    QTest::addColumn<Kv::Defines::kvActiveExtruder>("chosen");
    QTest::addColumn<bool>("secondUsedBefore"); // filament extruded with the second before
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QStringList>("wire"); // from "M114" to the heaters off
    QTest::addColumn<QList<int>>("tools"); // the tool each extrusion ran on
    QTest::addColumn<bool>("repetier"); // reports in Repetier's form, else Marlin's

    const auto tAll = Kv::Defines::ActiveExtruderAll;
    const auto tFirst = Kv::Defines::ActiveExtruderFirst;
    const auto tSecond = Kv::Defines::ActiveExtruderSecond;
    const QStringList tOneTool {"G92 E0", "G1 X1 E1", "G1 X2 E2"};
    const QStringList tTwoTools {"G92 E0", "T0", "G1 X1 E1", "T1", "G1 X2 E2", "T0", "G1 X3 E3"};
    // Two extruders get two tool heater-offs before the bed is switched off.
    const QStringList tOff {"M104 S0 T0", "M104 S0 T1", "M140 S0"};
    // The extruder chosen is selected before the first move.
    const QStringList tOnTheSecond = QStringList {"M114", "T1"} + tOneTool + tOff;
    QTest::newRow("the second chosen, a one-tool file")
        << 2 << tSecond << false << tOneTool << tOnTheSecond << QList<int> {1, 1} << false;
    QTest::newRow("the second chosen, a one-tool file, Repetier")
        << 2 << tSecond << false << tOneTool << tOnTheSecond << QList<int> {1, 1} << true;
    QTest::newRow("the first chosen after extruding with the second, a one-tool file")
        << 2 << tFirst << true << tOneTool << QStringList {"M114", "T0"} + tOneTool + tOff
        << QList<int> {0, 0} << false;
    // A tool the file changes to that was not heated for the print is heated, and waited for,
    // first: once.
    const QStringList tBothTools = QStringList {"M114", "T0", "G92 E0", "T0", "G1 X1 E1",
                                       "M109 S215 T1", "T1", "G1 X2 E2", "T0", "G1 X3 E3"}
        + tOff;
    QTest::newRow("the first chosen, a two-tool file")
        << 2 << tFirst << false << tTwoTools << tBothTools << QList<int> {0, 1, 0} << false;
    QTest::newRow("the first chosen, a two-tool file, Repetier")
        << 2 << tFirst << false << tTwoTools << tBothTools << QList<int> {0, 1, 0} << true;
    // Both heated first: the file's lines, each once, in order.
    QTest::newRow("both, a two-tool file")
        << 2 << tAll << false << tTwoTools << QStringList {"M114"} + tTwoTools + tOff
        << QList<int> {0, 1, 0} << false;
    // Both tools are heated, so nothing is selected, and the one-tool file extrudes on tool 1, the
    // tool left active by the earlier extrusion.
    QTest::newRow("both, a one-tool file after extruding with the second")
        << 2 << tAll << true << tOneTool << QStringList {"M114"} + tOneTool + tOff
        << QList<int> {1, 1} << false;
    // One extruder: nothing to select.
    QTest::newRow("one extruder") << 1 << tAll << false << tOneTool
                                  << QStringList {"M114"} + tOneTool
            + QStringList {"M104 S0 T0", "M140 S0"}
                                  << QList<int> {0, 0} << false;
}

// Every extrusion of a print runs on a tool heated to the print's target, whichever extruder
// is chosen and whichever tools the file selects.
void tst_printerprint::everyExtrusionOnAHeatedTool()
{
    QFETCH(int, extruders);
    QFETCH(Kv::Defines::kvActiveExtruder, chosen);
    QFETCH(bool, secondUsedBefore);
    QFETCH(QStringList, file);
    QFETCH(QStringList, wire);
    QFETCH(QList<int>, tools);
    QFETCH(bool, repetier);

    kvPrinterTestRig tRig;
    if (repetier)
        tRig.firmware.setReportStyle(kvFakeFirmware::ReportRepetier);
    // The second argument sets how many extruders the connected printer has.
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8"), extruders));
    if (secondUsedBefore) {
        // Extrudes 5 on the second tool. "G90" closes that extrusion, and the firmware's active
        // tool is then 1.
        tRig.printer->extrude(1, 5);
        QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G90")));
        QCOMPARE(tRig.firmware.activeExtruder(), 1);
    }
    tRig.printer->setActiveExtruder(chosen);
    // Extrusions recorded before the print are counted here, so that only the print's own
    // extrusions are checked below.
    const int tMoves = tRig.firmware.extrusions().size();
    QVERIFY(tRig.startPrint(file));
    QVERIFY(tRig.waitForPrintEnd(5000));
    const QStringList tSent = tRig.sentFrom(0);
    // The last "M114" is used so the comparison starts at the print's own stream, after any
    // earlier traffic.
    QCOMPARE(tSent.mid(tSent.lastIndexOf(QStringLiteral("M114"))), wire);
    const QVector<kvFakeFirmware::Extrusion> tRan = tRig.firmware.extrusions().mid(tMoves);
    QList<int> tOn;
    for (const kvFakeFirmware::Extrusion &tMove : tRan) {
        tOn << tMove.tool;
        // Each extrusion must run on a tool whose target and actual temperature are both 215.
        QCOMPARE(tMove.target, 215.0);
        QCOMPARE(tMove.temperature, 215.0);
    }
    QCOMPARE(tOn, tools);
}

KV_TEST_MAIN(tst_printerprint)
#include "tst_printerprint.moc"
