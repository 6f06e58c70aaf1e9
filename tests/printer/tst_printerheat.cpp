#include "kvPrinterTestRig.h"
#include "kvTestSupport.h"

#include <QSignalSpy>

using Kv::Defines::kvActiveExtruder;
using Kv::Defines::kvFilamentType;

Q_DECLARE_METATYPE(kvActiveExtruder)
Q_DECLARE_METATYPE(kvFilamentType)

namespace {

// A printer identified from a reply alone; its port stays closed.
std::unique_ptr<kvPrinter> identifiedPrinter(int pExtruders)
{
    kvPrinterTestRig::loadPrinterTypes();
    std::unique_ptr<kvPrinter> tPrinter(new kvPrinter(QStringLiteral("/dev/null-printer")));
    tPrinter->parseFirmware(
        QStringLiteral("FIRMWARE_NAME:Marlin MACHINE_TYPE:Halvarn_8x8 EXTRUDER_COUNT:%1\nok\n")
            .arg(pExtruders));
    return tPrinter;
}

} // namespace

// Temperature reports, the heated test, heater commands, targets and the temperature poll.
class tst_printerheat : public QObject
{
    Q_OBJECT

private slots:
    void temperatureReport_data();
    void temperatureReport();
    void reportStartsPrint_data();
    void reportStartsPrint();
    void heatedTest_data();
    void heatedTest();
    void heaterCommands_data();
    void heaterCommands();
    void filamentType_data();
    void filamentType();
    void okAfterInterval_data();
    void okAfterInterval();
    void pollTick_data();
    void pollTick();
    void printHeatsWithReportsWithoutPower();
    void boardWithoutTargetsAfterOneWithThem();
    void heatingFollowsTheTargets_data();
    void heatingFollowsTheTargets();
    void reportBeforeAHeaterCommand_data();
    void reportBeforeAHeaterCommand();
    void printAfterOthersSetTheTargets_data();
    void printAfterOthersSetTheTargets();
    void reportOfTheLastTargetsBeforeTheirAnswers();
    void printRunsAtItsOwnTargets_data();
    void printRunsAtItsOwnTargets();
    void printThatWaitsKeepsItsTargets_data();
    void printThatWaitsKeepsItsTargets();
    void targetQueuedBehindAHeldLine_data();
    void targetQueuedBehindAHeldLine();
    void reportBeforeTheAnswerToALine_data();
    void reportBeforeTheAnswerToALine();
    void reportOfTheExtruderThatWaits_data();
    void reportOfTheExtruderThatWaits();
};

void tst_printerheat::temperatureReport_data()
{
    QTest::addColumn<int>("extruders");
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("isReport");
    QTest::addColumn<QVector<float>>("extruder"); // current, target of each extruder
    QTest::addColumn<QVector<float>>("bed"); // current, target
    QTest::addColumn<QVector<float>>("power"); // extruder, bed

    const float u = 7.0f; // unchanged
    QTest::newRow("ok first") << 1 << "ok T:210.0 /215.0 B:60.0 /60.0 @:127 B@:127\n"
                              << true << QVector<float> {210, 215} << QVector<float> {60, 60}
                              << QVector<float> {127, 127};
    QTest::newRow("bed power first") << 1 << "T:25.47 /230 B:69.42 /80 B@:255 @:64\nok\n"
                                     << true << QVector<float> {25.47f, 230}
                                     << QVector<float> {69.42f, 80} << QVector<float> {64, 255};
    QTest::newRow("two extruders")
        << 2 << "ok T:210.0 /215.0 B:60.0 /60.0 T0:210.0 /215.0 T1:190.0 /200.0 @:127 B@:0\n"
        << true << QVector<float> {210, 215, 190, 200} << QVector<float> {60, 60}
        << QVector<float> {127, 0};
    // The second extruder active: "T:" is extruder 1's; each extruder has its own field.
    QTest::newRow("two extruders, the second active")
        << 2 << "ok T:190.0 /200.0 B:60.0 /60.0 T0:210.0 /215.0 T1:190.0 /200.0 @:127 B@:0\n"
        << true << QVector<float> {210, 215, 190, 200} << QVector<float> {60, 60}
        << QVector<float> {127, 0};
    QTest::newRow("tabs between the fields")
        << 1 << "ok T:210.0\t/215.0\tB:60.0\t/60.0\n"
        << true << QVector<float> {210, 215} << QVector<float> {60, 60} << QVector<float> {u, u};
    QTest::newRow("a field with no number")
        << 1 << "ok T: B:60.0 /60.0 @:0 B@:0\n"
        << true << QVector<float> {0, u} << QVector<float> {60, 60} << QVector<float> {0, 0};
    // A broken sensor: no readout shows "nan" or "inf".
    QTest::newRow("not finite") << 1 << "T:nan /0.0 B:inf /0.0\n"
                                << true << QVector<float> {0, 0} << QVector<float> {0, 0}
                                << QVector<float> {u, u};
    QTest::newRow("not finite, with heater powers")
        << 1 << "ok T:-inf /215.0 B:NaN /60.0 @:nan B@:inf\n"
        << true << QVector<float> {0, 215} << QVector<float> {0, 60} << QVector<float> {0, 0};
    QTest::newRow("no bed") << 1 << "ok T:200.0 /210.0 @:64 B@:0\n"
                            << true << QVector<float> {200, 210} << QVector<float> {u, u}
                            << QVector<float> {64, 0};
    // A field without a target tells none: the targets stay as they were.
    QTest::newRow("no targets") << 1 << "T:200 B:50 @:3 B@:4\n"
                                << true << QVector<float> {200, u} << QVector<float> {50, u}
                                << QVector<float> {3, 4};
    QTest::newRow("no targets, two extruders")
        << 2 << "ok T:190.0 B:60.0 T0:210.0 /215.0 T1:190.0 @:0 B@:0\n"
        << true << QVector<float> {210, 215, 190, u} << QVector<float> {60, u}
        << QVector<float> {0, 0};
    QTest::newRow("no heater power")
        << 1 << "T:21.3/0.0 B:20.1/0.0\n"
        << true << QVector<float> {21.3f, 0} << QVector<float> {20.1f, 0} << QVector<float> {u, u};
    QTest::newRow("no heater power, report then ok")
        << 1 << "T:215.0 /215.0 B:60.0 /60.0\nok\n"
        << true << QVector<float> {215, 215} << QVector<float> {60, 60} << QVector<float> {u, u};
    QTest::newRow("no heater power, two extruders")
        << 2 << "ok T0:200.0/210.0 T1:25.0/0.0 B:60.5/60.0\n"
        << true << QVector<float> {200, 210, 25, 0} << QVector<float> {60.5f, 60}
        << QVector<float> {u, u};
    QTest::newRow("position reply")
        << 1 << "X:0.00 Y:0.00 Z:0.00 E:0.00 Count X:0 Y:0 Z:0\nok\n"
        << false << QVector<float> {u, u} << QVector<float> {u, u} << QVector<float> {u, u};
    QTest::newRow("capability line")
        << 1 << "Cap:REPEAT:0\nok\n"
        << false << QVector<float> {u, u} << QVector<float> {u, u} << QVector<float> {u, u};
    QTest::newRow("not numbers") << 1 << "T:abc /def B:x /y @:z B@:w\n"
                                 << true << QVector<float> {0, 0} << QVector<float> {0, 0}
                                 << QVector<float> {0, 0};
    QTest::newRow("identity reply")
        << 1 << "FIRMWARE_NAME:Marlin B@:0 B: @: MACHINE_TYPE:x EXTRUDER_COUNT:1\n"
        << false << QVector<float> {u, u} << QVector<float> {u, u} << QVector<float> {u, u};
    QTest::newRow("ok") << 1 << "ok\n"
                        << false << QVector<float> {u, u} << QVector<float> {u, u}
                        << QVector<float> {u, u};
}

