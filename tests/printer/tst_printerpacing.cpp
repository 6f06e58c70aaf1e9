#include "kvPrinterTestRig.h"
#include "kvTestSupport.h"

#include <QSignalSpy>

Q_DECLARE_METATYPE(kvFakeFirmware::OkPlacement)

namespace {

QStringList numberedMoves(int pCount)
{
    QStringList tLines;
    for (int i = 1; i <= pCount; ++i) {
        tLines << QStringLiteral("G1 X%1").arg(i);
    }
    return tLines;
}

// The lines of pSent from the first "M114" on, without the link's own temperature checks.
QStringList streamOf(const QStringList &pSent)
{
    QStringList tStream = pSent.mid(pSent.indexOf(QStringLiteral("M114")));
    tStream.removeAll(QStringLiteral("M105"));
    return tStream;
}

} // namespace

// Every line the link writes waits for the "ok" of the one before, whatever else the
// firmware says in between.
class tst_printerpacing : public QObject
{
    Q_OBJECT

private slots:
    void temperatureChecksDuringAPrint_data();
    void temperatureChecksDuringAPrint();
    void reportsWhileTheBedHeats();
    void commandWaitsForTheMoveInFlight();
    void printEndFitsASmallReceiveRing();
    void lostOkAfterLongSilence_data();
    void lostOkAfterLongSilence();
    void lostOkOfATemperatureCheck();
    void silentPrintLine();
    void noAnswer_data();
    void noAnswer();
    void noiseInAnAnswer_data();
    void noiseInAnAnswer();
    void waitingSaidForEachSlowLine();
    void lostOkOnAFirmwareThatWaits();
    void silenceOfALongCommand_data();
    void silenceOfALongCommand();
    void pollOnEveryTick_data();
    void pollOnEveryTick();
};

void tst_printerpacing::temperatureChecksDuringAPrint_data()
{
    QTest::addColumn<kvFakeFirmware::OkPlacement>("placement");
    QTest::addColumn<bool>("byteAtATime");
    QTest::addColumn<bool>("crLf");

    QTest::newRow("ok, then the report, one line")
        << kvFakeFirmware::OkBeforeReport << false << false;
    QTest::newRow("report, then ok, one read") << kvFakeFirmware::OkAfterReport << false << false;
    QTest::newRow("report and ok read apart") << kvFakeFirmware::OkApart << false << false;
    QTest::newRow("report and ok, byte by byte") << kvFakeFirmware::OkAfterReport << true << false;
    // Lines that end in CR LF: the CR is part of the line end, no noise.
    QTest::newRow("CR LF: ok, then the report") << kvFakeFirmware::OkBeforeReport << false << true;
    QTest::newRow("CR LF: report, then ok") << kvFakeFirmware::OkAfterReport << false << true;
    QTest::newRow("CR LF: byte by byte") << kvFakeFirmware::OkAfterReport << true << true;
}

void tst_printerpacing::temperatureChecksDuringAPrint()
{
    QFETCH(kvFakeFirmware::OkPlacement, placement);
    QFETCH(bool, byteAtATime);
    QFETCH(bool, crLf);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    QVERIFY(tRig.startLog());
    tRig.firmware.setCrLf(crLf);
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.firmware.setOkPlacement(placement);
    tRig.firmware.setSplitDelayMs(5);
    tRig.firmware.setByteAtATime(byteAtATime);
    // Every fourth move comes 5 s after the one before: the link checks the temperatures.
    int tMoves = 0;
    QObject::connect(&tRig.firmware, &kvFakeFirmware::LineReceived, [&](const QString &pLine) {
        if (pLine.startsWith(QLatin1String("G1")) && ++tMoves % 4 == 0) {
            tRig.advance(5000);
        }
    });
    QObject::connect(
        tRig.printer, &kvPrinter::PrintProcessFinished, tRig.printer, &kvPrinter::killPrint);
    tRig.firmware.resetMaxUnanswered();

    const QStringList tLines = numberedMoves(40);
    QVERIFY(tRig.startPrint(tLines));
    QVERIFY(tRig.waitForPrintEnd(20000));
    QVERIFY(tRig.settle());

    QCOMPARE(tRig.firmware.maxUnanswered(), 1);
    const QStringList tSent = tRig.sentFrom(0);
    QVERIFY(tSent.mid(tSent.indexOf(QStringLiteral("M114"))).count(QStringLiteral("M105")) >= 9);
    const QStringList tStop {"M84", "G91", "G1 Z20 F4800", "G90", "G28 X0", "G28 Y0"};
    QCOMPARE(streamOf(tSent),
        (QStringList {"M114"} + tLines + tStop + QStringList {"M104 S0 T0", "M140 S0"}));
    // Every reply was read whole: the checks' reports reached the readouts, and nothing of
    // them was taken for noise.
    QCOMPARE(tRig.printer->bedTemp(), 105.0f);
    QVERIFY(!tRig.log().contains("line noise"));
}

