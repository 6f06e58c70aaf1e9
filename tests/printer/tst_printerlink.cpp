#include "kvFirmware.h"
#include "kvPrinterTestRig.h"
#include "kvTestSupport.h"

#include <QSignalSpy>

#include <algorithm>

Q_DECLARE_METATYPE(kvFakeFirmware::Greeting)

namespace {

// Waits until the printer has read a reply that begins with "start" (more than pSeen of them),
// a board's greeting, then moves the link's clock on by pQuietMs: the board says nothing that
// long after it.
bool quietAfterStart(kvPrinterTestRig &pRig, int pSeen, qint64 pQuietMs)
{
    if (!pRig.firmware.waitFor([&] { return pRig.repliesRead("start") > pSeen; }, 10000))
        return false;
    pRig.advance(pQuietMs);
    return true;
}

// The lines the board owes an answer, other than "M115": answers go in order, one "ok" each,
// and lost lines get none.
int owedBesidesIdentity(const kvFakeFirmware &pFirmware)
{
    QStringList tOwed = pFirmware.lines();
    for (const QString &tLost : pFirmware.lostLines())
        tOwed.removeOne(tLost);
    int tOks = 0;
    for (const QByteArray &tSent : pFirmware.rawSent().split('\n'))
        tOks += tSent.startsWith("ok") ? 1 : 0;
    tOwed = tOwed.mid(tOks);
    return int(tOwed.size() - tOwed.count(QStringLiteral("M115")));
}

// Another program writes pBytes to the board and closes its port.
bool writeAsAnotherProgram(kvFakeFirmware &pFirmware, const QByteArray &pBytes)
{
    const int tFrom = pFirmware.lineCount();
    QSerialPort tOther(pFirmware.portPath());
    if (!tOther.open(QIODevice::ReadWrite))
        return false;
    tOther.write(pBytes);
    const bool tTaken = pFirmware.waitFor(
        [&] { return pFirmware.rawReceived().endsWith(pBytes) && pFirmware.lineCount() > tFrom; });
    tOther.close();
    return tTaken && pFirmware.waitFor([&] { return !pFirmware.isHostAttached(); });
}

} // namespace

// Connection, identification, the response dispatcher and what happens when the line
// misbehaves.
class tst_printerlink : public QObject
{
    Q_OBJECT

private slots:
    void identification_data();
    void identification();
    void secondIdentificationUsesOwnTargets();
    void twoExtruders();
    void unknownTypeTimesOut();
    void unknownTypeIsNamed_data();
    void unknownTypeIsNamed();
    void emptyPortNameDoesNothing();
    void missingDeviceTimesOut();
    void rehandshakeTimeOutClearsConnected();
    void timeOutEndsThePrint();
    void splitIdentityReply();
    void splitOkKeepsStreaming();
    void resetDuringHandshakeRepeatsIt();
    void boardThatBootsOnOpen_data();
    void boardThatBootsOnOpen();
    void slowBootIsIdentifiedOnce_data();
    void slowBootIsIdentifiedOnce();
    void busyPrinterIsConnected_data();
    void busyPrinterIsConnected();
    void nothingReadFromBeforeTheOpen();
    void okRightAfterStart_data();
    void okRightAfterStart();
    void strayOkAnswersNoLaterLine();
    void cutLineBeforeAPlainStart();
    void heatersOffReachPrinterBeforeClose();
    void disconnectMidPrint();
    void portErrorLosesTheLink_data();
    void portErrorLosesTheLink();
    void garbageOnTheLine();
    void silenceMidPrint();
    void resetMidPrint_data();
    void resetMidPrint();
    void restartOnlyWithAGreeting_data();
    void restartOnlyWithAGreeting();
    void identityWithMoreKeys();
    void disconnectEndsThePrint_data();
    void disconnectEndsThePrint();
    void replyReadWhileDisconnecting();
    void disconnectSwitchesHeatersOff_data();
    void disconnectSwitchesHeatersOff();
    void closedPortKeepsHeaterState();
    void noSecondIdentificationDuringAPrint_data();
    void noSecondIdentificationDuringAPrint();
    void noPrintDuringIdentification();
    void longPrintArrivesWhole();
    void destroyingLeavesBorrowedFileAlive();
};

void tst_printerlink::identification_data()
{
    QTest::addColumn<QString>("machineType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("wire");

    QTest::newRow("Tovra") << "Halvarn_Tovra"
                           << "Halvarn Tovra"
                           << QStringList {
                                  "M115", "M203 E3.0", "M92 E105", "M500", "M111 6", "M105"};
    QTest::newRow("8x8") << "Halvarn_8x8"
                         << "Halvarn 8x8" << QStringList {"M115", "M111 6", "M105"};
}

void tst_printerlink::identification()
{
    QFETCH(QString, machineType);
    QFETCH(QString, name);
    QFETCH(QStringList, wire);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    QSignalSpy tConnected(tRig.printer, &kvPrinter::IsConnectedChanged);
    QVERIFY(tRig.connect(machineType));

    QCOMPARE(tRig.sentFrom(0), wire);
    QCOMPARE(tRig.printer->name(), name);
    QCOMPARE(tRig.printer->machineType(), machineType);
    QCOMPARE(tRig.printer->extruderCount(), 1);
    QCOMPARE(tConnected.count(), 1);
    QCOMPARE(tConnected.at(0).at(1).toBool(), true);
    // The first report was read: the bed reads the simulated room temperature.
    QCOMPARE(tRig.printer->bedTemp(), 25.0f);
}

void tst_printerlink::secondIdentificationUsesOwnTargets()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra")));
    // The first identification picks the targets of the type held before it.
    QCOMPARE(tRig.printer->extruderDesiredTemp(0), 215.0f);
    QCOMPARE(tRig.printer->bedDesiredTemp(), 105.0f);

    const int tFrom = tRig.firmware.lineCount();
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra")));
    QCOMPARE(tRig.sentFrom(tFrom),
        (QStringList {"M115", "M203 E3.0", "M92 E105", "M500", "M111 6", "M105"}));
    QCOMPARE(tRig.printer->extruderDesiredTemp(0), 230.0f);
    QCOMPARE(tRig.printer->bedDesiredTemp(), 100.0f);
}

void tst_printerlink::twoExtruders()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8"), 2));
    QCOMPARE(tRig.printer->extruderCount(), 2);
    QCOMPARE(tRig.printer->extruderTemp(1), 25.0f);
    QCOMPARE(tRig.printer->extruderTemp(2), -100.0f);
}

void tst_printerlink::unknownTypeTimesOut()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    tRig.firmware.setMachineType(QStringLiteral("Nobody_Knows"));
    tRig.printer->setConnectTimeOutInterval(300);
    QSignalSpy tTimeOut(tRig.printer, &kvPrinter::ConnectionTimeOut);
    QSignalSpy tConnected(tRig.printer, &kvPrinter::IsConnectedChanged);
    tRig.printer->connectToPrinter();

    QVERIFY(tTimeOut.wait(3000));
    QCOMPARE(tRig.sentFrom(0), QStringList {"M115"});
    QVERIFY(!tRig.printer->isConnected());
    QCOMPARE(tConnected.count(), 0);
    QVERIFY(tRig.firmware.waitFor([&] { return !tRig.firmware.isHostAttached(); }, 3000));
}

void tst_printerlink::unknownTypeIsNamed_data()
{
    QTest::addColumn<QStringList>("omitted");
    QTest::addColumn<QString>("named");
    QTest::newRow("type not in the table") << QStringList() << "Nobody_Knows";
    // A reply without a machine type is named by its firmware.
    QTest::newRow("no machine type") << QStringList {"MACHINE_TYPE"} << "Kv Test Firmware 2.0";
}

void tst_printerlink::unknownTypeIsNamed()
{
    QFETCH(QStringList, omitted);
    QFETCH(QString, named);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    tRig.firmware.setMachineType(QStringLiteral("Nobody_Knows"));
    tRig.firmware.setFirmwareName(QStringLiteral("Kv Test Firmware 2.0"));
    tRig.firmware.setOmittedIdentityKeys(omitted);
    QSignalSpy tStatus(tRig.printer, &kvPrinter::StatusChanged);
    tRig.printer->connectToPrinter();

    QVERIFY(tRig.firmware.waitFor([&] { return !tStatus.isEmpty(); }, 20000));
    QCOMPARE(tRig.printer->statusString(),
        QStringLiteral("Unknown printer type ") + named + QStringLiteral(" on ")
            + tRig.firmware.portPath() + QStringLiteral("."));
    QVERIFY(!tRig.printer->isConnected());
}