void tst_printerheat::temperatureReport()
{
    QFETCH(int, extruders);
    QFETCH(QString, report);
    QFETCH(bool, isReport);
    QFETCH(QVector<float>, extruder);
    QFETCH(QVector<float>, bed);
    QFETCH(QVector<float>, power);

    auto tPrinter = identifiedPrinter(extruders);
    for (int i = 0; i < extruders; ++i) {
        tPrinter->setExtruderTemp(i, 7.0f);
        tPrinter->setExtruderSetTemp(i, 7.0f);
    }
    tPrinter->setBedTemp(7.0f);
    tPrinter->setBedSetTemp(7.0f);
    tPrinter->setExtruderWatt(7.0f);
    tPrinter->setBedWatt(7.0f);
    QSignalSpy tExtruder(tPrinter.get(), &kvPrinter::ExtruderTempChange);
    QSignalSpy tExtruderTarget(tPrinter.get(), &kvPrinter::ExtruderSetTempChange);
    QSignalSpy tBed(tPrinter.get(), &kvPrinter::BedTempChange);
    QSignalSpy tBedTarget(tPrinter.get(), &kvPrinter::BedSetTempChange);

    QCOMPARE(kvPrinter::isTemperatureString(report), isReport);
    if (isReport) {
        tPrinter->parseHeatResponse(report);
    }
    for (int i = 0; i < extruders; ++i) {
        QCOMPARE(tPrinter->extruderTemp(i), extruder.at(2 * i));
        QCOMPARE(tPrinter->extruderSetTemp(i), extruder.at(2 * i + 1));
    }
    QCOMPARE(tPrinter->bedTemp(), bed.at(0));
    QCOMPARE(tPrinter->bedSetTemp(), bed.at(1));
    QCOMPARE(tPrinter->extruderWatt(), power.at(0));
    QCOMPARE(tPrinter->bedWatt(), power.at(1));
    // The readouts never show a value the report does not end with, not for a moment.
    for (const QList<QVariant> &tSignal : qAsConst(tExtruder))
        QCOMPARE(tSignal.at(2).toFloat(), extruder.at(2 * tSignal.at(1).toInt()));
    for (const QList<QVariant> &tSignal : qAsConst(tExtruderTarget))
        QCOMPARE(tSignal.at(2).toFloat(), extruder.at(2 * tSignal.at(1).toInt() + 1));
    for (const QList<QVariant> &tSignal : qAsConst(tBed))
        QCOMPARE(tSignal.at(1).toFloat(), bed.at(0));
    for (const QList<QVariant> &tSignal : qAsConst(tBedTarget))
        QCOMPARE(tSignal.at(1).toFloat(), bed.at(1));
}

void tst_printerheat::reportStartsPrint_data()
{
    QTest::addColumn<int>("extruders");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QVector<float>>("extruder"); // current, target of each extruder
    QTest::addColumn<QVector<float>>("bed"); // current, target
    QTest::addColumn<QVector<float>>("power"); // extruder, bed
    QTest::addColumn<bool>("starts");

    // Desired: 200 on each extruder, 60 on the bed. Fields of other names follow the numbers.
    const float u = 7.0f; // unchanged
    QTest::newRow("Smoothieware") << 1 << "ok T:200.0 /200.0 @255 B:60.0 /60.0 @128"
                                  << QVector<float> {200, 200} << QVector<float> {60, 60}
                                  << QVector<float> {u, u} << true;
    QTest::newRow("Repetier, two extruders")
        << 2 << "T:200.00 /200 B:60.00 /60 B@:0 @:127 T0:200.00 /200 @0:127 T1:200.00 /200 @1:127"
        << QVector<float> {200, 200, 200, 200} << QVector<float> {60, 60} << QVector<float> {127, 0}
        << true;
    // Hotter than the print's targets, at targets of another's: not the print's heat.
    QTest::newRow("Smoothieware, left hotter by another program")
        << 1 << "ok T:215.0 /215.0 @255 B:105.0 /105.0 @128" << QVector<float> {215, 215}
        << QVector<float> {105, 105} << QVector<float> {u, u} << false;
    QTest::newRow("Repetier, two extruders, left hotter by another program")
        << 2 << "T:215.00 /215 B:105.00 /105 B@:0 @:127 T0:215.00 /215 @0:127 T1:215.00 /215 @1:127"
        << QVector<float> {215, 215, 215, 215} << QVector<float> {105, 105}
        << QVector<float> {127, 0} << false;
    // A wait's report tells no targets.
    QTest::newRow("Prusa heating wait")
        << 1 << "T:160.9 E:0 B:43.4" << QVector<float> {160.9f, u} << QVector<float> {43.4f, u}
        << QVector<float> {u, u} << false;
    QTest::newRow("Prusa heating wait, no bed")
        << 1 << "T:150.2 E:0 W:?" << QVector<float> {150.2f, u} << QVector<float> {u, u}
        << QVector<float> {u, u} << false;
    QTest::newRow("Marlin heating wait, heaters on")
        << 1 << "T:199.5 /200.0 B:59.5 /60.0 @:64 B@:127 W:?" << QVector<float> {199.5f, 200}
        << QVector<float> {59.5f, 60} << QVector<float> {64, 127} << true;
    QTest::newRow("chamber") << 1
                             << "ok T:200.00 /200.00 B:60.00 /60.00 C:30.00 /0.00 @:0 B@:0 C@:0"
                             << QVector<float> {200, 200} << QVector<float> {60, 60}
                             << QVector<float> {0, 0} << true;
    QTest::newRow("chamber, heaters on")
        << 1 << "ok T:199.00 /200.00 B:59.00 /60.00 C:30.00 /0.00 @:64 B@:127 C@:0"
        << QVector<float> {199, 200} << QVector<float> {59, 60} << QVector<float> {64, 127} << true;
    QTest::newRow("eight extruders on a printer of one")
        << 1
        << "T0:200.0 /200.0 T1:201.0 /0.0 T2:202.0 /0.0 T3:203.0 /0.0 T4:204.0 /0.0 "
           "T5:205.0 /0.0 T6:206.0 /0.0 T7:207.0 /0.0 B:60.0 /60.0"
        << QVector<float> {200, 200} << QVector<float> {60, 60} << QVector<float> {u, u} << true;
}