void tst_printerpacing::reportsWhileTheBedHeats()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.firmware.setUnansweredPrefix(QStringLiteral("G1 X1"));
    QVERIFY(tRig.startPrint({"G1 X1", "M190 S60", "G1 X2", "G1 X3", "G1 X4"}));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X1")));
    // The bed is cool again and takes a while; the firmware reports on its own meanwhile.
    tRig.firmware.setTemperature(-1, 40.0);
    tRig.firmware.setHeatingRate(40.0);
    tRig.firmware.setWaitReportIntervalMs(20);
    tRig.firmware.setUnansweredPrefix(QString());
    tRig.firmware.resetMaxUnanswered();
    QSignalSpy tBed(tRig.printer, &kvPrinter::BedTempChange);
    tRig.firmware.sendLine(QStringLiteral("ok"));

    QVERIFY(tRig.waitForPrintEnd(10000));
    QVERIFY(tRig.settle());
    QCOMPARE(tRig.firmware.maxUnanswered(), 1);
    // The reports were read: the bed climbed on the way.
    QVERIFY(tBed.count() >= 5);
    const QStringList tSent = tRig.sentFrom(0);
    QCOMPARE(tSent.mid(tSent.indexOf(QStringLiteral("M114"))),
        (QStringList {
            "M114", "G1 X1", "M190 S60", "G1 X2", "G1 X3", "G1 X4", "M104 S0 T0", "M140 S0"}));
}

void tst_printerpacing::commandWaitsForTheMoveInFlight()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.firmware.setUnansweredPrefix(QStringLiteral("G1 X"));
    QVERIFY(tRig.startPrint(numberedMoves(5)));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X1")));
    QVERIFY(tRig.settle());
    const int tFrom = tRig.firmware.lineCount();

    tRig.printer->move(Kv::Defines::CoordinateZ, 1.0f);
    tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
    QVERIFY(tRig.settle(100));
    QCOMPARE(tRig.sentFrom(tFrom), QStringList());
    QCOMPARE(tRig.printer->queuedLines(), 4);

    // The move ends: the commands go, one by one, then the print goes on.
    tRig.firmware.sendLine(QStringLiteral("ok"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X2"), 3000, tFrom));
    QVERIFY(tRig.settle());
    QCOMPARE(tRig.sentFrom(tFrom), (QStringList {"G91", "G1 Z1 F4800", "G90", "M400", "G1 X2"}));
    QCOMPARE(tRig.firmware.maxUnanswered(), 1);
}

void tst_printerpacing::printEndFitsASmallReceiveRing()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra"), 2));
    QObject::connect(
        tRig.printer, &kvPrinter::PrintProcessFinished, tRig.printer, &kvPrinter::killPrint);
    // An 8-bit controller still busy with its moves.
    tRig.firmware.setReceiveRing(64);
    tRig.firmware.setReplyDelayMs(20);

    QVERIFY(tRig.startPrint({"G1 X10 Y10 F3000", "G1 X20 Y20 E1.5"}));
    QVERIFY(tRig.waitForPrintEnd(10000));
    QVERIFY(tRig.settle(100));
    QCOMPARE(tRig.firmware.lostLines(), QStringList());
    const QStringList tSent = tRig.sentFrom(0);
    QCOMPARE(tSent.mid(tSent.indexOf(QStringLiteral("M114"))),
        (QStringList {"M114", "G1 X10 Y10 F3000", "G1 X20 Y20 E1.5", "M101", "M84", "G91",
            "G1 Z20 F4800", "G90", "G28 X0", "G28 Y0", "M104 S0 T0", "M104 S0 T1", "M140 S0"}));
}