void tst_printerlink::emptyPortNameDoesNothing()
{
    kvPrinter tPrinter {QString()};
    tPrinter.setConnectTimeOutInterval(50);
    QSignalSpy tTimeOut(&tPrinter, &kvPrinter::ConnectionTimeOut);
    QSignalSpy tConnected(&tPrinter, &kvPrinter::IsConnectedChanged);
    tPrinter.connectToPrinter();
    QVERIFY(!tTimeOut.wait(300));
    QCOMPARE(tConnected.count(), 0);
}

void tst_printerlink::missingDeviceTimesOut()
{
    kvPrinter tPrinter {QStringLiteral("/dev/pts/does-not-exist")};
    tPrinter.setConnectTimeOutInterval(100);
    QSignalSpy tTimeOut(&tPrinter, &kvPrinter::ConnectionTimeOut);
    tPrinter.connectToPrinter();
    QVERIFY(tTimeOut.wait(2000));
    QVERIFY(!tPrinter.isConnected());
}

void tst_printerlink::rehandshakeTimeOutClearsConnected()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra")));
    tRig.firmware.setSilent(true);
    tRig.printer->setConnectTimeOutInterval(200);
    QSignalSpy tConnected(tRig.printer, &kvPrinter::IsConnectedChanged);
    QSignalSpy tTimeOut(tRig.printer, &kvPrinter::ConnectionTimeOut);
    tRig.printer->connectToPrinter();

    QVERIFY(tTimeOut.wait(3000));
    QVERIFY(!tRig.printer->isConnected());
    QCOMPARE(tConnected.count(), 1);
    QCOMPARE(tConnected.at(0).at(1).toBool(), false);

    // A print now is refused instead of "starting" with nothing sent.
    const int tFrom = tRig.firmware.lineCount();
    tRig.printer->setPrinterFile(tRig.makeFile({"G1 X1"}));
    tRig.printer->print();
    QVERIFY(!tRig.printer->isPrinting());
    QVERIFY(!tRig.printer->isWaitingToPrint());
    QCOMPARE(tRig.printer->statusString(), QStringLiteral("The printer is not connected."));
    QCOMPARE(tRig.firmware.lineCount(), tFrom);
}

void tst_printerlink::timeOutEndsThePrint()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    // The printer stops answering during a new handshake; a print waits for its heaters.
    tRig.firmware.setSilent(true);
    tRig.printer->setConnectTimeOutInterval(300);
    QSignalSpy tTimeOut(tRig.printer, &kvPrinter::ConnectionTimeOut);
    tRig.printer->connectToPrinter();
    tRig.printer->setPrinterFile(tRig.makeFile({"G1 X1", "G1 X2"}));
    tRig.printer->print();
    QVERIFY(tRig.printer->isWaitingToPrint());
    QSignalSpy tWaiting(tRig.printer, &kvPrinter::IsWaitingToPrintChanged);

    QVERIFY(tTimeOut.wait(3000));
    QVERIFY(!tRig.printer->isWaitingToPrint());
    QCOMPARE(tWaiting.count(), 1);
    QVERIFY(tRig.printer->statusString().endsWith(QStringLiteral("the print was stopped.")));
}

void tst_printerlink::splitIdentityReply()
{
    kvPrinterTestRig tRig;
    // The reply arrives in two reads, cut inside the machine type.
    tRig.firmware.setSplitMode(kvFakeFirmware::SplitAt, 135);
    tRig.firmware.setSplitDelayMs(30);
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra")));
    QCOMPARE(
        tRig.printer->firmware()->UUID(), QStringLiteral("00000000-0000-0000-0000-000000000000"));
}

void tst_printerlink::splitOkKeepsStreaming()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    // "o", then "k\n" in a later read.
    tRig.firmware.setSplitMode(kvFakeFirmware::SplitAt, 1);
    tRig.firmware.setSplitDelayMs(20);
    const QStringList tLines {"G1 X1", "G1 X2", "G1 X3", "G1 X4"};
    QVERIFY(tRig.startPrint(tLines));
    QVERIFY(tRig.waitForPrintEnd(5000));
    const QStringList tSent = tRig.sentFrom(0);
    const int tAt = tSent.indexOf(QStringLiteral("M114"));
    QVERIFY(tAt > 0);
    QCOMPARE(tSent.mid(tAt + 1, 4), tLines);
}

void tst_printerlink::resetDuringHandshakeRepeatsIt()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    QVERIFY(tRig.startLog());
    tRig.firmware.setMachineType(QStringLiteral("Halvarn_8x8"));
    // A board that restarts when the port opens misses the first "M115".
    tRig.firmware.setReply(QStringLiteral("M115"), QByteArray());
    tRig.printer->connectToPrinter();
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M115")));
    tRig.firmware.clearReplies();
    tRig.firmware.sendReset();
    QVERIFY(quietAfterStart(tRig, 0, kvPrinter::GreetingMs));
    QVERIFY(tRig.firmware.waitFor([&] { return tRig.printer->isConnected(); }, 3000));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M105")));
    QCOMPARE(tRig.sentFrom(0).mid(0, 3), (QStringList {"M115", "M115", "M111 6"}));
}

void tst_printerlink::boardThatBootsOnOpen_data()
{
    QTest::addColumn<int>("deafMs"); // the boot loader's time, in which lines are lost
    QTest::addColumn<kvFakeFirmware::Greeting>("greeting");
    QTest::addColumn<int>("waitMs"); // Repetier's idle "wait" every so often; 0: none
    QTest::addColumn<QStringList>("wire"); // what each connection sends

    const QStringList tOnce {"M115", "M400", "M111 6", "M105"};
    QTest::newRow("Marlin 2.1") << 0 << kvFakeFirmware::GreetingMarlin << 0 << tOnce;
    QTest::newRow("Marlin 1.1") << 0 << kvFakeFirmware::GreetingMarlin11 << 0 << tOnce;
    QTest::newRow("Repetier") << 0 << kvFakeFirmware::GreetingRepetier << 0 << tOnce;
    QTest::newRow("start alone") << 0 << kvFakeFirmware::GreetingNone << 0 << tOnce;
    // Nothing answers the "M115" after the greeting: it was lost, and is asked again.
    const QStringList tTwice {"M115", "M115", "M400", "M111 6", "M105"};
    QTest::newRow("deaf while it boots") << 300 << kvFakeFirmware::GreetingMarlin << 0 << tTwice;
    QTest::newRow("deaf while it boots, then waits")
        << 300 << kvFakeFirmware::GreetingRepetier << 500 << tTwice;
}

// A board that starts each time its port opens (an auto-reset board) greets before it answers
// the "M115" that came while it booted, often in the same read: the greeting begins the
// conversation. One line is in flight at a time, and the printer is identified once, at every
// connection.
void tst_printerlink::boardThatBootsOnOpen()
{
    QFETCH(int, deafMs);
    QFETCH(kvFakeFirmware::Greeting, greeting);
    QFETCH(int, waitMs);
    QFETCH(QStringList, wire);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    QVERIFY(tRig.startLog());
    tRig.firmware.setMachineType(QStringLiteral("Halvarn_8x8"));
    tRig.firmware.setBootOnOpen(300, deafMs, greeting);
    tRig.firmware.setIdleWaitMs(waitMs);
    QSignalSpy tConnected(tRig.printer, &kvPrinter::IsConnectedChanged);
    for (int tConnection = 1; tConnection <= 2; ++tConnection) {
        const int tFrom = tRig.firmware.lineCount();
        const int tStarts = tRig.repliesRead("start");
        tRig.firmware.resetMaxUnanswered();
        tRig.printer->connectToPrinter();
        // A line queued meanwhile waits for the printer's answer.
        tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
        QVERIFY(quietAfterStart(tRig, tStarts, kvPrinter::GreetingMs));
        QVERIFY(tRig.firmware.waitFor([&] { return tRig.printer->isConnected(); }, 10000));
        QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M105"), 5000, tFrom));
        QVERIFY(tRig.settle(300));
        QCOMPARE(tRig.firmware.boots(), tConnection);
        QCOMPARE(tRig.sentFrom(tFrom), wire);
        QCOMPARE(tRig.firmware.maxUnanswered(), 1);
        QCOMPARE(tConnected.count(), 2 * tConnection - 1);
        QCOMPARE(tConnected.last().at(1).toBool(), true);
        QCOMPARE(tRig.printer->name(), QStringLiteral("Halvarn 8x8"));

        tRig.printer->disconnectFromPrinter();
        QVERIFY(tRig.firmware.waitFor([&] { return !tRig.firmware.isHostAttached(); }));
    }
}