void tst_printerheat::reportStartsPrint()
{
    QFETCH(int, extruders);
    QFETCH(QString, report);
    QFETCH(QVector<float>, extruder);
    QFETCH(QVector<float>, bed);
    QFETCH(QVector<float>, power);
    QFETCH(bool, starts);

    kvPrinterTestRig tRig;
    // The only report is the row's.
    tRig.firmware.setReply(QStringLiteral("M105"), "ok\n");
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8"), extruders));
    tRig.printer->setDesiredExtruderTemp(200.0f);
    tRig.printer->setDesiredBedTemp(60.0f);
    tRig.printer->setPrinterFile(tRig.makeFile({"G1 X1"}));
    tRig.printer->print();
    QVERIFY(tRig.printer->isWaitingToPrint());
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M140 S60")));
    for (int i = 0; i < extruders; ++i) {
        tRig.printer->setExtruderTemp(i, 7.0f);
        tRig.printer->setExtruderSetTemp(i, 7.0f);
    }
    tRig.printer->setBedTemp(7.0f);
    tRig.printer->setBedSetTemp(7.0f);
    tRig.printer->setExtruderWatt(7.0f);
    tRig.printer->setBedWatt(7.0f);

    // The row's line answers the next poll, an "ok" after it unless it has its own.
    const QByteArray tLine = report.toUtf8() + '\n';
    tRig.firmware.setReply(
        QStringLiteral("M105"), report.startsWith(QLatin1String("ok ")) ? tLine : tLine + "ok\n");
    const int tFrom = tRig.firmware.lineCount();
    QSignalSpy tRead(tRig.printer, &kvPrinter::ExtruderTempChange);
    QMetaObject::invokeMethod(tRig.printer, "onCheckHeatTimerTick", Q_ARG(bool, true));
    QVERIFY(tRead.wait());
    for (int i = 0; i < extruders; ++i) {
        QCOMPARE(tRig.printer->extruderTemp(i), extruder.at(2 * i));
        QCOMPARE(tRig.printer->extruderSetTemp(i), extruder.at(2 * i + 1));
    }
    QCOMPARE(tRig.printer->bedTemp(), bed.at(0));
    QCOMPARE(tRig.printer->bedSetTemp(), bed.at(1));
    QCOMPARE(tRig.printer->extruderWatt(), power.at(0));
    QCOMPARE(tRig.printer->bedWatt(), power.at(1));
    QCOMPARE(tRig.printer->isPrinting(), starts);
    QCOMPARE(tRig.printer->isWaitingToPrint(), !starts);
    if (starts) {
        QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M114"), 5000, tFrom));
    }
}

void tst_printerheat::heatedTest_data()
{
    QTest::addColumn<int>("extruders");
    QTest::addColumn<kvActiveExtruder>("active");
    QTest::addColumn<float>("desiredBed");
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("heated");

    const auto tAll = Kv::Defines::ActiveExtruderAll;
    const auto tFirst = Kv::Defines::ActiveExtruderFirst;
    const auto tSecond = Kv::Defines::ActiveExtruderSecond;
    // Desired extruder temperature 215 throughout.
    QTest::newRow("one less 1.0") << 1 << tAll << 105.0f << "T:214.0 /215.0 B:0.0 /0.0 B@:0"
                                  << true;
    QTest::newRow("one less 1.1") << 1 << tAll << 105.0f << "T:213.9 /215.0 B:0.0 /0.0 B@:0"
                                  << false;
    QTest::newRow("target 0") << 1 << tAll << 105.0f << "T:230.0 /0.0 B:0.0 /0.0 B@:0" << false;
    QTest::newRow("two hot") << 2 << tAll << 105.0f
                             << "T0:215.0 /215.0 T1:214.5 /215.0 B:0.0 /0.0 B@:0" << true;
    QTest::newRow("two, one cool")
        << 2 << tAll << 105.0f << "T0:215.0 /215.0 T1:213.0 /215.0 B:0.0 /0.0 B@:0" << false;
    QTest::newRow("two cold") << 2 << tAll << 105.0f
                              << "T0:25.0 /215.0 T1:25.0 /215.0 B:0.0 /0.0 B@:0" << false;
    // Both chosen: the second's moves would run cold.
    QTest::newRow("two, second off")
        << 2 << tAll << 105.0f << "T0:215.0 /215.0 T1:25.0 /0.0 B:0.0 /0.0 B@:0" << false;
    QTest::newRow("first watched")
        << 2 << tFirst << 105.0f << "T0:215.0 /215.0 T1:25.0 /215.0 B:0.0 /0.0 B@:0" << true;
    QTest::newRow("second on one")
        << 1 << tSecond << 105.0f << "T:215.0 /215.0 B:0.0 /0.0 B@:0" << false;
    QTest::newRow("bed cool") << 1 << tAll << 105.0f << "T:215.0 /215.0 B:50.0 /105.0 B@:0"
                              << false;
    QTest::newRow("bed hot") << 1 << tAll << 105.0f << "T:215.0 /215.0 B:104.0 /105.0 B@:0" << true;
    QTest::newRow("bed at 0") << 1 << tAll << 105.0f << "T:215.0 /215.0 B:0.0 /105.0 B@:0" << true;
    // Near the targets, not merely above them.
    QTest::newRow("one above 3.0")
        << 1 << tAll << 105.0f << "T:218.0 /215.0 B:0.0 /0.0 B@:0" << true;
    QTest::newRow("one above 3.1")
        << 1 << tAll << 105.0f << "T:218.1 /215.0 B:0.0 /0.0 B@:0" << false;
    QTest::newRow("left at 240 and 110 by another program")
        << 1 << tAll << 105.0f << "T:240.0 /240.0 B:110.0 /110.0 B@:0" << false;
    QTest::newRow("the print's targets, still cooling from 240")
        << 1 << tAll << 105.0f << "T:240.0 /215.0 B:105.0 /105.0 B@:0" << false;
    QTest::newRow("bed left at 110")
        << 1 << tAll << 105.0f << "T:215.0 /215.0 B:110.0 /110.0 B@:0" << false;
    // Where the reports tell the firmware's targets, those are the print's.
    QTest::newRow("at the temperatures, heading for others")
        << 1 << tAll << 105.0f << "T:215.0 /240.0 B:105.0 /60.0 B@:0" << false;
    QTest::newRow("the second at another's target")
        << 2 << tAll << 105.0f << "T0:215.0 /215.0 T1:215.0 /230.0 B:0.0 /0.0 B@:0" << false;
    // A firmware that tells no targets is judged by its readings.
    QTest::newRow("readings only") << 1 << tAll << 105.0f << "T:215.0 B:105.0" << true;
}

void tst_printerheat::heatedTest()
{
    QFETCH(int, extruders);
    QFETCH(kvActiveExtruder, active);
    QFETCH(float, desiredBed);
    QFETCH(QString, report);
    QFETCH(bool, heated);

    auto tPrinter = identifiedPrinter(extruders);
    tPrinter->setActiveExtruder(active);
    tPrinter->setDesiredBedTemp(desiredBed);
    tPrinter->setDesiredExtruderTemp(215.0f);
    QSignalSpy tHeated(tPrinter.get(), &kvPrinter::IsHeatedChanged);
    tPrinter->parseHeatResponse(report);
    QCOMPARE(tPrinter->isHeated(), heated);
    QCOMPARE(tHeated.count(), heated ? 1 : 0);
}