// A print whose line goes unanswered: at the link's time-out the response watchdog's own check
// shows the printer as not answering and its readouts at 0; at 30 seconds the print goes on,
// and the status still says that the printer does not answer.
void tst_printerpacing::silentPrintLine()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QVERIFY(tRig.startStalledPrint());
    QVERIFY(tRig.printer->bedTemp() > 0.0f);
    QSignalSpy tStatus(tRig.printer, &kvPrinter::StatusChanged);

    // The temperature poll is stopped while lines stream: the watchdog is the one to see it.
    tRig.advance(10000);
    QMetaObject::invokeMethod(tRig.printer, "onWaitingResponseTimerTimeout");
    QCOMPARE(tRig.printer->statusString(), tRig.notAnswering());
    QCOMPARE(tRig.printer->bedTemp(), 0.0f);
    QCOMPARE(tRig.printer->extruderTemp(0), 0.0f);

    const int tFrom = tRig.firmware.lineCount();
    tRig.advance(kvPrinter::LostOkMs - 10000);
    QMetaObject::invokeMethod(tRig.printer, "onWaitingResponseTimerTimeout");
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X2"), 5000, tFrom));
    QVERIFY(!tRig.statusSaid(tStatus, QStringLiteral("did not answer")));
    QVERIFY(tRig.statusSaid(tStatus, QStringLiteral(" answers again.")));
}

void tst_printerpacing::noAnswer_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("answers");
    QTest::newRow("Repetier's idle wait") << QByteArray("wait\n") << false;
    QTest::newRow("idle waits, CR LF") << QByteArray("wait\r\nwait\r\n") << false;
    QTest::newRow("NUL and 0xFF") << QByteArray("\0\xff\xff\0\xff\n", 6) << false;
    QTest::newRow("noise, CR LF") << QByteArray("\xff\0\r\n", 4) << false;
    QTest::newRow("noise, then a wait") << QByteArray("\0\xff\xffwait\n", 8) << false;
    QTest::newRow("Marlin keeping the host waiting")
        << QByteArray("echo:busy: processing\n") << true;
    QTest::newRow("noise, then an echo") << QByteArray("\0\xff"
                                                       "echo:busy: processing\n",
        24) << true;
}

// What a firmware says while a line goes unanswered, and whether it is an answer that
// ends "does not answer".
void tst_printerpacing::noAnswer()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, answers);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    QVERIFY(tRig.startLog());
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QVERIFY(tRig.startStalledPrint());
    tRig.advance(10000);
    QMetaObject::invokeMethod(tRig.printer, "onWaitingResponseTimerTimeout");
    QCOMPARE(tRig.printer->statusString(), tRig.notAnswering());

    // The rig counts the replies before the firmware's bytes are read.
    tRig.firmware.sendRaw(reply);
    QVERIFY(tRig.waitForReply());
    QCOMPARE(tRig.printer->statusString(),
        answers ? QStringLiteral("The printer on ") + tRig.firmware.portPath()
                + QStringLiteral(" answers again.")
                : tRig.notAnswering());
    // Silence is measured from the last answer: at 30 seconds of it the print goes on.
    tRig.advance(kvPrinter::LostOkMs - 10000);
    const int tFrom = tRig.firmware.lineCount();
    QMetaObject::invokeMethod(tRig.printer, "onWaitingResponseTimerTimeout");
    QCOMPARE(tRig.log().contains("goOnAfterSilence: no answer to G1 X1"), !answers);
    if (!answers)
        QVERIFY(tRig.firmware.waitFor([&] { return tRig.firmware.lineCount() > tFrom; }));
}

void tst_printerpacing::noiseInAnAnswer_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<float>("reading"); // the extruder's reading after it; 0: not a report
    QTest::newRow("NUL after the ok") << QByteArray("ok\0\n", 4) << 0.0f;
    QTest::newRow("0xFF after the ok") << QByteArray("ok\xff\n") << 0.0f;
    QTest::newRow("noise after the ok, CR LF") << QByteArray("ok\xff\0\r\n", 6) << 0.0f;
    QTest::newRow("noise inside the ok") << QByteArray("o\0k\n", 4) << 0.0f;
    QTest::newRow("noise before the ok") << QByteArray("\0ok\n", 4) << 0.0f;
    QTest::newRow("junk and noise before the ok") << QByteArray("Qx\xff\0ok\n", 7) << 0.0f;
    QTest::newRow("junk before the ok, noise inside it") << QByteArray("Qxo\0k\n", 6) << 0.0f;
    QTest::newRow("noise inside a report")
        << QByteArray("ok T:21\0.3 /0.0 B:20.1 /0.0 @:0 B@:0\xff\n", 38) << 21.3f;
}