void tst_printerlink::slowBootIsIdentifiedOnce_data()
{
    QTest::addColumn<bool>("okFirst"); // Repetier: "ok" as it takes a line, before its output
    QTest::addColumn<int>("bootMs"); // it answers nothing until it greets; 0: no reset at open
    QTest::addColumn<int>("deafMs"); // lines that come meanwhile are lost
    QTest::addColumn<int>("screenMs"); // then its boot screen holds every answer
    QTest::addColumn<QStringList>("wire");
    QTest::addColumn<int>("inFlight"); // the most lines the board held unanswered at once

    const QStringList tSetUp {"M400", "M203 E3.0", "M92 E105", "M500", "M111 6", "M105"};
    const QStringList tOnce = QStringList {"M115"} + tSetUp;
    const QStringList tTwice = QStringList {"M115", "M115"} + tSetUp;
    for (const bool tOkFirst : {false, true}) {
        const char *tBoard = tOkFirst ? "Repetier, " : "";
        // Quiet for 4 s after its greeting (a Marlin 2.0 with a display): asked again after
        // 2 s, it answers both.
        QTest::addRow("%sboot screen of 4 s", tBoard)
            << tOkFirst << 300 << 0 << 4000 << tTwice << 2;
        QTest::addRow("%sboot screen of 600 ms", tBoard)
            << tOkFirst << 300 << 0 << 600 << tOnce << 1;
        // Its boot loader took the first "M115": only the second is answered.
        QTest::addRow("%sdeaf for 2 s at open", tBoard)
            << tOkFirst << 2000 << 2000 << 0 << tTwice << 1;
        // A board that does not reset when its port opens answers at once.
        QTest::addRow("%sno reset at open", tBoard) << tOkFirst << 0 << 0 << 0 << tOnce << 1;
    }
}