void tst_printerheat::heaterCommands_data()
{
    QTest::addColumn<int>("extruders");
    QTest::addColumn<kvActiveExtruder>("active");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QStringList>("wire");
    QTest::addColumn<QStringList>("statuses"); // numbered as the extruders' labels are

    QTest::newRow("on, one") << 1 << Kv::Defines::ActiveExtruderAll << true
                             << QStringList {"M104 S215 T0", "M140 S105"}
                             << QStringList {"Heating Extruder 1", "Heating Bed"};
    QTest::newRow("on, two") << 2 << Kv::Defines::ActiveExtruderAll << true
                             << QStringList {"M104 S215 T0", "M104 S215 T1", "M140 S105"}
                             << QStringList {
                                    "Heating Extruder 1", "Heating Extruder 2", "Heating Bed"};
    QTest::newRow("on, second of two") << 2 << Kv::Defines::ActiveExtruderSecond << true
                                       << QStringList {"M104 S215 T1", "M140 S105"}
                                       << QStringList {"Heating Extruder 2", "Heating Bed"};
    QTest::newRow("on, second of one") << 1 << Kv::Defines::ActiveExtruderSecond << true
                                       << QStringList {"M140 S105"} << QStringList {"Heating Bed"};
    QTest::newRow("off, first of two")
        << 2 << Kv::Defines::ActiveExtruderFirst << false
        << QStringList {"M104 S0 T0", "M104 S0 T1", "M140 S0"}
        << QStringList {"Tuning OFF heat to extruder 1", "Tuning OFF heat to extruder 2",
               "Tunring OFF heat to the bed"};
}

void tst_printerheat::heaterCommands()
{
    QFETCH(int, extruders);
    QFETCH(kvActiveExtruder, active);
    QFETCH(bool, on);
    QFETCH(QStringList, wire);
    QFETCH(QStringList, statuses);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8"), extruders));
    tRig.printer->setActiveExtruder(active);
    if (!on) {
        tRig.printer->heatPrinter(true);
        QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M140 S105")));
    }
    const int tFrom = tRig.firmware.lineCount();
    QSignalSpy tHeating(tRig.printer, &kvPrinter::IsHeatingChanged);
    QSignalSpy tStatus(tRig.printer, &kvPrinter::StatusChanged);
    tRig.printer->heatPrinter(on);
    QStringList tSaid;
    for (const QList<QVariant> &tSignal : qAsConst(tStatus))
        tSaid << tSignal.at(1).toString();
    QCOMPARE(tSaid, statuses);
    // Heating on twice sends nothing more.
    tRig.printer->heatPrinter(on);
    QVERIFY(tRig.firmware.waitForLine(wire.last(), 3000, tFrom));
    QVERIFY(tRig.settle());
    QCOMPARE(tRig.sentFrom(tFrom), on ? wire : wire + wire);
    QCOMPARE(tRig.printer->isHeating(), on);
    QCOMPARE(tHeating.count(), 1);
}

void tst_printerheat::filamentType_data()
{
    QTest::addColumn<QString>("machineType");
    QTest::addColumn<int>("extruders");
    QTest::addColumn<kvActiveExtruder>("active");
    QTest::addColumn<kvFilamentType>("type");
    QTest::addColumn<QString>("heating"); // the heat button, the bed alone, an extruder alone
    QTest::addColumn<float>("bed");
    QTest::addColumn<QVector<float>>("extruder"); // the target of each
    QTest::addColumn<QStringList>("wire");

    const auto tAll = Kv::Defines::ActiveExtruderAll;
    const auto tFirst = Kv::Defines::ActiveExtruderFirst;
    const auto tPLA = Kv::Defines::FilamentTypePLA;
    const auto tABS = Kv::Defines::FilamentTypeABS;
    QTest::newRow("PLA heating") << "Halvarn_8x8" << 1 << tAll << tPLA << "button" << 50.0f
                                 << QVector<float> {190}
                                 << QStringList {"M140 S50", "M104 S190 T0"};
    QTest::newRow("PLA idle") << "Halvarn_8x8" << 1 << tAll << tPLA << "none" << 50.0f
                              << QVector<float> {190} << QStringList {};
    QTest::newRow("ABS Tovra") << "Halvarn_Tovra" << 1 << tAll << tABS << "none" << 100.0f
                               << QVector<float> {230} << QStringList {};
    QTest::newRow("ABS other") << "Halvarn_8x8" << 1 << tAll << tABS << "button" << 105.0f
                               << QVector<float> {215} << QStringList {"M140 S105", "M104 S215 T0"};
    // The filament is that of the extruders chosen, and only what heats is heated.
    QTest::newRow("PLA, the first of two chosen and heating")
        << "Halvarn_8x8" << 2 << tFirst << tPLA << "button" << 50.0f << QVector<float> {190, 215}
        << QStringList {"M140 S50", "M104 S190 T0"};
    QTest::newRow("PLA, both of two heating")
        << "Halvarn_8x8" << 2 << tAll << tPLA << "button" << 50.0f << QVector<float> {190, 190}
        << QStringList {"M140 S50", "M104 S190 T0", "M104 S190 T1"};
    QTest::newRow("PLA, the bed alone heating")
        << "Halvarn_8x8" << 1 << tAll << tPLA << "M140 S60" << 50.0f << QVector<float> {190}
        << QStringList {"M140 S50"};
    QTest::newRow("PLA, the first chosen, the second alone heating")
        << "Halvarn_8x8" << 2 << tFirst << tPLA << "M104 S200 T1" << 50.0f
        << QVector<float> {190, 215} << QStringList {};
}

void tst_printerheat::filamentType()
{
    QFETCH(QString, machineType);
    QFETCH(int, extruders);
    QFETCH(kvActiveExtruder, active);
    QFETCH(kvFilamentType, type);
    QFETCH(QString, heating);
    QFETCH(float, bed);
    QFETCH(QVector<float>, extruder);
    QFETCH(QStringList, wire);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(machineType, extruders));
    tRig.printer->setActiveExtruder(active);
    // The simulated heaters idle at 0 %: what was told to heat decides.
    if (heating == QLatin1String("button")) {
        tRig.printer->heatPrinter(true);
        QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M140 S105")));
    } else if (heating != QLatin1String("none")) {
        QMetaObject::invokeMethod(
            tRig.printer, "onPrinterConfigGCodeClicked", Q_ARG(QString, heating));
        QVERIFY(tRig.firmware.waitForLine(heating));
    }
    QVERIFY(tRig.settle());
    const int tFrom = tRig.firmware.lineCount();
    tRig.printer->setFilamentType(type);
    tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M400"), 3000, tFrom));
    QCOMPARE(tRig.sentFrom(tFrom), wire + QStringList {"M400"});
    QCOMPARE(tRig.printer->bedDesiredTemp(), bed);
    for (int i = 0; i < extruders; ++i)
        QCOMPARE(tRig.printer->extruderDesiredTemp(i), extruder.at(i));
    QCOMPARE(tRig.printer->filamentType(), type);
}

void tst_printerheat::okAfterInterval_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<QStringList>("wire");

    QTest::newRow("4999 ms") << 4999 << QStringList {"G1 X2"};
    QTest::newRow("5000 ms") << 5000 << QStringList {"M105", "G1 X2"};
}