// Noise bytes are dropped wherever they stand in a line, and the text left is read: an "ok"
// with noise in it lets the next line go at once.
void tst_printerpacing::noiseInAnAnswer()
{
    QFETCH(QByteArray, reply);
    QFETCH(float, reading);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QVERIFY(tRig.startStalledPrint());
    tRig.firmware.setUnansweredPrefix(QStringLiteral("G1 X"));
    const int tFrom = tRig.firmware.lineCount();
    // The clock stands still: no line goes on by the rule for a lost "ok".
    tRig.firmware.sendRaw(reply);
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X2"), 5000, tFrom));
    QVERIFY(tRig.settle());
    QCOMPARE(tRig.sentFrom(tFrom), QStringList {"G1 X2"});
    if (reading > 0.0f)
        QCOMPARE(tRig.printer->extruderTemp(0), reading);
}

// The watchdog says that the printer is being waited for once per slow line: again for a
// later one once an earlier one was answered.
void tst_printerpacing::waitingSaidForEachSlowLine()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QVERIFY(tRig.startStalledPrint());
    tRig.firmware.setUnansweredPrefix(QStringLiteral("G1 X"));
    QSignalSpy tStatus(tRig.printer, &kvPrinter::StatusChanged);
    const QString tWaiting = QStringLiteral("Waiting for the printer to answer...");
    const auto tSaid = [&] {
        int tCount = 0;
        for (const QList<QVariant> &tSignal : qAsConst(tStatus))
            tCount += tSignal.at(1).toString() == tWaiting ? 1 : 0;
        return tCount;
    };
    QMetaObject::invokeMethod(tRig.printer, "onWaitingResponseTimerTimeout");
    QMetaObject::invokeMethod(tRig.printer, "onWaitingResponseTimerTimeout");
    QCOMPARE(tSaid(), 1);

    // The slow move ends; the next one is slow too.
    const int tFrom = tRig.firmware.lineCount();
    tRig.firmware.sendLine(QStringLiteral("ok"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X2"), 5000, tFrom));
    QVERIFY(tRig.settle());
    QMetaObject::invokeMethod(tRig.printer, "onWaitingResponseTimerTimeout");
    QCOMPARE(tSaid(), 2);
    QCOMPARE(tRig.printer->statusString(), tWaiting);
}

// Repetier says "wait" every second while its buffer is empty and nothing comes. When the
// "ok" of a line is lost the link notices it as on a silent firmware: the watchdog tells,
// the printer is shown as not answering, and the print goes on after 30 seconds.
void tst_printerpacing::lostOkOnAFirmwareThatWaits()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    QVERIFY(tRig.startLog());
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QVERIFY(tRig.startStalledPrint());
    QSignalSpy tStatus(tRig.printer, &kvPrinter::StatusChanged);
    tRig.firmware.setIdleWaitMs(20);
    // Time passes, a "wait" comes, and the watchdog looks.
    const auto tLater = [&](qint64 pMs) {
        tRig.advance(pMs);
        if (!tRig.waitForReply("wait"))
            return false;
        QMetaObject::invokeMethod(tRig.printer, "onWaitingResponseTimerTimeout");
        return true;
    };
    QVERIFY(tLater(5000));
    QVERIFY(tRig.statusSaid(tStatus, QStringLiteral("Waiting for the printer to answer...")));
    QVERIFY(tLater(5000));
    QCOMPARE(tRig.printer->statusString(), tRig.notAnswering());
    QCOMPARE(tRig.printer->bedTemp(), 0.0f);
    const int tFrom = tRig.firmware.lineCount();
    QVERIFY(tLater(kvPrinter::LostOkMs - 10000));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X2"), 5000, tFrom));
    tRig.firmware.setIdleWaitMs(0);
}