// A board is identified once whether its "ok" comes before or after its output, and whether it
// starts as its port opens and stays quiet after its greeting, for whatever reason: a Tovra's
// set-up lines and "M500" go once, each "ok" answers one line in order, and besides the "M115"s
// asked at most one line waits for its answer.
void tst_printerlink::slowBootIsIdentifiedOnce()
{
    QFETCH(bool, okFirst);
    QFETCH(int, bootMs);
    QFETCH(int, deafMs);
    QFETCH(int, screenMs);
    QFETCH(QStringList, wire);
    QFETCH(int, inFlight);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    QVERIFY(tRig.startLog());
    tRig.firmware.setMachineType(QStringLiteral("Halvarn_Tovra"));
    if (okFirst) {
        tRig.firmware.setFirmwareName(QStringLiteral("Repetier_1.0.3"));
        tRig.firmware.setReportStyle(kvFakeFirmware::ReportRepetier);
        tRig.firmware.setOkFirst(true);
    }
    tRig.firmware.setBootOnOpen(bootMs, deafMs,
        okFirst ? kvFakeFirmware::GreetingRepetier : kvFakeFirmware::GreetingMarlin);
    tRig.firmware.setBootScreenMs(screenMs);
    // The lines the board owes an answer, other than "M115", whenever another line comes.
    int tMostOwed = 0;
    QObject::connect(&tRig.firmware, &kvFakeFirmware::LineReceived, [&](const QString &pLine) {
        if (pLine != QLatin1String("M115"))
            tMostOwed = qMax(tMostOwed, owedBesidesIdentity(tRig.firmware));
    });
    QSignalSpy tConnected(tRig.printer, &kvPrinter::IsConnectedChanged);
    tRig.printer->connectToPrinter();
    tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
    // The link's clock moves on as long as the board stays quiet after its greeting.
    if (bootMs > 0)
        QVERIFY(quietAfterStart(tRig, 0, qMax(screenMs, deafMs)));
    QVERIFY(tRig.firmware.waitFor([&] { return tRig.printer->isConnected(); }, 15000));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M105")));
    QVERIFY(tRig.settle(300));

    QCOMPARE(tRig.sentFrom(0), wire);
    QCOMPARE(tConnected.count(), 1);
    QCOMPARE(tMostOwed, 1);
    QCOMPARE(tRig.firmware.maxUnanswered(), inFlight);
    QCOMPARE(tRig.printer->name(), QStringLiteral("Halvarn Tovra"));
    // Every line was answered: nothing waits.
    tRig.printer->sendCommandToPrinter(QStringLiteral("M114"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M114")));
}

void tst_printerlink::busyPrinterIsConnected_data()
{
    // What the board works on when the link opens its port: left by another program, or by
    // this link before the user disconnected it.
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("byThisLink");
    // Bytes of a line another program left half written: the first "M115" glues to them and is
    // lost.
    QTest::addColumn<QByteArray>("halfLine");
    // The board dies meanwhile.
    QTest::addColumn<bool>("dies");

    // Marlin reports its heaters while it waits for them.
    QTest::newRow("wait for heat left by another program")
        << "M109 S200" << false << QByteArray() << false;
    // It says "echo:busy: processing" while it homes.
    QTest::newRow("homing left at a disconnect") << "G28" << true << QByteArray() << false;
    QTest::newRow("homing, the first M115 lost") << "G28" << false << QByteArray("M10") << false;
    // A board that stops saying that it works is let go.
    QTest::newRow("homing, then dead") << "G28" << false << QByteArray() << true;
}

// A board busy with a long command answers "M115" once the command ends, and says meanwhile
// that it works: it is waited for (30 s here), asked once more, and identified once its command
// ends, with one line in flight.
void tst_printerlink::busyPrinterIsConnected()
{
    QFETCH(QString, command);
    QFETCH(bool, byThisLink);
    QFETCH(QByteArray, halfLine);
    QFETCH(bool, dies);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    QVERIFY(tRig.startLog());
    tRig.firmware.setMachineType(QStringLiteral("Halvarn_8x8"));
    // The command ends when the test says so.
    tRig.firmware.setHomingMs(-1);
    tRig.firmware.setHeatingRate(0.001);
    tRig.firmware.setWaitReportIntervalMs(50);
    tRig.firmware.setKeepAliveMs(50);
    if (byThisLink) {
        QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
        tRig.printer->sendCommandToPrinter(command);
        QVERIFY(tRig.firmware.waitForLine(command));
        tRig.printer->disconnectFromPrinter();
        QVERIFY(tRig.firmware.waitFor([&] { return !tRig.firmware.isHostAttached(); }));
    } else {
        QVERIFY(writeAsAnotherProgram(tRig.firmware, command.toUtf8() + '\n' + halfLine));
    }
    const int tFrom = tRig.firmware.lineCount();
    // The first "M115" as the board reads it.
    const QString tFirst = QString::fromUtf8(halfLine) + QStringLiteral("M115");
    int tMostOwed = 0;
    QObject::connect(&tRig.firmware, &kvFakeFirmware::LineReceived, [&](const QString &pLine) {
        if (pLine != QLatin1String("M115") && pLine != tFirst)
            tMostOwed = qMax(tMostOwed, owedBesidesIdentity(tRig.firmware));
    });
    QSignalSpy tConnected(tRig.printer, &kvPrinter::IsConnectedChanged);
    QSignalSpy tTimeOut(tRig.printer, &kvPrinter::ConnectionTimeOut);
    tRig.printer->connectToPrinter();

    // 30 s on the link's clock, a word of the board every 2 s; the time-out looks every 10 s.
    for (int tSeconds = 2; tSeconds <= 30; tSeconds += 2) {
        QVERIFY(tRig.waitForReply());
        tRig.advance(2000);
        if (tSeconds % 10 == 0)
            QVERIFY(QMetaObject::invokeMethod(tRig.printer, "onConnectTimeOutTimerTick"));
    }
    QCOMPARE(tTimeOut.count(), 0);
    QVERIFY(tRig.printer->isPortOpen());
    QCOMPARE(tRig.sentFrom(tFrom), (QStringList {tFirst, "M115"}));

    if (dies) {
        tRig.firmware.die();
        QVERIFY(tRig.settle());
        tRig.advance(10000);
        QVERIFY(QMetaObject::invokeMethod(tRig.printer, "onConnectTimeOutTimerTick"));
        QCOMPARE(tTimeOut.count(), 1);
        QVERIFY(!tRig.printer->isPortOpen());
        QCOMPARE(tConnected.count(), 0);
        return;
    }
    // The answers of the lines that waited are read one at a time.
    tRig.firmware.setSplitMode(kvFakeFirmware::SplitAt, 1);
    tRig.firmware.setSplitDelayMs(10);
    if (command == QLatin1String("G28"))
        tRig.firmware.endHoming();
    else
        tRig.firmware.setTemperature(0, 200.0);
    QVERIFY(tRig.firmware.waitFor([&] { return tRig.printer->isConnected(); }));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M105"), 5000, tFrom));
    QVERIFY(tRig.settle(300));
    QCOMPARE(tRig.sentFrom(tFrom), (QStringList {tFirst, "M115", "M111 6", "M105"}));
    QCOMPARE(tConnected.count(), 1);
    QCOMPARE(tMostOwed, 1);
    // Every line was answered: nothing waits.
    tRig.printer->sendCommandToPrinter(QStringLiteral("M114"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M114"), 5000, tFrom));
}

// What the board wrote while no host held its port answers nothing of the next connection.
void tst_printerlink::nothingReadFromBeforeTheOpen()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.printer->disconnectFromPrinter();
    QVERIFY(tRig.firmware.waitFor([&] { return !tRig.firmware.isHostAttached(); }));
    // A late "ok" of the last connection waits in the port.
    tRig.firmware.sendLine(QStringLiteral("ok"));
    tRig.firmware.setReplyDelayMs(100);
    const int tFrom = tRig.firmware.lineCount();
    tRig.firmware.resetMaxUnanswered();
    tRig.printer->connectToPrinter();
    tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
    QVERIFY(tRig.firmware.waitFor([&] { return tRig.printer->isConnected(); }));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M105"), 5000, tFrom));
    QVERIFY(tRig.settle(300));
    QCOMPARE(tRig.sentFrom(tFrom), (QStringList {"M115", "M400", "M111 6", "M105"}));
    QCOMPARE(tRig.firmware.maxUnanswered(), 1);
}

void tst_printerlink::okRightAfterStart_data()
{
    QTest::addColumn<bool>("apart"); // the "ok" comes in a later read than "start"
    QTest::newRow("one read") << false;
    QTest::newRow("read apart") << true;
}

// Teacup says "ok" right after "start", unasked: it answers no line. An "ok" to a line
// written after the "start" answers that line.
void tst_printerlink::okRightAfterStart()
{
    QFETCH(bool, apart);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    QVERIFY(tRig.startLog());
    tRig.firmware.setMachineType(QStringLiteral("Halvarn_8x8"));
    tRig.firmware.setReply(QStringLiteral("M115"), QByteArray());
    tRig.printer->connectToPrinter();
    tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M115")));
    if (apart) {
        tRig.firmware.sendRaw("start\n");
        QVERIFY(tRig.waitForReply());
        tRig.firmware.sendRaw("ok\n");
    } else {
        tRig.firmware.sendRaw("start\nok\n");
    }
    QVERIFY(tRig.waitForReply());
    QVERIFY(tRig.settle());
    QCOMPARE(tRig.sentFrom(0), QStringList {"M115"});
    tRig.firmware.sendRaw(tRig.firmware.identityReply() + "\nok\n");
    QVERIFY(tRig.firmware.waitFor([&] { return tRig.printer->isConnected(); }));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M105")));
    QVERIFY(tRig.settle());
    QCOMPARE(tRig.sentFrom(0), (QStringList {"M115", "M400", "M111 6", "M105"}));

    // The board restarts; the next lines are answered as usual.
    tRig.firmware.sendReset();
    QVERIFY(tRig.firmware.waitFor(
        [&] { return tRig.printer->statusString() == QLatin1String("The printer restarted."); }));
    const int tFrom = tRig.firmware.lineCount();
    tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
    tRig.printer->sendCommandToPrinter(QStringLiteral("M114"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M114"), 5000, tFrom));
    QCOMPARE(tRig.sentFrom(tFrom), (QStringList {"M400", "M114"}));
}

// A stray "ok" that ends in "start" comes while nothing is in flight: it answers no line written
// after it, however long that line takes. The firmware's next line, not a greeting, settles it.
void tst_printerlink::strayOkAnswersNoLaterLine()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    QVERIFY(tRig.startLog());
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.firmware.sendRaw("ok Autostart\n");
    QVERIFY(tRig.waitForReply("ok Autostart"));
    // Homing takes its time; the firmware says it is busy meanwhile.
    tRig.firmware.setUnansweredPrefix(QStringLiteral("G28"));
    const int tFrom = tRig.firmware.lineCount();
    tRig.printer->sendCommandToPrinter(QStringLiteral("G28"));
    tRig.printer->sendCommandToPrinter(QStringLiteral("M105"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G28"), 5000, tFrom));
    for (int i = 0; i < 2; ++i) {
        tRig.firmware.sendLine(QStringLiteral("echo:busy: processing"));
        QVERIFY(tRig.waitForReply("echo:busy"));
    }
    QVERIFY(tRig.settle());
    QCOMPARE(tRig.sentFrom(tFrom), QStringList {"G28"});
    // Homed: the check goes.
    tRig.firmware.sendLine(QStringLiteral("ok"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M105"), 5000, tFrom));
    QVERIFY(tRig.settle());
    QCOMPARE(tRig.sentFrom(tFrom), (QStringList {"G28", "M105"}));
}

// A line cut short by a reset, then "start" on a line of its own: the cut line is of the
// firmware as it was, and is never read later as a line of the restarted one.
void tst_printerlink::cutLineBeforeAPlainStart()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QVERIFY(tRig.settle());
    QSignalSpy tReadings(tRig.printer, &kvPrinter::ExtruderTempChange);
    tRig.firmware.sendRaw("ok T:99.00 /0.00 B:25.00 /0.00 @:0 B@:0 start\nstart\n");
    QVERIFY(tRig.firmware.waitFor(
        [&] { return tRig.printer->statusString() == QLatin1String("The printer restarted."); }));
    tRig.firmware.sendRaw("ok T:30.00 /0.00 B:25.00 /0.00 @:0 B@:0\n");
    const auto tRead = [&](float pValue) {
        return std::any_of(tReadings.cbegin(), tReadings.cend(),
            [&](const QList<QVariant> &pReading) { return pReading.at(2).toFloat() == pValue; });
    };
    QVERIFY(tRig.firmware.waitFor([&] { return tRead(30.0f); }));
    QVERIFY(!tRead(99.0f));
}

void tst_printerlink::heatersOffReachPrinterBeforeClose()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.printer->heatPrinter(true);
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M140 S105")));
    const int tFrom = tRig.firmware.lineCount();
    // As the main window does when it closes: heaters off, then disconnect at once.
    tRig.printer->heatPrinter(false);
    tRig.printer->disconnectFromPrinter();
    QVERIFY(tRig.firmware.waitForLineCount(tFrom + 2, 3000));
    QCOMPARE(tRig.sentFrom(tFrom), (QStringList {"M104 S0 T0", "M140 S0"}));
    QVERIFY(!tRig.printer->isConnected());
    QCOMPARE(tRig.printer->bedTemp(), 0.0f);
}

void tst_printerlink::disconnectMidPrint()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra")));
    QStringList tLines;
    for (int i = 0; i < 2000; ++i) {
        tLines << QStringLiteral("G1 X%1").arg(i);
    }
    tRig.firmware.setReplyDelayMs(5);
    QVERIFY(tRig.startPrint(tLines));
    QSignalSpy tConnected(tRig.printer, &kvPrinter::IsConnectedChanged);
    QSignalSpy tPrinting(tRig.printer, &kvPrinter::IsPrintingChanged);
    QVERIFY(tRig.firmware.waitForLineCount(20));

    tRig.firmware.hangUp();
    QVERIFY(tConnected.wait(3000));
    const double tCpu = kvPrinterTestRig::cpuSeconds();
    QTest::qWait(1000);
    QVERIFY2(kvPrinterTestRig::cpuSeconds() - tCpu < 0.5, "busy after the device went away");

    QCOMPARE(tConnected.count(), 1);
    QCOMPARE(tConnected.at(0).at(1).toBool(), false);
    QVERIFY(!tPrinting.isEmpty());
    QCOMPARE(tPrinting.last().at(1).toBool(), false);
    QVERIFY(!tRig.printer->isPrinting());
    QVERIFY(!tRig.printer->isWaitingToPrint());
    QVERIFY(tRig.printer->statusString().startsWith(QStringLiteral("Lost the connection")));
    // The next print starts from the first line.
    QCOMPARE(tRig.printer->currentPrinterFile()->PrintQueueCount(), tLines.size());

    // Commands are dropped, nothing crashes; a new handshake can follow.
    tRig.printer->move(Kv::Defines::CoordinateX, 1.0f);
    tRig.printer->print();
    QVERIFY(!tRig.printer->isPrinting());
}

// The errors QSerialPort reports when the device goes away lose the link; a line error does
// not.
void tst_printerlink::portErrorLosesTheLink_data()
{
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<bool>("lost");

    // A hang-up reads as an end of file.
    QTest::newRow("read error") << QSerialPort::ReadError << true;
    // A write to a hung-up line fails with EIO.
    QTest::newRow("resource error") << QSerialPort::ResourceError << true;
    QTest::newRow("write error") << QSerialPort::WriteError << true;
    QTest::newRow("parity error") << QSerialPort::ParityError << false;
    QTest::newRow("framing error") << QSerialPort::FramingError << false;
    QTest::newRow("time-out") << QSerialPort::TimeoutError << false;
}

void tst_printerlink::portErrorLosesTheLink()
{
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(bool, lost);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QStringList tSignals;
    QObject::connect(
        tRig.printer, &kvPrinter::PortLost, this, [&] { tSignals << QStringLiteral("lost"); });
    QObject::connect(tRig.printer, &kvPrinter::IsConnectedChanged, this,
        [&](kvPrinter *, bool pValue) { tSignals << QStringLiteral("connected %1").arg(pValue); });

    QVERIFY(QMetaObject::invokeMethod(
        tRig.printer, "onSerialError", Q_ARG(QSerialPort::SerialPortError, error)));
    if (!lost) {
        // The link goes on: a command still reaches the firmware.
        const int tFrom = tRig.firmware.lineCount();
        tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
        QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M400"), 5000, tFrom));
        QVERIFY(tRig.settle());
        QVERIFY(tRig.printer->isConnected());
        QVERIFY2(tSignals.isEmpty(), qPrintable(tSignals.join(QLatin1Char('|'))));
        return;
    }
    QVERIFY(tRig.firmware.waitFor([&] { return !tRig.printer->isConnected(); }));
    // Told before the connected flag.
    QCOMPARE(tSignals, (QStringList {"lost", "connected 0"}));
    QCOMPARE(tRig.printer->statusString(),
        QStringLiteral("Lost the connection to the printer on ") + tRig.firmware.portPath()
            + QStringLiteral("."));
    QVERIFY(tRig.firmware.waitFor([&] { return !tRig.firmware.isHostAttached(); }, 5000));
}

void tst_printerlink::garbageOnTheLine()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.firmware.setGarbageEvery(3);
    QStringList tLines;
    for (int i = 0; i < 300; ++i) {
        tLines << QStringLiteral("G1 X%1 Y%1").arg(i);
    }
    QVERIFY(tRig.startPrint(tLines));
    QVERIFY(tRig.waitForPrintEnd(20000));
    const QStringList tSent = tRig.sentFrom(0);
    const int tAt = tSent.indexOf(QStringLiteral("M114"));
    QCOMPARE(tSent.mid(tAt + 1, tLines.size()), tLines);
    QVERIFY(tRig.printer->isConnected());
}

void tst_printerlink::silenceMidPrint()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QStringList tLines;
    for (int i = 0; i < 100; ++i) {
        tLines << QStringLiteral("G1 X%1").arg(i);
    }
    tRig.firmware.setSilentAfterLines(10);
    QVERIFY(tRig.startPrint(tLines));
    QVERIFY(tRig.settle(300));

    const double tCpu = kvPrinterTestRig::cpuSeconds();
    QTest::qWait(500);
    QVERIFY(kvPrinterTestRig::cpuSeconds() - tCpu < 0.3);
    QMetaObject::invokeMethod(tRig.printer, "onWaitingResponseTimerTimeout");
    QVERIFY(tRig.printer->isPrinting());
    QCOMPARE(tRig.printer->statusString(), QStringLiteral("Waiting for the printer to answer..."));

    // The printer answers again: the stream goes on, and Stop still works.
    const int tFrom = tRig.firmware.lineCount();
    tRig.firmware.setSilent(false);
    tRig.firmware.sendLine(QStringLiteral("ok"));
    QVERIFY(tRig.firmware.waitForLineCount(tFrom + 5));
    tRig.printer->killPrint();
    QVERIFY(!tRig.printer->isPrinting());
}

void tst_printerlink::resetMidPrint_data()
{
    QTest::addColumn<QByteArray>("cut"); // what the reset cut short, right before "start"
    QTest::newRow("start on its own line") << QByteArray();
    QTest::newRow("after a cut line") << QByteArray("echo:busy: proc");
    QTest::newRow("after a cut ok") << QByteArray("ok T:2");
    QTest::newRow("after a junk byte") << QByteArray("~");
}

// A board that resets mid-print (a power glitch; the USB link stays) forgot the print: no
// further line of it goes out, and it is not said to be finished.
void tst_printerlink::resetMidPrint()
{
    QFETCH(QByteArray, cut);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QStringList tLines;
    for (int i = 0; i < 2000; ++i) {
        tLines << QStringLiteral("G1 X%1").arg(i);
    }
    tRig.firmware.setReplyDelayMs(5);
    QVERIFY(tRig.startPrint(tLines));
    QVERIFY(tRig.firmware.waitForLineCount(20));
    QSignalSpy tPrinting(tRig.printer, &kvPrinter::IsPrintingChanged);
    QSignalSpy tFinished(tRig.printer, &kvPrinter::PrintProcessFinished);
    tRig.firmware.sendResetCutting(cut);
    QVERIFY(tPrinting.wait(3000));

    QVERIFY(!tRig.printer->isPrinting());
    QVERIFY(!tRig.printer->isHeating());
    // The firmware forgot its targets: the printer is not heated any more either.
    QVERIFY(!tRig.printer->isHeated());
    QVERIFY(tRig.printer->isConnected());
    QCOMPARE(tRig.printer->statusString(),
        QStringLiteral("The printer restarted; the print was stopped."));
    QCOMPARE(tRig.printer->currentPrinterFile()->PrintQueueCount(), tLines.size());
    // What came before the greeting was of the firmware before the reset: a report cut
    // short is not read.
    QVERIFY(tRig.printer->extruderTemp(0) > 2.0f);
    // Behind a sentinel, nothing more of the print went out.
    const int tFrom = tRig.firmware.lineCount();
    tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M400"), 5000, tFrom));
    QVERIFY(tRig.settle());
    for (const QString &tLine : tRig.sentFrom(tFrom))
        QVERIFY2(!tLine.startsWith(QLatin1String("G1 X")), qPrintable(tLine));
    QCOMPARE(tFinished.count(), 0);
}

void tst_printerlink::restartOnlyWithAGreeting_data()
{
    QTest::addColumn<bool>("reset");
    // A reset: the line it cuts short before "start"; otherwise a line the firmware says.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<kvFakeFirmware::Greeting>("greeting"); // after "start"
    // The greeting, or the "ok" after the line, comes in a later read.
    QTest::addColumn<bool>("apart");
    // The board greets this long after "start" (its boot loader waits first); 0: at once.
    QTest::addColumn<int>("lateMs");
    // A temperature report comes before the "ok" after the line.
    QTest::addColumn<bool>("report");

    // A board that restarts greets: whatever the reset cut, "start" is a restart.
    const auto tReset
        = [](const char *pName, const QByteArray &pCut, kvFakeFirmware::Greeting pGreeting,
              bool pApart = false, int pLateMs = 0) {
              QTest::newRow(pName) << true << pCut << pGreeting << pApart << pLateMs << false;
          };
    tReset("start alone", "", kvFakeFirmware::GreetingMarlin);
    tReset("start alone, no greeting", "", kvFakeFirmware::GreetingNone);
    tReset("cut inside a word", "echo:busy: proc", kvFakeFirmware::GreetingMarlin);
    tReset("cut after a blank", "echo:busy: ", kvFakeFirmware::GreetingMarlin);
    tReset("cut after a colon", "echo:", kvFakeFirmware::GreetingMarlin);
    tReset("cut ok inside a number", "ok T:2", kvFakeFirmware::GreetingMarlin);
    tReset("cut ok after a blank", "ok T:21.30 ", kvFakeFirmware::GreetingMarlin);
    tReset("cut ok after a colon", "ok T:", kvFakeFirmware::GreetingMarlin);
    tReset("cut ok", "o", kvFakeFirmware::GreetingMarlin);
    tReset("cut after a junk byte", "~", kvFakeFirmware::GreetingMarlin);
    tReset("Marlin 1.1, cut ok after a blank", "ok T:21.30 ", kvFakeFirmware::GreetingMarlin11);
    tReset("Repetier, cut report", "T:25.47 /230 B:", kvFakeFirmware::GreetingRepetier);
    tReset("greeting apart, cut ok after a blank", "ok T:21.30 ", kvFakeFirmware::GreetingMarlin,
        true);
    tReset("greeting apart, cut after a colon", "echo:", kvFakeFirmware::GreetingRepetier, true);
    tReset("greeting apart, cut ok", "ok T:2", kvFakeFirmware::GreetingMarlin11, true);
    // However late the greeting comes (on the link's clock), nothing settles the cut line
    // before it.
    tReset("greeting 500 ms late, cut ok", "ok T:2", kvFakeFirmware::GreetingMarlin, false, 500);
    // A Prusa MK3's boot loader waits for a flash update first.
    tReset("greeting 2.2 s late, cut ok after a blank", "ok T:21.30 ",
        kvFakeFirmware::GreetingMarlin, false, 2200);
    // Repetier on a board whose boot loader cleared the reset cause.
    tReset("Repetier without a reset cause, cut ok after a blank", "ok T:21.30 ",
        kvFakeFirmware::GreetingRepetierNoCause);
    tReset("Repetier without a reset cause, greeting apart",
        "echo:", kvFakeFirmware::GreetingRepetierNoCause, true);
    // Marlin 1.x whose boot loader cleared the reset cause greets with "echo:" and its banner;
    // a Prusa says its version before its reset cause. A line that is neither a greeting nor an
    // answer settles nothing.
    tReset("Marlin 1.1 without a reset cause, cut ok after a blank", "ok T:21.30 ",
        kvFakeFirmware::GreetingMarlin11NoCause);
    tReset("Prusa, cut ok after a blank", "ok T:21.30 ", kvFakeFirmware::GreetingPrusa);
    tReset("Prusa, cut after a blank", "echo:busy: ", kvFakeFirmware::GreetingPrusa);
    tReset("Prusa, cut ok after a colon", "ok T:", kvFakeFirmware::GreetingPrusa);
    tReset("Prusa, cut after a junk byte", "~", kvFakeFirmware::GreetingPrusa);
    // Every board's greeting, 2.5 s after the cut line.
    const QVector<QPair<const char *, kvFakeFirmware::Greeting>> tBoards {
        {"Marlin 2.1", kvFakeFirmware::GreetingMarlin},
        {"Marlin 1.1", kvFakeFirmware::GreetingMarlin11},
        {"Marlin 1.1 without a reset cause", kvFakeFirmware::GreetingMarlin11NoCause},
        {"Prusa", kvFakeFirmware::GreetingPrusa}, {"Repetier", kvFakeFirmware::GreetingRepetier},
        {"Repetier without a reset cause", kvFakeFirmware::GreetingRepetierNoCause}};
    for (const auto &tBoard : tBoards) {
        QTest::addRow("%s, greeting 2.5 s late, cut ok after a blank", tBoard.first)
            << true << QByteArray("ok T:21.30 ") << tBoard.second << false << 2500 << false;
    }

    // Lines that only end in "start", then the "ok" of the move in flight: no board restarted.
    const auto tLine = [](const char *pName, const QByteArray &pLine, bool pApart = false,
                           bool pReport = false) {
        QTest::newRow(pName) << false << pLine << kvFakeFirmware::GreetingNone << pApart << 0
                             << pReport;
    };
    tLine("M118 echo", "echo:Autostart");
    tLine("M118 echo, ok apart", "echo:Autostart", true);
    tLine("Klipper macro", "// Running print_start");
    tLine("Klipper macro, ok apart", "// Running print_start", true);
    tLine("Klipper echo", "// Autostart", true);
    tLine("screen text", "echo:Press to start");
    tLine("a restart named", "echo:Fix the error and use M999 to restart", true);
    tLine("host action", "//action:start", true);
    // An "ok" that ends so answers the move itself once the board's next line is no greeting.
    tLine("ok that ends in start", "ok Autostart", true);
    // A report is no greeting: the cut-looking "ok" answers the move.
    tLine("ok that ends in start, then a report", "ok T:21.30 start", false, true);
    tLine("ok that ends in start, then a report apart", "ok T:21.30 start", true, true);
    // A busy line settles it, with no "ok" after it.
    tLine("ok that ends in start, then a busy line", "ok Autostart\necho:busy: processing");
    // So does a report (above) or an "ok"; a setting's echo before it settles nothing.
    tLine("cut-looking ok, then a busy line", "ok T:21.30 start\necho:busy: processing");
    tLine("cut-looking ok, then Repetier's idle wait", "ok Autostart\nwait");
    tLine("cut-looking ok, then an ok", "ok T:21.30 start", true);
    tLine("cut-looking ok, a setting's echo, then an ok",
        "ok T:21.30 start\necho:  M301 P22.20 I1.08 D114.00", true);
}

// Whether a board restarted is read from what it says after "start": a restarted board
// forgot the print (no further line goes out, the cut "ok" answers no line, the heaters are
// off, the print is not finished); a line that only ends in "start" changes nothing.
void tst_printerlink::restartOnlyWithAGreeting()
{
    QFETCH(bool, reset);
    QFETCH(QByteArray, text);
    QFETCH(kvFakeFirmware::Greeting, greeting);
    QFETCH(bool, apart);
    QFETCH(int, lateMs);
    QFETCH(bool, report);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    QVERIFY(tRig.startLog());
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    // Each move stays in flight until the test answers it.
    tRig.firmware.setUnansweredPrefix(QStringLiteral("G1 X"));
    QVERIFY(tRig.startPrint({"G1 X1", "G1 X2", "G1 X3", "G1 X4"}));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X1")));
    QVERIFY(tRig.settle());
    tRig.firmware.sendLine(QStringLiteral("ok"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X2")));
    QVERIFY(tRig.settle());
    QVERIFY(tRig.printer->isHeated());
    QSignalSpy tStatus(tRig.printer, &kvPrinter::StatusChanged);
    QSignalSpy tFinished(tRig.printer, &kvPrinter::PrintProcessFinished);
    QSignalSpy tStopped(tRig.printer, &kvPrinter::PrintStopped);
    const int tFrom = tRig.firmware.lineCount();

    if (reset) {
        if (lateMs > 0)
            tRig.firmware.sendResetGreetingLate(text, greeting);
        else
            tRig.firmware.sendResetCutting(text, apart ? kvFakeFirmware::GreetingNone : greeting);
        if (apart || lateMs > 0) {
            QVERIFY(tRig.waitForReply());
            QVERIFY(tRig.settle());
            // Nothing answered the move: nothing went out meanwhile.
            QCOMPARE(tRig.firmware.lineCount(), tFrom);
            tRig.advance(lateMs);
            if (lateMs > 0)
                tRig.firmware.sendLateGreeting();
            else
                tRig.firmware.sendGreeting(greeting);
        }
        QVERIFY(tStopped.wait(10000));
        QCOMPARE(tRig.printer->statusString(),
            QStringLiteral("The printer restarted; the print was stopped."));
        QVERIFY(!tRig.printer->isPrinting());
        QVERIFY(!tRig.printer->isHeated());
        QVERIFY(tRig.printer->isConnected());
        // Behind a sentinel, nothing more of the print went out.
        tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
        QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M400"), 5000, tFrom));
        QVERIFY(tRig.settle());
        QCOMPARE(tRig.sentFrom(tFrom), QStringList {"M400"});
        QCOMPARE(tFinished.count(), 0);
        return;
    }

    // What follows the line: a report and its "ok", or the move's "ok" unless the line is one.
    const QByteArray tThen = report ? tRig.firmware.temperatureReport() + "\nok\n"
        : text.startsWith("ok")     ? QByteArray()
                                    : QByteArray("ok\n");
    if (apart) {
        tRig.firmware.sendRaw(text + '\n');
        QVERIFY(tRig.waitForReply());
        tRig.firmware.sendRaw(tThen.isEmpty() ? QByteArray("ok\n") : tThen);
    } else {
        tRig.firmware.sendRaw(text + '\n' + tThen);
    }
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X3"), 10000, tFrom));
    QVERIFY(tRig.settle());
    QCOMPARE(tRig.sentFrom(tFrom), QStringList {"G1 X3"});
    QVERIFY(tRig.printer->isPrinting());
    // (A line with a reading, "ok T:21.30", is read as a report of a cold extruder.)
    QVERIFY(tRig.printer->isHeated() || report || text.contains("T:"));
    QVERIFY(!tRig.statusSaid(tStatus, QStringLiteral("The printer restarted")));
    QCOMPARE(tStopped.count(), 0);
    // The print runs to its end.
    tRig.firmware.setUnansweredPrefix(QString());
    tRig.firmware.sendLine(QStringLiteral("ok"));
    QVERIFY(tRig.waitForPrintEnd(5000));
    QCOMPARE(tFinished.count(), 1);
}

void tst_printerlink::identityWithMoreKeys()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.open());
    tRig.firmware.setReply(QStringLiteral("M115"),
        "FIRMWARE_NAME:Marlin 2.1.2 (Jan 1 2024) SOURCE_CODE_URL:github.com/MarlinFirmware/Marlin "
        "PROTOCOL_VERSION:1.0 MACHINE_TYPE:Halvarn_8x8 EXTRUDER_COUNT:2 TEMP_SENSOR_COUNT:2 "
        "HEATER_COUNT:2 UUID:cede2a2f-41a2-4748-9b12-c55c62f367ff\n"
        "Cap:SERIAL_XON_XOFF:0\nCap:AUTOREPORT_TEMP:1\nok\n");
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8"), 2));
    QCOMPARE(tRig.printer->extruderCount(), 2);
    QCOMPARE(tRig.printer->firmware()->Name(), QStringLiteral("Marlin 2.1.2 (Jan 1 2024)"));
    QCOMPARE(
        tRig.printer->firmware()->UUID(), QStringLiteral("cede2a2f-41a2-4748-9b12-c55c62f367ff"));
}

void tst_printerlink::disconnectEndsThePrint_data()
{
    QTest::addColumn<QString>("state");

    QTest::newRow("printing") << "printing";
    QTest::newRow("waiting") << "waiting";
    QTest::newRow("paused") << "paused";
}

void tst_printerlink::disconnectEndsThePrint()
{
    QFETCH(QString, state);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra")));
    tRig.firmware.setUnansweredPrefix(QStringLiteral("G1 X"));
    QStringList tLines;
    for (int i = 1; i <= 50; ++i) {
        tLines << QStringLiteral("G1 X%1").arg(i);
    }
    if (state == QLatin1String("waiting")) {
        tRig.printer->setPrinterFile(tRig.makeFile(tLines));
        tRig.printer->print();
        QVERIFY(tRig.printer->isWaitingToPrint());
    } else {
        QVERIFY(tRig.startPrint(tLines));
        // Twenty lines in, the print is in the middle of its file.
        for (int i = 1; i <= 20; ++i) {
            QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X%1").arg(i)));
            tRig.firmware.sendLine(QStringLiteral("ok"));
        }
        QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X21")));
        if (state == QLatin1String("paused")) {
            tRig.firmware.sendButtonCode(kvFakeFirmware::ButtonPause);
            QVERIFY(tRig.firmware.waitFor([&] { return tRig.printer->isPaused(); }));
        }
    }
    QVERIFY(tRig.settle());
    QSignalSpy tPrinting(tRig.printer, &kvPrinter::IsPrintingChanged);
    QSignalSpy tPaused(tRig.printer, &kvPrinter::IsPausedChanged);
    QSignalSpy tWaiting(tRig.printer, &kvPrinter::IsWaitingToPrintChanged);
    QSignalSpy tStatus(tRig.printer, &kvPrinter::PrintingStatusChanged);

    tRig.printer->disconnectFromPrinter();
    QVERIFY(!tRig.printer->isPrinting());
    QVERIFY(!tRig.printer->isPaused());
    QVERIFY(!tRig.printer->isWaitingToPrint());
    QCOMPARE(tPrinting.count(), state == QLatin1String("printing") ? 1 : 0);
    QCOMPARE(tPaused.count(), state == QLatin1String("paused") ? 1 : 0);
    QCOMPARE(tWaiting.count(), state == QLatin1String("waiting") ? 1 : 0);
    QVERIFY(tRig.printer->statusString().endsWith(QStringLiteral("the print was stopped.")));
    QCOMPARE(tRig.printer->currentPrinterFile()->PrintQueueCount(), tLines.size());
    // The print status does not tick on.
    QTest::qWait(1200);
    QCOMPARE(tStatus.count(), 0);

    // Connected again: identified, and no line of the old print goes out.
    const int tFrom = tRig.firmware.lineCount();
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra")));
    QVERIFY(tRig.settle(200));
    const QStringList tSent = tRig.sentFrom(tFrom);
    QCOMPARE(tSent.first(), QStringLiteral("M115"));
    for (const QString &tLine : tSent) {
        QVERIFY2(!tLine.startsWith(QLatin1String("G1 X")), qPrintable(tLine));
    }
    QVERIFY(!tRig.printer->isPrinting());
}

void tst_printerlink::replyReadWhileDisconnecting()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    // An identity reply is already on the line when the disconnect begins.
    tRig.firmware.setReply(QStringLiteral("M115"), QByteArray());
    const int tFrom = tRig.firmware.lineCount();
    tRig.printer->connectToPrinter();
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M115"), 3000, tFrom));
    QVERIFY(tRig.settle());
    tRig.firmware.sendRaw(tRig.firmware.identityReply() + "\nok\n");
    QSignalSpy tConnected(tRig.printer, &kvPrinter::IsConnectedChanged);
    tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
    tRig.printer->disconnectFromPrinter();

    QVERIFY(!tRig.printer->isConnected());
    QCOMPARE(tConnected.count(), 1);
    QCOMPARE(tConnected.at(0).at(1).toBool(), false);
    QVERIFY(tRig.firmware.waitFor([&] { return !tRig.firmware.isHostAttached(); }, 3000));
}

void tst_printerlink::disconnectSwitchesHeatersOff_data()
{
    QTest::addColumn<bool>("heatButton");
    QTest::newRow("heat button") << true;
    QTest::newRow("bed heated from the printer window") << false;
}

void tst_printerlink::disconnectSwitchesHeatersOff()
{
    QFETCH(bool, heatButton);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8"), 2));
    if (heatButton) {
        tRig.printer->heatPrinter(true);
        QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M140 S105")));
    } else {
        QMetaObject::invokeMethod(
            tRig.printer, "onPrinterConfigHeatBed", Q_ARG(bool, true), Q_ARG(float, 60.0f));
        QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M140 S60")));
    }
    QVERIFY(tRig.settle());
    const int tFrom = tRig.firmware.lineCount();
    QSignalSpy tHeating(tRig.printer, &kvPrinter::IsHeatingChanged);

    // The user disconnects, then closes the program.
    tRig.printer->disconnectFromPrinter();
    tRig.printer->heatPrinter(false);
    QVERIFY(tRig.firmware.waitFor([&] { return !tRig.firmware.isHostAttached(); }, 3000));
    QCOMPARE(tRig.sentFrom(tFrom), (QStringList {"M104 S0 T0", "M104 S0 T1", "M140 S0"}));
    QCOMPARE(tRig.firmware.target(0), 0.0);
    QCOMPARE(tRig.firmware.target(1), 0.0);
    QCOMPARE(tRig.firmware.target(-1), 0.0);
    QVERIFY(!tRig.printer->isHeating());
    if (heatButton)
        QCOMPARE(tHeating.count(), 1);
}

void tst_printerlink::closedPortKeepsHeaterState()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.printer->heatPrinter(true);
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M140 S105")));
    QVERIFY(tRig.settle());
    // The printer stops answering; a new handshake times out and closes the port.
    tRig.firmware.setSilent(true);
    tRig.printer->setConnectTimeOutInterval(200);
    QSignalSpy tTimeOut(tRig.printer, &kvPrinter::ConnectionTimeOut);
    tRig.printer->connectToPrinter();
    QVERIFY(tTimeOut.wait(3000));
    QSignalSpy tHeating(tRig.printer, &kvPrinter::IsHeatingChanged);

    // Heaters off cannot be sent: the printer is still heating as far as anyone knows.
    tRig.printer->heatPrinter(false);
    QVERIFY(tRig.printer->isHeating());
    QCOMPARE(tHeating.count(), 0);
    QCOMPARE(tRig.firmware.target(-1), 105.0);
}

void tst_printerlink::noSecondIdentificationDuringAPrint_data()
{
    QTest::addColumn<QString>("state");

    QTest::newRow("printing") << "printing";
    QTest::newRow("waiting") << "waiting";
    QTest::newRow("paused") << "paused";
}

void tst_printerlink::noSecondIdentificationDuringAPrint()
{
    QFETCH(QString, state);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra")));
    tRig.firmware.setUnansweredPrefix(QStringLiteral("G1 X"));
    tRig.printer->setFilamentType(Kv::Defines::FilamentTypePLA);
    QVERIFY(tRig.enterPrintState(state, {"G1 X1", "G1 X2", "G1 X3", "G1 X4"}));
    if (state == QLatin1String("paused")) {
        QVERIFY(tRig.settle());
        tRig.firmware.sendLine(QStringLiteral("ok"));
    }
    QVERIFY(tRig.settle());
    const int tFrom = tRig.firmware.lineCount();
    QSignalSpy tConnected(tRig.printer, &kvPrinter::IsConnectedChanged);
    QSignalSpy tStatus(tRig.printer, &kvPrinter::StatusChanged);

    tRig.printer->connectToPrinter();
    // The move in flight ends: anything queued meanwhile would go now.
    if (tRig.firmware.line(tFrom - 1).startsWith(QLatin1String("G1 X"))) {
        tRig.firmware.sendLine(QStringLiteral("ok"));
    }
    QVERIFY(tRig.settle(200));
    for (const QString &tLine : tRig.sentFrom(tFrom)) {
        QVERIFY2(
            tLine != QLatin1String("M115") && tLine != QLatin1String("M500"), qPrintable(tLine));
    }
    QCOMPARE(tConnected.count(), 0);
    QVERIFY(tRig.printer->isConnected());
    QVERIFY(!tStatus.isEmpty());
    QVERIFY(tStatus.first().at(1).toString().startsWith(QStringLiteral("The printer is busy")));
    // The targets of the print stay.
    QCOMPARE(tRig.printer->extruderDesiredTemp(0), 190.0f);
    QCOMPARE(tRig.printer->bedDesiredTemp(), 50.0f);
}

void tst_printerlink::noPrintDuringIdentification()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra")));
    // The printer is chosen again: its identity reply is still on its way when Print comes.
    tRig.firmware.setReplyDelayMs(100);
    const int tFrom = tRig.firmware.lineCount();
    tRig.printer->connectToPrinter();
    tRig.printer->setPrinterFile(tRig.makeFile({"G1 X1", "G1 X2"}));
    tRig.printer->print();
    QMetaObject::invokeMethod(tRig.printer, "onCheckHeatTimerTick", Q_ARG(bool, true));
    QVERIFY(!tRig.printer->isPrinting());
    QVERIFY(tRig.printer->isWaitingToPrint());

    // Once identified, the next temperature checks heat and start it, after the set-up lines.
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M111 6"), 5000, tFrom));
    QVERIFY(tRig.settle(300));
    QVERIFY(!tRig.printer->isPrinting());
    for (int i = 0; i < 3 && !tRig.printer->isPrinting(); ++i) {
        QMetaObject::invokeMethod(tRig.printer, "onCheckHeatTimerTick", Q_ARG(bool, true));
        QVERIFY(tRig.settle(300));
    }
    QVERIFY2(tRig.firmware.waitForLine(QStringLiteral("G1 X2"), 5000, tFrom),
        qPrintable(tRig.sentFrom(tFrom).join(QLatin1Char('|'))));
    const QStringList tSent = tRig.sentFrom(tFrom);
    const int tSetUp = tSent.indexOf(QStringLiteral("M111 6"));
    QVERIFY2(tSetUp > tSent.indexOf(QStringLiteral("M500"))
            && tSetUp < tSent.indexOf(QStringLiteral("M114")),
        qPrintable(tSent.join(QLatin1Char('|'))));
}