void tst_printerheat::okAfterInterval()
{
    QFETCH(int, delay);
    QFETCH(QStringList, wire);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    // Moves go unanswered; the test answers them itself.
    tRig.firmware.setReply(QStringLiteral("G1"), QByteArray());
    QVERIFY(tRig.startPrint({"G1 X1", "G1 X2", "G1 X3", "G1 X4"}));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X1")));
    QVERIFY(tRig.settle());
    const int tFrom = tRig.firmware.lineCount();

    tRig.advance(delay);
    tRig.firmware.sendLine(QStringLiteral("ok"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X2"), 3000, tFrom));
    QVERIFY(tRig.settle());
    QCOMPARE(tRig.sentFrom(tFrom), wire);
}

void tst_printerheat::pollTick_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("sent");

    QTest::newRow("4999 ms") << 4999 << true;
    QTest::newRow("5000 ms") << 5000 << true;
    QTest::newRow("next day") << 86400000 << true;
}

void tst_printerheat::pollTick()
{
    QFETCH(int, delay);
    QFETCH(bool, sent);

    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    const int tFrom = tRig.firmware.lineCount();
    tRig.advance(delay);
    QCOMPARE(tRig.printer->getHeatTimerDelta(), delay);
    QMetaObject::invokeMethod(tRig.printer, "onCheckHeatTimerTick");
    tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M400"), 3000, tFrom));
    const QStringList tExpected = sent ? QStringList {"M105", "M400"} : QStringList {"M400"};
    QCOMPARE(tRig.sentFrom(tFrom), tExpected);
}

void tst_printerheat::printHeatsWithReportsWithoutPower()
{
    kvPrinterTestRig tRig;
    tRig.firmware.setReportStyle(kvFakeFirmware::ReportNoPower);
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QCOMPARE(tRig.printer->bedTemp(), 25.0f);
    QVERIFY(tRig.printer->bedIsHeated());
    QCOMPARE(tRig.printer->extruderTemp(0), 25.0f);

    // The reports alone show when the heaters are at their targets.
    QVERIFY(tRig.startPrint({"G1 X1", "G1 X2"}));
    QVERIFY(tRig.waitForPrintEnd(5000));
    QCOMPARE(tRig.printer->bedSetTemp(), 105.0f);
    const QStringList tSent = tRig.sentFrom(0);
    QCOMPARE(tSent.mid(tSent.indexOf(QStringLiteral("M114"))),
        (QStringList {"M114", "G1 X1", "G1 X2", "M104 S0 T0", "M140 S0"}));
}

// The board on a port is plugged in anew: one whose reports tell no targets, after one whose
// reports told them, is judged by its readings alone.
void tst_printerheat::boardWithoutTargetsAfterOneWithThem()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.printer->disconnectFromPrinter();

    tRig.firmware.setReply(QStringLiteral("M105"), "ok T:215.0 B:105.0\n");
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QVERIFY(tRig.startPrint({"G1 X1", "G1 X2"}));
    QVERIFY(tRig.waitForPrintEnd(5000));
    const QStringList tSent = tRig.sentFrom(0);
    QVERIFY(tSent.contains(QStringLiteral("G1 X2")));
}

namespace {

// Asks for the temperatures and waits until the report is read.
bool freshReport(kvPrinterTestRig &pRig)
{
    QSignalSpy tReport(pRig.printer, &kvPrinter::BedTempChange);
    pRig.advance(kvPrinter::HeatCheckIntervalMs);
    QMetaObject::invokeMethod(pRig.printer, "onCheckHeatTimerTick");
    return tReport.wait(5000);
}

} // namespace

void tst_printerheat::heatingFollowsTheTargets_data()
{
    QTest::addColumn<QString>("source"); // console, or the print's own lines
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("heating");

    QTest::newRow("extruder") << "console" << QStringList {"M104 S200"} << true;
    QTest::newRow("bed") << "console" << QStringList {"M140 S60"} << true;
    QTest::newRow("extruder by its tool") << "console" << QStringList {"M104 S200 T0"} << true;
    QTest::newRow("both, the extruder off again")
        << "console" << QStringList {"M104 S200", "M140 S60", "M104 S0"} << true;
    QTest::newRow("the print's bed line") << "print" << QStringList {"M140 S60"} << true;
    QTest::newRow("extruder on and off")
        << "console" << QStringList {"M104 S200", "M104 S0"} << false;
    QTest::newRow("bed on and off") << "console" << QStringList {"M140 S60", "M140 S0"} << false;
    // Lines that only look like heater commands.
    QTest::newRow("fan") << "console" << QStringList {"M106 S200"} << false;
    QTest::newRow("another command") << "console" << QStringList {"M1040 S200"} << false;
    QTest::newRow("temperatures asked") << "console" << QStringList {"M105"} << false;
}

// The heating state follows the targets the firmware reports, whoever set them: a console
// line, a print file's own line. Disconnecting then turns off every heater with a target.
void tst_printerheat::heatingFollowsTheTargets()
{
    QFETCH(QString, source);
    QFETCH(QStringList, lines);
    QFETCH(bool, heating);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QVERIFY(!tRig.printer->isHeating());
    // The heaters take a while: a reading never reaches its target here.
    tRig.firmware.setHeatingRate(0.01);
    if (source == QLatin1String("console")) {
        for (const QString &tLine : qAsConst(lines))
            QMetaObject::invokeMethod(
                tRig.printer, "onPrinterConfigGCodeClicked", Q_ARG(QString, tLine));
        QVERIFY(freshReport(tRig));
    } else {
        // The print's moves run on; a report comes from the firmware unasked.
        tRig.firmware.setHeatingRate(0.0);
        tRig.firmware.setUnansweredPrefix(QStringLiteral("G1 X2"));
        QVERIFY(tRig.startPrint(QStringList {"G1 X1"} + lines + QStringList {"G1 X2", "G1 X3"}));
        QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X2")));
        QVERIFY(tRig.settle());
        QSignalSpy tReport(tRig.printer, &kvPrinter::BedTempChange);
        tRig.firmware.sendLine(QString::fromLatin1(tRig.firmware.temperatureReport()));
        QVERIFY(tReport.wait(5000));
        QVERIFY(tRig.printer->isPrinting());
    }
    QCOMPARE(tRig.printer->isHeating(), heating);

    // Disconnecting turns off every heater with a target, and only then.
    tRig.firmware.setUnansweredPrefix(QString());
    if (source == QLatin1String("print")) {
        const int tStop = tRig.firmware.lineCount();
        tRig.printer->killPrint();
        tRig.firmware.sendLine(QStringLiteral("ok"));
        QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G28 Y0"), 5000, tStop));
    }
    QVERIFY(tRig.settle());
    const int tFrom = tRig.firmware.lineCount();
    tRig.printer->disconnectFromPrinter();
    // Once the port is closed, all that was written has been read.
    QVERIFY(tRig.firmware.waitFor([&] { return !tRig.firmware.isHostAttached(); }));
    const QStringList tOff = heating ? QStringList {"M104 S0 T0", "M140 S0"} : QStringList();
    QCOMPARE(tRig.sentFrom(tFrom), tOff);
}

void tst_printerheat::reportBeforeAHeaterCommand_data()
{
    QTest::addColumn<QString>("command"); // a console line, or "off" (the heaters off)
    QTest::addColumn<int>("shown"); // the extruder target the report shows
    QTest::addColumn<QString>("when"); // before the answer, with it (one read), or after it
    QTest::addColumn<bool>("heating");

    // A report the firmware wrote before it took the command tells the old target.
    QTest::newRow("on, a report from before it") << "M104 S200" << 0 << "before" << true;
    QTest::newRow("on, a report from before it, read with the answer")
        << "M104 S200" << 0 << "with" << true;
    QTest::newRow("off, a report from before it") << "off" << 200 << "before" << false;
    // One that shows the new target tells that it took it; one that came after its answer
    // tells the targets as they are (set on the printer's own screen meanwhile).
    QTest::newRow("on, a report that shows it") << "M104 S200" << 200 << "before" << true;
    QTest::newRow("on, then off on the printer") << "M104 S200" << 0 << "after" << false;
    QTest::newRow("off, then on on the printer") << "off" << 200 << "after" << true;
}