void tst_printerpacing::silenceOfALongCommand_data()
{
    QTest::addColumn<QString>("line"); // the print's long command
    QTest::addColumn<QString>("says"); // busy (keep-alive lines), reports, or nothing
    QTest::addColumn<bool>("dies"); // then falls silent, its port still open

    QTest::newRow("homing, busy lines, dies") << "G28"
                                              << "busy" << true;
    QTest::newRow("bed wait, reports, dies") << "M190 S125"
                                             << "reports" << true;
    QTest::newRow("probing, busy lines, dies") << "G29"
                                               << "busy" << true;
    // A firmware that goes on saying that it works, or never says anything, is waited for.
    QTest::newRow("homing, busy lines for 3 minutes") << "G28"
                                                      << "busy" << false;
    QTest::newRow("bed wait, reports for 3 minutes") << "M190 S125"
                                                     << "reports" << false;
    QTest::newRow("bed wait, silent for 3 minutes") << "M190 S125"
                                                    << "nothing" << false;
    QTest::newRow("homing, silent for 3 minutes") << "G28"
                                                  << "nothing" << false;
}

// A long command keeps a firmware from answering for minutes; while it works, Marlin says so
// ("echo:busy: processing" every 2 s, reports while it heats). Once it has said so and then
// falls silent for the link's time-out, it does not answer, as for any line: its readouts
// show no printer, and a Stop ends the print at once, the stop sequence going out a line per
// lost answer. A firmware that keeps saying it works, or never says anything, is waited for.
void tst_printerpacing::silenceOfALongCommand()
{
    QFETCH(QString, line);
    QFETCH(QString, says);
    QFETCH(bool, dies);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    QVERIFY(tRig.startLog());
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.firmware.setUnansweredPrefix(QStringLiteral("G1 X1"));
    QVERIFY(tRig.startPrint({"G1 X1", line, "G1 X2", "G1 X3"}));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X1")));
    QVERIFY(tRig.settle());
    const bool tWait = line.startsWith(QLatin1String("M190"));
    if (tWait && says == QLatin1String("reports")) {
        // The bed heats a degree in a hundred seconds, and says so every 20 ms.
        tRig.firmware.setHeatingRate(0.01);
        tRig.firmware.setWaitReportIntervalMs(20);
        tRig.firmware.setUnansweredPrefix(QString());
    } else {
        tRig.firmware.setUnansweredPrefix(line);
        if (says == QLatin1String("busy"))
            tRig.firmware.setKeepAliveMs(20);
    }
    QSignalSpy tStatus(tRig.printer, &kvPrinter::StatusChanged);
    const int tFrom = tRig.firmware.lineCount();
    tRig.firmware.sendLine(QStringLiteral("ok"));
    QVERIFY(tRig.firmware.waitForLine(line, 5000, tFrom));
    const QByteArray tWorks = says == QLatin1String("busy") ? "echo:busy" : "T:";

    if (dies) {
        QVERIFY(tRig.waitForReply(tWorks));
        tRig.firmware.die();
        QVERIFY(tRig.settle());
        tRig.advance(10000);
        QMetaObject::invokeMethod(tRig.printer, "onWaitingResponseTimerTimeout");
        QCOMPARE(tRig.printer->statusString(), tRig.notAnswering());
        QCOMPARE(tRig.printer->bedTemp(), 0.0f);
        QCOMPARE(tRig.printer->extruderTemp(0), 0.0f);
        QVERIFY(tRig.printer->isPrinting());

        // Stop ends it at once; the stop sequence goes out a line per lost answer, and
        // nothing stays queued.
        tRig.printer->killPrint();
        QCOMPARE(tRig.printer->printState(), kvPrinter::PrintState::Idle);
        QVERIFY(tRig.printer->statusString().startsWith(tRig.notAnswering().chopped(1)));
        const QStringList tStop {"M84", "G91", "G1 Z20 F4800", "G90", "G28 X0", "G28 Y0"};
        for (int i = 0; i < 20 && tRig.printer->queuedLines() > 0; ++i) {
            const int tSent = tRig.firmware.lineCount();
            tRig.advance(kvPrinter::LostOkMs);
            QMetaObject::invokeMethod(tRig.printer, "onWaitingResponseTimerTimeout");
            QVERIFY(tRig.firmware.waitForLineCount(tSent + 1));
        }
        QCOMPARE(tRig.printer->queuedLines(), 0);
        QCOMPARE(tRig.sentFrom(tFrom + 1), tStop);
        return;
    }

    // Three minutes of it: the watchdog looks every few seconds.
    for (int tSeconds = 0; tSeconds < 180; tSeconds += 4) {
        if (says != QLatin1String("nothing"))
            QVERIFY(tRig.waitForReply(tWorks));
        tRig.advance(4000);
        QMetaObject::invokeMethod(tRig.printer, "onWaitingResponseTimerTimeout");
        QMetaObject::invokeMethod(tRig.printer, "onCheckHeatTimerTick");
    }
    QVERIFY(!tRig.statusSaid(tStatus, QStringLiteral("does not answer")));
    QVERIFY(tRig.printer->bedTemp() > 0.0f);
    QCOMPARE(tRig.sentFrom(tFrom), QStringList {line});
    // The command ends; the print goes on.
    if (tWait && says == QLatin1String("reports")) {
        tRig.firmware.setTemperature(-1, tRig.firmware.target(-1));
    } else {
        tRig.firmware.setKeepAliveMs(0);
        tRig.firmware.setUnansweredPrefix(QString());
        tRig.firmware.sendLine(QStringLiteral("ok"));
    }
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X2"), 5000, tFrom));
    QVERIFY(tRig.printer->isPrinting());
}