void tst_printerlink::longPrintArrivesWhole()
{
    // The sanitizer build is several times slower; it checks a shorter print.
    const int tCount = kvPrinterTestRig::underSanitizer() ? 20000 : 100000;
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra")));
    tRig.firmware.setSplitMode(kvFakeFirmware::SplitRandom);
    tRig.firmware.setRandomSeed(7);
    QObject::connect(
        tRig.printer, &kvPrinter::PrintProcessFinished, tRig.printer, &kvPrinter::killPrint);

    QStringList tLines;
    tLines.reserve(tCount);
    for (int i = 0; i < tCount; ++i) {
        tLines << QStringLiteral("G1 X%1.5 Y%2 E%3 ; move").arg(i % 200).arg(i % 97).arg(i);
    }
    QVERIFY(tRig.startPrint(tLines));
    tRig.firmware.setFastOk(true);
    QVERIFY(tRig.waitForPrintEnd(240000));

    QStringList tExpected {"M114"};
    for (const QString &tLine : qAsConst(tLines)) {
        tExpected << kvGCode(tLine).Cleaned();
    }
    tExpected << QStringList {
        "M101", "M84", "G91", "G1 Z20 F4800", "G90", "G28 X0", "G28 Y0", "M104 S0 T0", "M140 S0"};
    const QStringList tSent = tRig.sentFrom(0);
    const int tAt = tSent.indexOf(QStringLiteral("M114"));
    QVERIFY(tAt > 0);
    const QStringList tStream = tSent.mid(tAt);
    QCOMPARE(tStream.size(), tExpected.size());
    QVERIFY(tStream == tExpected);
    QCOMPARE(tRig.printer->printingProgress(), 100);
}

void tst_printerlink::destroyingLeavesBorrowedFileAlive()
{
    kvPrinterFile tFile;
    QPointer<kvPrinterFile> tOwn;
    {
        kvPrinter tPrinter {QStringLiteral("/dev/null-printer")};
        tPrinter.setPrinterFile(&tFile);
        tPrinter.setPrinterFile(QStringLiteral("batch.gcode"));
        tOwn = tPrinter.currentPrinterFile();
        QVERIFY(tOwn);
        QCOMPARE(tPrinter.printerFile(), QStringLiteral("batch.gcode"));
    }
    QVERIFY(!tOwn);
    QCOMPARE(tFile.fileName(), QString());
}

KV_TEST_MAIN(tst_printerlink)
#include "tst_printerlink.moc"