// The heating state is decided from evidence: a report read before the firmware took a heater
// command the link wrote does not turn it off and on again.
void tst_printerheat::reportBeforeAHeaterCommand()
{
    QFETCH(QString, command);
    QFETCH(int, shown);
    QFETCH(QString, when);
    QFETCH(bool, heating);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.firmware.setHeatingRate(0.01);
    if (command == QLatin1String("off")) {
        QMetaObject::invokeMethod(tRig.printer, "onPrinterConfigGCodeClicked",
            Q_ARG(QString, QStringLiteral("M104 S200")));
        QVERIFY(freshReport(tRig));
        QVERIFY(tRig.printer->isHeating());
    }
    QSignalSpy tHeating(tRig.printer, &kvPrinter::IsHeatingChanged);
    // The firmware has not answered the command yet.
    const QString tHeld = command == QLatin1String("off") ? QStringLiteral("M104 S0") : command;
    tRig.firmware.setUnansweredPrefix(tHeld);
    const int tFrom = tRig.firmware.lineCount();
    if (command == QLatin1String("off"))
        tRig.printer->heatPrinter(false);
    else
        QMetaObject::invokeMethod(
            tRig.printer, "onPrinterConfigGCodeClicked", Q_ARG(QString, command));
    QVERIFY(tRig.firmware.waitForLine(
        [&](const QString &pLine) { return pLine.startsWith(tHeld); }, 5000, tFrom));
    const bool tOn = command != QLatin1String("off");
    QCOMPARE(tRig.printer->isHeating(), tOn);
    tRig.firmware.setUnansweredPrefix(QString());
    if (when == QLatin1String("after")) {
        tRig.firmware.sendLine(QStringLiteral("ok"));
        QVERIFY(tRig.firmware.waitFor([&] {
            return tRig.printer->queuedLines() == 0 && tRig.printer->linesInFlight() == 0;
        }));
    }
    QSignalSpy tReport(tRig.printer, &kvPrinter::ExtruderSetTempChange);
    const QByteArray tLine
        = QStringLiteral("T:25.0 /%1.0 B:25.0 /0.0 @:0 B@:0\n").arg(shown).toLatin1();
    tRig.firmware.sendRaw(when == QLatin1String("with") ? tLine + "ok\n" : tLine);
    QVERIFY(tReport.wait(5000));
    QCOMPARE(tRig.printer->extruderSetTemp(0), float(shown));
    QCOMPARE(tRig.printer->isHeating(), heating);
    // The command's own change, and the one a report that counts told; no other.
    QList<bool> tChanges;
    for (const QList<QVariant> &tSignal : qAsConst(tHeating))
        tChanges << tSignal.at(1).toBool();
    const QList<bool> tExpected = heating == tOn ? QList<bool> {tOn} : QList<bool> {tOn, heating};
    QCOMPARE(tChanges, tExpected);
}

void tst_printerheat::printAfterOthersSetTheTargets_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a console line") << "console";
    QTest::newRow("turned off and on on the printer's screen") << "screen";
    // A print always sends its own targets, also after the heat button sent the same.
    QTest::newRow("the heat button") << "button";
}

// Heaters turned on by others (a console line, the printer's own screen) are given the
// targets the print waits for, so that it starts once they are reached.
void tst_printerheat::printAfterOthersSetTheTargets()
{
    QFETCH(QString, how);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.firmware.setHeatingRate(0.01);
    if (how == QLatin1String("console")) {
        QMetaObject::invokeMethod(tRig.printer, "onPrinterConfigGCodeClicked",
            Q_ARG(QString, QStringLiteral("M104 S200")));
    } else {
        tRig.printer->heatPrinter(true);
    }
    QVERIFY(freshReport(tRig));
    if (how == QLatin1String("screen")) {
        // Off, then the extruder on again, on the printer's own screen; reports tell it.
        for (const char *tReport :
            {"T:25.0 /0.0 B:25.0 /0.0 @:0 B@:0", "T:25.0 /200.0 B:25.0 /0.0 @:0 B@:0"}) {
            QSignalSpy tRead(tRig.printer, &kvPrinter::BedTempChange);
            tRig.firmware.sendLine(QLatin1String(tReport));
            QVERIFY(tRead.wait(5000));
        }
    }
    QVERIFY(tRig.printer->isHeating());
    QVERIFY(tRig.settle());
    const int tFrom = tRig.firmware.lineCount();

    tRig.printer->setPrinterFile(tRig.makeFile({"G1 X1"}));
    tRig.printer->print();
    QVERIFY(tRig.printer->isWaitingToPrint());
    // The sentinel goes behind whatever the print sent.
    tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M400"), 5000, tFrom));
    QStringList tWire = tRig.sentFrom(tFrom);
    tWire.removeAll(QStringLiteral("M105"));
    QCOMPARE(tWire, (QStringList {"M104 S215 T0", "M140 S105", "M400"}));
    // Reached, they start the print.
    for (int tHeater : {-1, 0})
        tRig.firmware.setTemperature(tHeater, tRig.firmware.target(tHeater));
    QVERIFY(freshReport(tRig));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G1 X1"), 5000, tFrom));
}

// Heaters turned off and on again for a print (the end of one print, then Print again at
// once): a report that shows the targets the last commands set, read before the firmware
// answered them, shows those heaters as they will be, and starts the print.
void tst_printerheat::reportOfTheLastTargetsBeforeTheirAnswers()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QVERIFY(tRig.settle());
    // The firmware answers each line two seconds after it; the report comes at once.
    tRig.firmware.setReplyDelayMs(2000);
    tRig.printer->heatPrinter(false);
    tRig.printer->setPrinterFile(tRig.makeFile({"G1 X1"}));
    tRig.printer->print();
    QVERIFY(tRig.printer->isWaitingToPrint());
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M104 S0 T0")));
    tRig.firmware.sendLine(QStringLiteral("T:215.0 /215.0 B:105.0 /105.0 @:0 B@:0"));
    QVERIFY(tRig.firmware.waitFor([&] { return tRig.printer->isPrinting(); }));
}

void tst_printerheat::printRunsAtItsOwnTargets_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("extruders");
    QTest::addColumn<QStringList>("targets"); // the print's, sent before its first move
    QTest::addColumn<bool>("atOnce"); // the print streams at once, without a report

    const QStringList tOne {"M104 S215 T0", "M140 S105"};
    // Hot, but not at the print's targets: the print sends its own and waits for them.
    QTest::newRow("left at 240 and 110 by another program")
        << "another program" << 1 << tOne << false;
    QTest::newRow("turned off by the heat button") << "heaters off" << 1 << tOne << false;
    QTest::newRow("right after a print's end") << "print" << 1 << tOne << false;
    // Heated for one extruder; the print is for both.
    QTest::newRow("the first heated alone, then both chosen")
        << "first alone" << 2 << QStringList {"M104 S215 T0", "M104 S215 T1", "M140 S105"} << false;
    // The firmware holds the print's targets and has reached them.
    QTest::newRow("the print's targets held and reached") << "heat button" << 1 << tOne << true;
}