KV_TEST_MAIN(tst_printerpacing)
#include "tst_printerpacing.moc"

void tst_printerpacing::lostOkAfterLongSilence_data()
{
    QTest::addColumn<QString>("silentLine");
    QTest::addColumn<bool>("goesOn");

    QTest::newRow("move whose ok was lost") << "G1 X1" << true;
    QTest::newRow("bed wait without reports") << "M190 S60" << false;
    QTest::newRow("homing") << "G28" << false;
    QTest::newRow("homing, no blank before the axis") << "G28X0" << false;
    QTest::newRow("mesh levelling") << "G80" << false;
    QTest::newRow("delta calibration") << "G33" << false;
    QTest::newRow("tramming") << "G35" << false;
    QTest::newRow("probe temperature calibration") << "G76" << false;
    QTest::newRow("nozzle cleaning") << "G12" << false;
    QTest::newRow("chamber wait") << "M191 S40" << false;
    QTest::newRow("filament load") << "M701" << false;
    QTest::newRow("filament unload") << "M702" << false;
    QTest::newRow("a move of the same first digits") << "G280" << true;
}

void tst_printerpacing::lostOkAfterLongSilence()
{
    QFETCH(QString, silentLine);
    QFETCH(bool, goesOn);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.firmware.setUnansweredPrefix(silentLine);
    QVERIFY(tRig.startPrint({silentLine, "G1 X2"}));
    QVERIFY(tRig.firmware.waitForLine(silentLine));
    QVERIFY(tRig.settle());
    const int tFrom = tRig.firmware.lineCount();

    // Stop: the stop sequence waits behind the silent line. A Stop ends a wait for heat
    // ("M108"): behind one, a jog of the user's waits instead.
    if (silentLine.startsWith(QLatin1String("M19")))
        tRig.printer->moveHome(Kv::Defines::CoordinateX);
    else
        tRig.printer->killPrint();
    QSignalSpy tStatus(tRig.printer, &kvPrinter::StatusChanged);
    const auto tSaid = [&](const QString &pText) { return tRig.statusSaid(tStatus, pText); };
    tRig.advance(kvPrinter::LostOkMs - 1000);
    QMetaObject::invokeMethod(tRig.printer, "onCheckHeatTimerTick", Q_ARG(bool, true));
    QVERIFY(tRig.settle(100));
    QCOMPARE(tRig.sentFrom(tFrom), QStringList());
    const int tQueued = tRig.printer->queuedLines();
    QVERIFY(tQueued > 0);

    tRig.advance(2000);
    QMetaObject::invokeMethod(tRig.printer, "onCheckHeatTimerTick", Q_ARG(bool, true));
    QVERIFY(tRig.settle(100));
    // A firmware that waits, homes or probes is neither given up on nor shown as silent.
    if (!goesOn) {
        QCOMPARE(tRig.printer->queuedLines(), tQueued);
        QVERIFY(!tSaid(QStringLiteral("answer")));
        QCOMPARE(tRig.printer->bedTemp(), 105.0f);
        return;
    }
    QVERIFY2(tRig.firmware.waitForLine(QStringLiteral("G28 Y0"), 3000, tFrom),
        qPrintable(tRig.sentFrom(tFrom).join(QLatin1Char('|'))));
    QCOMPARE(tRig.sentFrom(tFrom).first(), QStringLiteral("M84"));
    // Silent past the link's time-out, it was shown as not answering, until it answered.
    QVERIFY(tSaid(QStringLiteral("does not answer.")));
    QVERIFY(tRig.firmware.waitFor([&] { return tSaid(QStringLiteral("answers again.")); }));
}

// The "ok" of the link's own temperature check is lost mid-print: the print goes on.
void tst_printerpacing::lostOkOfATemperatureCheck()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QVERIFY(tRig.startPrint(numberedMoves(400)));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X1")));
    tRig.firmware.setUnansweredPrefix(QStringLiteral("M105"));
    const int tFrom = tRig.firmware.lineCount();
    tRig.advance(kvPrinter::HeatCheckIntervalMs);
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M105"), 3000, tFrom));
    QVERIFY(tRig.settle(100));
    const int tStalled = tRig.firmware.lineCount();
    QCOMPARE(tRig.firmware.line(tStalled - 1), QStringLiteral("M105"));

    tRig.advance(kvPrinter::LostOkMs + 1000);
    tRig.firmware.setUnansweredPrefix(QString());
    // The watchdog (every 5 s) finds the silence too long; the moves go on.
    QVERIFY(tRig.firmware.waitForLine(
        [](const QString &pLine) { return pLine.startsWith(QStringLiteral("G1 X")); }, 8000,
        tStalled));
    QVERIFY(tRig.printer->isPrinting());
}

void tst_printerpacing::pollOnEveryTick_data()
{
    QTest::addColumn<QString>("held"); // a line the firmware answers only after the ticks
    QTest::addColumn<QList<int>>("ticks"); // link clock before each tick, from the last check
    QTest::addColumn<QStringList>("wire"); // without a held line, "M400" follows each tick

    const QStringList tChecked {"M105", "M400"};
    const QStringList tSkipped {"M400"};
    QTest::newRow("on time") << QString() << QList<int> {5000, 5000, 5000}
                             << tChecked + tChecked + tChecked;
    // A coarse timer fires up to 5 % early.
    QTest::newRow("a little early each time")
        << QString() << QList<int> {4750, 4750, 4750} << tChecked + tChecked + tChecked;
    QTest::newRow("late, then on time")
        << QString() << QList<int> {6000, 4000} << tChecked + tChecked;
    // The connection's own check has just been made.
    QTest::newRow("right after another check")
        << QString() << QList<int> {100, 4900} << tSkipped + tChecked;
    QTest::newRow("behind a busy firmware")
        << "G28" << QList<int> {5000, 5000, 5000} << QStringList {"G28", "M105", "M400"};
}

// The poll's timer ticks every 5 s, a little early or late as timers do: each tick asks
// for the temperatures, one at a time.
void tst_printerpacing::pollOnEveryTick()
{
    QFETCH(QString, held);
    QFETCH(QList<int>, ticks);
    QFETCH(QStringList, wire);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    // Every line asked for before it has gone out and been answered.
    const auto tDrain = [&] {
        const int tAt = tRig.firmware.lineCount();
        tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
        return tRig.firmware.waitForLine(QStringLiteral("M400"), 5000, tAt);
    };
    const int tFrom = tRig.firmware.lineCount();
    if (!held.isEmpty()) {
        tRig.firmware.setUnansweredPrefix(held);
        tRig.printer->sendCommandToPrinter(held);
        QVERIFY(tRig.firmware.waitForLine(held, 3000, tFrom));
    }
    for (int tTick : ticks) {
        tRig.advance(tTick);
        QMetaObject::invokeMethod(tRig.printer, "onCheckHeatTimerTick");
        if (held.isEmpty())
            QVERIFY(tDrain());
    }
    if (!held.isEmpty()) {
        tRig.firmware.setUnansweredPrefix(QString());
        tRig.firmware.sendLine(QStringLiteral("ok"));
        QVERIFY(tDrain());
    }
    QCOMPARE(tRig.sentFrom(tFrom), wire);
}