// Every move of a print runs at the print's own targets, whatever heat the printer was left
// with; the print sends its targets before its first move.
void tst_printerheat::printRunsAtItsOwnTargets()
{
    QFETCH(QString, before);
    QFETCH(int, extruders);
    QFETCH(QStringList, targets);
    QFETCH(bool, atOnce);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8"), extruders));
    if (before == QLatin1String("another program")) {
        for (const auto &tHeater : {std::pair<int, double> {0, 240.0}, {-1, 110.0}}) {
            tRig.firmware.setTarget(tHeater.first, tHeater.second);
            tRig.firmware.setTemperature(tHeater.first, tHeater.second);
        }
        QVERIFY(freshReport(tRig));
    } else if (before == QLatin1String("print")) {
        QVERIFY(tRig.startPrint({"G92 E0", "G1 X1 E1"}));
        QVERIFY(tRig.waitForPrintEnd(5000));
    } else {
        if (before == QLatin1String("first alone"))
            tRig.printer->setActiveExtruder(Kv::Defines::ActiveExtruderFirst);
        tRig.printer->heatPrinter(true);
        QVERIFY(freshReport(tRig));
        QVERIFY(tRig.printer->isHeated());
        if (before == QLatin1String("heaters off")) {
            tRig.printer->heatPrinter(false);
            QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M140 S0")));
        }
        tRig.printer->setActiveExtruder(Kv::Defines::ActiveExtruderAll);
    }
    // The reports still show the heaters hot.
    QVERIFY(tRig.settle());
    QCOMPARE(tRig.printer->extruderTemp(0) >= 214.0f, true);
    const int tFrom = tRig.firmware.lineCount();
    const int tMoves = tRig.firmware.extrusions().size();

    tRig.printer->setPrinterFile(tRig.makeFile({"G92 E0", "G1 X1 E1", "G1 X2 E2"}));
    tRig.printer->print();
    QCOMPARE(tRig.printer->isPrinting(), atOnce);
    if (!atOnce) {
        QVERIFY(tRig.printer->isWaitingToPrint());
        // Once the firmware has its targets, a report shows them reached.
        QVERIFY(tRig.firmware.waitFor([&] {
            return tRig.printer->queuedLines() == 0 && tRig.printer->linesInFlight() == 0;
        }));
        QVERIFY(freshReport(tRig));
    }
    // The end of the print turns the bed off.
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M140 S0"), 5000, tFrom));
    const QStringList tSent = tRig.sentFrom(tFrom);
    const int tStream = tSent.indexOf(QStringLiteral("M114"));
    QVERIFY2(tStream > 0, qPrintable(tSent.join(QLatin1Char('|'))));
    QCOMPARE(tSent.mid(0, targets.size()), targets);
    const QVector<kvFakeFirmware::Extrusion> tRan = tRig.firmware.extrusions().mid(tMoves);
    QCOMPARE(tRan.size(), 2);
    for (const kvFakeFirmware::Extrusion &tMove : tRan) {
        QCOMPARE(tMove.target, 215.0);
        QCOMPARE(tMove.temperature, 215.0);
    }
}

void tst_printerheat::printThatWaitsKeepsItsTargets_data()
{
    QTest::addColumn<QString>("report"); // read while the print waits for its heaters
    QTest::addColumn<QStringList>("wire"); // sent after it
    QTest::newRow("the extruder set to 200 on the printer's screen")
        << "T:25.0 /200.0 B:25.0 /105.0 @:0 B@:0" << QStringList {"M104 S215 T0", "M140 S105"};
    QTest::newRow("the bed turned off on the printer's screen")
        << "T:25.0 /215.0 B:25.0 /0.0 @:0 B@:0" << QStringList {"M104 S215 T0", "M140 S105"};
    QTest::newRow("the print's targets")
        << "T:25.0 /215.0 B:25.0 /105.0 @:0 B@:0" << QStringList {};
}

// A print waits for its own targets: targets others give the heaters meanwhile are set back.
void tst_printerheat::printThatWaitsKeepsItsTargets()
{
    QFETCH(QString, report);
    QFETCH(QStringList, wire);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    tRig.firmware.setHeatingRate(0.01);
    tRig.printer->setPrinterFile(tRig.makeFile({"G1 X1"}));
    tRig.printer->print();
    QVERIFY(tRig.printer->isWaitingToPrint());
    QVERIFY(tRig.firmware.waitFor(
        [&] { return tRig.printer->queuedLines() == 0 && tRig.printer->linesInFlight() == 0; }));
    const int tFrom = tRig.firmware.lineCount();
    QSignalSpy tRead(tRig.printer, &kvPrinter::BedTempChange);
    tRig.firmware.sendLine(report);
    QVERIFY(tRead.wait(5000));
    tRig.printer->sendCommandToPrinter(QStringLiteral("M400"));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M400"), 5000, tFrom));
    QCOMPARE(tRig.sentFrom(tFrom), wire + QStringList {"M400"});
    QVERIFY(tRig.printer->isWaitingToPrint());
}

void tst_printerheat::targetQueuedBehindAHeldLine_data()
{
    QTest::addColumn<QString>("event"); // what happens while the target waits behind "G28"
    QTest::addColumn<QVector<int>>("shown"); // the extruder targets reports show then

    // The target is not the firmware's before it is written: a report that showed it at
    // another's hands tells nothing of it.
    QTest::newRow("reports of 200, then 0") << "none" << QVector<int> {200, 0};
    // The board forgot what it was told; the reports tell the targets from then on.
    QTest::newRow("the board restarts") << "restart" << QVector<int> {200};
    QTest::newRow("the port is lost") << "lost" << QVector<int> {200};
}

// "M104 S200" (S210 after a restart or a lost port) waits behind a "G28" the firmware has not
// answered: the heating state stays on until it is written; a restart or a lost port drops
// it, and the reports are followed.
void tst_printerheat::targetQueuedBehindAHeldLine()
{
    QFETCH(QString, event);
    QFETCH(QVector<int>, shown);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    QVERIFY(tRig.startLog());
    tRig.firmware.setUnansweredPrefix(QStringLiteral("G28"));
    for (const char *tLine : {"G28", event == QLatin1String("none") ? "M104 S200" : "M104 S210"})
        QMetaObject::invokeMethod(
            tRig.printer, "onPrinterConfigGCodeClicked", Q_ARG(QString, QLatin1String(tLine)));
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G28")));
    QVERIFY(tRig.settle());
    QCOMPARE(tRig.printer->queuedLines(), 1);
    QVERIFY(tRig.printer->isHeating());
    tRig.firmware.setUnansweredPrefix(QString());
    if (event == QLatin1String("restart")) {
        tRig.firmware.sendReset(kvFakeFirmware::GreetingMarlin);
        QVERIFY(tRig.firmware.waitFor([&] {
            return tRig.printer->statusString() == QStringLiteral("The printer restarted.");
        }));
    } else if (event == QLatin1String("lost")) {
        QVERIFY(QMetaObject::invokeMethod(tRig.printer, "onSerialError",
            Q_ARG(QSerialPort::SerialPortError, QSerialPort::ResourceError)));
        QVERIFY(tRig.firmware.waitFor([&] { return !tRig.printer->isPortOpen(); }));
        QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
        // Every answer is read: the reports below come alone.
        QVERIFY(tRig.firmware.waitFor([&] { return tRig.printer->linesInFlight() == 0; }));
    }
    if (event != QLatin1String("none")) {
        QVERIFY(!tRig.printer->isHeating());
        QCOMPARE(tRig.printer->queuedLines(), 0);
    }
    for (const int tTarget : shown) {
        tRig.firmware.sendLine(QStringLiteral("T:25.0 /%1.0 B:25.0 /0.0 @:0 B@:0").arg(tTarget));
        QVERIFY(tRig.waitForReply("T:25.0"));
    }
    QCOMPARE(tRig.printer->extruderSetTemp(0), float(shown.last()));
    QVERIFY(tRig.printer->isHeating());
}

void tst_printerheat::reportBeforeTheAnswerToALine_data()
{
    QTest::addColumn<int>("extruders");
    QTest::addColumn<QVector<float>>("desired"); // each extruder's target for the print
    QTest::addColumn<QStringList>("before"); // lines answered first
    QTest::addColumn<QString>("line"); // written, its answer not read yet
    QTest::addColumn<QString>("report"); // read before that answer
    QTest::addColumn<bool>("heated");

    const QString tOne = QStringLiteral("T:200.0 /200.0 B:0.0 /0.0 @:0 B@:0");
    // The target of a line is its S, or its R without S, as Marlin reads them.
    QTest::newRow("M109 S200 R180 sets 200")
        << 1 << QVector<float> {200} << QStringList {} << "M109 S200 R180" << tOne << true;
    QTest::newRow("M109 R180 S200 sets 200")
        << 1 << QVector<float> {200} << QStringList {} << "M109 R180 S200" << tOne << true;
    QTest::newRow("M109 R180 sets 180: a report of 200 was written before it")
        << 1 << QVector<float> {200} << QStringList {} << "M109 R180" << tOne << false;
    // A heater line without a target sets none: the target set before holds.
    QTest::newRow("a bare M109 waits for the target set before")
        << 1 << QVector<float> {200} << QStringList {"M104 S200"} << "M109" << tOne << true;
    QTest::newRow("M104 without S")
        << 1 << QVector<float> {200} << QStringList {"M104 S200"} << "M104" << tOne << true;
    const QString tBoth
        = QStringLiteral("T:200.0 /200.0 B:0.0 /0.0 T0:200.0 /200.0 T1:%1 @:0 B@:0");
    QTest::newRow("M104 T1 without S")
        << 2 << QVector<float> {200, 200} << QStringList {"M104 S200 T0", "M104 S200 T1"}
        << "M104 T1" << tBoth.arg(QStringLiteral("200.0 /200.0")) << true;
    // An extruder's line is that extruder's: the report shows both targets taken.
    QTest::newRow("two extruders at 200 and 210, both shown")
        << 2 << QVector<float> {200, 210} << QStringList {"M104 S200 T0"} << "M104 S210 T1"
        << tBoth.arg(QStringLiteral("210.0 /210.0")) << true;
    QTest::newRow("two extruders, the second's target from before the line")
        << 2 << QVector<float> {200, 210} << QStringList {"M104 S200 T0"} << "M104 S210 T1"
        << tBoth.arg(QStringLiteral("210.0 /0.0")) << false;
}

// A report read after a heater line is written and before its "ok" counts for the heated state
// once it shows the target that line sets; a line without a target sets none.
void tst_printerheat::reportBeforeTheAnswerToALine()
{
    QFETCH(int, extruders);
    QFETCH(QVector<float>, desired);
    QFETCH(QStringList, before);
    QFETCH(QString, line);
    QFETCH(QString, report);
    QFETCH(bool, heated);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8"), extruders));
    for (int i = 0; i < extruders; ++i)
        tRig.printer->setDesiredExtruderTemp(i, desired.at(i));
    for (const QString &tLine : qAsConst(before))
        QMetaObject::invokeMethod(
            tRig.printer, "onPrinterConfigGCodeClicked", Q_ARG(QString, tLine));
    QVERIFY(tRig.firmware.waitFor(
        [&] { return tRig.printer->queuedLines() == 0 && tRig.printer->linesInFlight() == 0; }));
    tRig.firmware.setUnansweredPrefix(line);
    const int tFrom = tRig.firmware.lineCount();
    QMetaObject::invokeMethod(tRig.printer, "onPrinterConfigGCodeClicked", Q_ARG(QString, line));
    QVERIFY(tRig.firmware.waitForLine(line, 5000, tFrom));
    QVERIFY(tRig.settle());
    QSignalSpy tRead(tRig.printer, &kvPrinter::ExtruderTempChange);
    tRig.firmware.sendLine(report);
    QVERIFY(tRead.wait(5000));
    QCOMPARE(tRig.printer->linesInFlight(), 1);
    QCOMPARE(tRig.printer->isHeated(), heated);
}

void tst_printerheat::reportOfTheExtruderThatWaits_data()
{
    QTest::addColumn<QString>("line"); // written, its answer not read yet
    QTest::addColumn<QString>("report");
    QTest::addColumn<float>("first"); // the readings then
    QTest::addColumn<float>("second");

    // During a wait for the second extruder, a "T:" alone is the second's.
    QTest::newRow("Marlin 1.x waits for T1") << "M109 S215 T1"
                                             << "T:150.0 E:1 W:?" << 25.0f << 150.0f;
    QTest::newRow("Repetier waits for T1")
        << "M109 S215 T1"
        << "T:150.00 /215 B:25.00 /0 B@:0 @:127" << 25.0f << 150.0f;
    // Its own field says it first.
    QTest::newRow("Marlin 2 waits for T1, every extruder reported")
        << "M109 S215 T1"
        << "T:150.0 /215.0 B:25.0 /0.0 T0:30.0 /0.0 T1:150.0 /215.0 @:127 B@:0" << 30.0f << 150.0f;
    // Otherwise a "T:" is of an extruder the link cannot name.
    QTest::newRow("no wait") << "M104 S215 T1"
                             << "T:150.0 /215.0 B:25.0 /0.0 @:127 B@:0" << 25.0f << 25.0f;
    QTest::newRow("a wait for the active extruder") << "M109 S215"
                                                    << "T:150.0 E:1 W:?" << 25.0f << 25.0f;
}

// With two extruders, a report that carries only "T:" during a wait for heat shows the
// extruder that waits.
void tst_printerheat::reportOfTheExtruderThatWaits()
{
    QFETCH(QString, line);
    QFETCH(QString, report);
    QFETCH(float, first);
    QFETCH(float, second);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8"), 2));
    QVERIFY(tRig.startLog());
    QCOMPARE(tRig.printer->extruderTemp(1), 25.0f);
    tRig.firmware.setUnansweredPrefix(line);
    QMetaObject::invokeMethod(tRig.printer, "onPrinterConfigGCodeClicked", Q_ARG(QString, line));
    QVERIFY(tRig.firmware.waitForLine(line));
    QVERIFY(tRig.settle());
    tRig.firmware.sendLine(report);
    QVERIFY(tRig.waitForReply(report.left(6).toUtf8()));
    QCOMPARE(tRig.printer->extruderTemp(0), first);
    QCOMPARE(tRig.printer->extruderTemp(1), second);
}

KV_TEST_MAIN(tst_printerheat)
#include "tst_printerheat.moc"
