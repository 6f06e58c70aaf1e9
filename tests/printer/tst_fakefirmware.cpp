/*
 * Tests a fake printer firmware by talking to it through a real serial port, as a host program
 * would. Each test configures a kvFakeFirmware, opens it, attaches a kvHostPort to its port path
 * and sends G-code lines. It then compares what the host read, as a whole stream and read by read,
 * with exact expected bytes and with the firmware's own records of received lines and sent bytes.
 * connectHost must succeed before any exchange, and converse paces multi-line exchanges by
 * counting "ok" lines. Every wait goes through the firmware's waitFor, whose false result fails
 * the check.
 */
#include "kvFakeFirmware.h"
#include "kvTestSupport.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>

#include <ctime>

// Registers Greeting as a metatype so it can be a QTest column type in
// resetCuttingALineGreets_data and be read back with QFETCH.
Q_DECLARE_METATYPE(kvFakeFirmware::Greeting)

namespace {

// The host end: a plain serial port that keeps every read apart.
class kvHostPort : public QObject
{
public:
    // Every non-empty readAll becomes its own entry in m_reads, so tests can see how a reply was
    // split across reads. It is also appended to m_all for whole-stream comparisons.
    explicit kvHostPort(QObject *pParent = nullptr)
        : QObject(pParent)
    {
        connect(&m_port, &QSerialPort::readyRead, this, [this]() {
            const QByteArray tRead = m_port.readAll();
            // Skipping empty reads keeps m_reads free of zero-length entries, which would
            // otherwise distort the read counts and piece counts that tests check.
            if (tRead.isEmpty())
                return;
            m_reads.append(tRead);
            m_all += tRead;
        });
    }

    // Sets 115200 baud, 8 data bits, no parity, one stop bit and no flow control before opening
    // read-write. On failure it logs the port's error string and returns false, and m_port.error()
    // still holds the cause for the caller to inspect, as lockedPortCannotBeOpened does.
    bool open(const QString &pPath)
    {
        m_port.setPortName(pPath);
        m_port.setBaudRate(QSerialPort::Baud115200);
        m_port.setDataBits(QSerialPort::Data8);
        m_port.setParity(QSerialPort::NoParity);
        m_port.setStopBits(QSerialPort::OneStop);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
        if (m_port.open(QIODevice::ReadWrite))
            return true;
        qWarning("cannot open %s: %s", qPrintable(pPath), qPrintable(m_port.errorString()));
        return false;
    }

    // flush writes out as much as QSerialPort can at once, so the bytes can leave before the port
    // is closed; hostCloseIsNoBusyLoop closes right after send and still expects both lines to
    // reach the firmware.
    void send(const QByteArray &pBytes)
    {
        m_port.write(pBytes);
        m_port.flush();
    }

    // Only forgets what was read so far; the port stays open, and bytes already in flight are
    // recorded after the clear.
    void clear()
    {
        m_reads.clear();
        m_all.clear();
    }

    // Public so tests can inspect portName and error, close the port directly, and spy on
    // errorOccurred.
    QSerialPort m_port;
    QList<QByteArray> m_reads;
    QByteArray m_all;
};

// Returns the CPU time used so far by the whole process, in seconds, by adding the nanoseconds
// scaled down by 1e9. For example, 1 s and 500000000 ns give 1.5. Comparing it with wall time
// shows whether anything spun while the test only waited.
double cpuSeconds()
{
    timespec tTime {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &tTime);
    return tTime.tv_sec + tTime.tv_nsec / 1e9;
}

} // namespace

// QtTest runs each private slot as a test function. A slot ending in _data supplies the rows for
// the slot of the same name without that suffix.
class tst_fakefirmware : public QObject
{
    Q_OBJECT

private:
    // Opens both ends; the firmware has seen the host once this returns true.
    bool connectHost(kvFakeFirmware &pFirmware, kvHostPort &pHost)
    {
        // Short-circuits in this order: the firmware must open first so that portPath exists, then
        // the host opens that path, then it waits up to 5000 ms for the firmware to see the host.
        // Any failure returns false.
        return pFirmware.open() && pHost.open(pFirmware.portPath())
            && pFirmware.waitFor([&]() { return pFirmware.isHostAttached(); }, 5000);
    }

    // Sends the lines one by one, each after the answer to the one before.
    bool converse(kvFakeFirmware &pFirmware, kvHostPort &pHost, const QStringList &pLines)
    {
        // Stops at the first line whose answer does not come, and leaves the remaining lines
        // unsent. Counting "ok" lines, rather than any output, means temperature reports or busy
        // messages never count as an answer. For example, with two "ok" lines already read,
        // sending "M105" waits until a third arrives.
        for (const QString &tLine : pLines) {
            // The baseline is taken before sending so that a very fast "ok" cannot arrive before
            // the count and be missed.
            const int tOks = okCount(pHost.m_all);
            pHost.send(tLine.toUtf8() + '\n');
            // Uses waitFor's default timeout.
            if (!pFirmware.waitFor([&]() { return okCount(pHost.m_all) > tOks; }))
                return false;
        }
        return true;
    }

    // Complete lines that begin with "ok".
    static int okCount(const QByteArray &pWire)
    {
        // Splitting on '\n' always leaves a final part after the last newline: either an
        // incomplete line or an empty string. Removing it means an "ok" still in transit is not
        // counted. For example, "ok\nok T:2" gives ["ok", "ok T:2"], so the count is 1, while
        // "ok\nok\n" counts 2. Empty input gives [""], so the count is 0. Report lines such as "ok
        // T:..." count too.
        QList<QByteArray> tLines = pWire.split('\n');
        tLines.removeLast();
        int tCount = 0;
        for (const QByteArray &tLine : tLines)
            tCount += tLine.startsWith("ok") ? 1 : 0;
        return tCount;
    }

private slots:
    // A path under /dev/pts/ shows the firmware serves a pseudo-terminal. It reports no host until
    // a port is opened on that path. The portName check strips the five characters of "/dev/".
    void opensAPseudoTerminal()
    {
        kvFakeFirmware tFirmware;
        QVERIFY(tFirmware.open());
        QVERIFY(tFirmware.portPath().startsWith(QLatin1String("/dev/pts/")));
        QVERIFY(!tFirmware.isHostAttached());
        kvHostPort tHost;
        QVERIFY(tHost.open(tFirmware.portPath()));
        // The port keeps only the last part of the path.
        QCOMPARE(tHost.m_port.portName(), tFirmware.portPath().mid(5));
        QVERIFY(tFirmware.waitFor([&]() { return tFirmware.isHostAttached(); }));
    }

    // While locked, the host's open fails with PermissionError. Unlocking lets the same host
    // object open the same path, since the failed open left it closed.
    void lockedPortCannotBeOpened()
    {
        kvFakeFirmware tFirmware;
        QVERIFY(tFirmware.open());
        QVERIFY(tFirmware.setPortLocked(true));
        kvHostPort tHost;
        QVERIFY(!tHost.open(tFirmware.portPath()));
        QCOMPARE(tHost.m_port.error(), QSerialPort::PermissionError);
        QVERIFY(tFirmware.setPortLocked(false));
        QVERIFY(tHost.open(tFirmware.portPath()));
    }

    // Each expected reply is one line made of the fixed prefix, MACHINE_TYPE, EXTRUDER_COUNT and
    // UUID, with FIRMWARE_VERSION appended only when a version is set, followed by "\nok\n". In
    // the third row, MACHINE_TYPE and UUID are omitted, so EXTRUDER_COUNT follows the prefix
    // directly.
    void identity_data()
    {
        QTest::addColumn<QString>("machineType");
        QTest::addColumn<int>("extruders");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("omitted");
        QTest::addColumn<QByteArray>("expected");

        // tName ends with a space so the next key can follow it directly, and tUuid starts with
        // one for the same reason.
        const QByteArray tName = "FIRMWARE_NAME:Marlin V1; Sprinter/grbl mashup for gen6 "
                                 "FIRMWARE_URL:http://localhost/firmware PROTOCOL_VERSION:1.0 ";
        const QByteArray tUuid = " UUID:00000000-0000-0000-0000-000000000000";
        QTest::newRow("Tovra, one extruder")
            << "Halvarn Tovra" << 1 << QString() << QStringList()
            << tName + "MACHINE_TYPE:Halvarn Tovra EXTRUDER_COUNT:1" + tUuid + "\nok\n";
        QTest::newRow("other type, two extruders, version")
            << "Mendel" << 2 << "1.2.3" << QStringList()
            << tName + "MACHINE_TYPE:Mendel EXTRUDER_COUNT:2" + tUuid
                + " FIRMWARE_VERSION:1.2.3\nok\n";
        QTest::newRow("keys missing")
            << "Mendel" << 1 << QString() << QStringList {"MACHINE_TYPE", "UUID"}
            << tName + "EXTRUDER_COUNT:1\nok\n";
    }

    // Besides the exact bytes, it checks that the whole reply came in a single read and that the
    // firmware recorded exactly one line, "M115".
    void identity()
    {
        QFETCH(QString, machineType);
        QFETCH(int, extruders);
        QFETCH(QString, version);
        QFETCH(QStringList, omitted);
        QFETCH(QByteArray, expected);

        kvFakeFirmware tFirmware;
        tFirmware.setMachineType(machineType);
        tFirmware.setExtruderCount(extruders);
        tFirmware.setFirmwareVersion(version);
        tFirmware.setOmittedIdentityKeys(omitted);
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));

        tHost.send("M115\n");
        // "ok\n" ends the reply, so once it is seen the whole identity line has arrived.
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all.endsWith("ok\n"); }));
        QCOMPARE(tHost.m_all, expected);
        // The host reads an identity reply only when it comes whole in one read.
        QCOMPARE(tHost.m_reads.size(), 1);
        QCOMPARE(tFirmware.lines(), QStringList {"M115"});
    }

    // The style is stored as an int because ReportStyle is not registered as a metatype, unlike
    // Greeting. In the ReportMarlin rows, one line starts with "ok" and gives the readings to one
    // decimal. In the Repetier row, the report comes on its own line before "ok", with two-decimal
    // readings, integer targets and B@ before @. With two extruders, "T:" mirrors the active one
    // and T0/T1 list each extruder. An unset bed shows 25.0 /0.0 with B@:0.
    void temperatureReport_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("extruders");
        QTest::addColumn<bool>("bed");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("Marlin, one extruder")
            << int(kvFakeFirmware::ReportMarlin) << 1 << true
            << QStringList {"M104 S215 T0", "M140 S60"}
            << QByteArray("ok T:215.0 /215.0 B:60.0 /60.0 @:63 B@:63\n");
        QTest::newRow("Repetier, one extruder")
            << int(kvFakeFirmware::ReportRepetier) << 1 << true
            << QStringList {"M104 S230", "M140 S80"}
            << QByteArray("T:230.00 /230 B:80.00 /80 B@:127 @:127\nok\n");
        QTest::newRow("Marlin, two extruders")
            << int(kvFakeFirmware::ReportMarlin) << 2 << true
            << QStringList {"M104 S215 T0", "M104 S190 T1"}
            << QByteArray("ok T:215.0 /215.0 B:25.0 /0.0 T0:215.0 /215.0 T1:190.0 /190.0 "
                          "@:63 B@:0\n");
        // "T1" selects the second extruder, so "M104 S200" without a T parameter targets it, and
        // "T:" follows T1 while T0 stays at 25.0 /0.0.
        QTest::newRow("second extruder active")
            << int(kvFakeFirmware::ReportMarlin) << 2 << true << QStringList {"T1", "M104 S200"}
            << QByteArray("ok T:200.0 /200.0 B:25.0 /0.0 T0:25.0 /0.0 T1:200.0 /200.0 "
                          "@:63 B@:0\n");
        // Setting the targets to 0 leaves the readings at 215.0 and 60.0 but drops both power
        // fields to 0.
        QTest::newRow("heater off keeps the reading")
            << int(kvFakeFirmware::ReportMarlin) << 1 << true
            << QStringList {"M104 S215 T0", "M140 S60", "M104 S0 T0", "M140 S0"}
            << QByteArray("ok T:215.0 /0.0 B:60.0 /0.0 @:0 B@:0\n");
        // Without a bed, "M140 S60" has no effect on the report: the bed shows 0.0 /0.0 with B@:0.
        QTest::newRow("no bed") << int(kvFakeFirmware::ReportMarlin) << 1 << false
                                << QStringList {"M104 S215 T0", "M140 S60"}
                                << QByteArray("ok T:215.0 /215.0 B:0.0 /0.0 @:63 B@:0\n");
        // The waiting commands M109 and M190 still get their "ok" at once, because by default the
        // readings match the targets immediately.
        QTest::newRow("waiting commands, instant heat")
            << int(kvFakeFirmware::ReportMarlin) << 1 << true
            << QStringList {"M109 S190 T0", "M190 S50"}
            << QByteArray("ok T:190.0 /190.0 B:50.0 /50.0 @:63 B@:63\n");
    }

    void temperatureReport()
    {
        QFETCH(int, style);
        QFETCH(int, extruders);
        QFETCH(bool, bed);
        QFETCH(QStringList, commands);
        QFETCH(QByteArray, expected);

        kvFakeFirmware tFirmware;
        tFirmware.setReportStyle(static_cast<kvFakeFirmware::ReportStyle>(style));
        tFirmware.setExtruderCount(extruders);
        tFirmware.setHasBed(bed);
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        QVERIFY(converse(tFirmware, tHost, commands));
        // Clears the replies to the setup commands so that only the M105 answer is compared.
        tHost.clear();

        tHost.send("M105\n");
        // Works for both styles: a ReportMarlin report line starts with "ok", while a Repetier
        // report is followed by a separate "ok" line. Requiring both a final newline and an "ok"
        // waits for the whole answer in either case.
        QVERIFY(tFirmware.waitFor(
            [&]() { return tHost.m_all.endsWith("\n") && tHost.m_all.contains("ok"); }));
        QCOMPARE(tHost.m_all, expected);
    }

    // At heating rate 100, a single M105 right after the target is set shows target "/215.0" while
    // the reading is still below 215.0. The test then polls with M105 for up to 10000 ms until the
    // reading reaches it.
    void temperaturesApproachTheTarget()
    {
        kvFakeFirmware tFirmware;
        tFirmware.setHeatingRate(100.0);
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        QVERIFY(converse(tFirmware, tHost, {"M104 S215 T0", "M105"}));
        QVERIFY(tFirmware.temperature(0) < 215.0);
        QVERIFY(tHost.m_all.contains("/215.0"));
        QVERIFY(!tHost.m_all.contains("T:215.0"));

        QVERIFY(tFirmware.waitFor(
            [&]() {
                // Cleared before each poll so that an older report cannot satisfy the contains
                // check. converse is nested inside waitFor here.
                tHost.clear();
                return converse(tFirmware, tHost, {"M105"}) && tHost.m_all.contains("T:215.0");
            },
            10000));

        // At target 0 the reading falls back to ambient.
        tFirmware.setHeatingRate(1000.0);
        QVERIFY(converse(tFirmware, tHost, {"M104 S0 T0"}));
        QVERIFY(tFirmware.waitFor([&]() {
            tHost.clear();
            return converse(tFirmware, tHost, {"M105"}) && tHost.m_all.contains("T:25.0 /0.0");
        }));
    }

    // Both lines go out in one write. While M109 waits, the firmware sends "T:" reports without
    // "ok" every 20 ms. Then come M109's "ok" and G1's "ok". Because the stream ends with '\n',
    // split leaves an empty last part, so the two "ok" lines are at size-3 and size-2. Requiring
    // size > 3 proves at least one report came first.
    void waitingHeatReportsUntilReached()
    {
        kvFakeFirmware tFirmware;
        tFirmware.setHeatingRate(400.0);
        tFirmware.setWaitReportIntervalMs(20);
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));

        // The second line waits in the firmware until the heater is at its target.
        tHost.send("M109 S215 T0\nG1 X5\n");
        // Report lines never contain "ok\n", so exactly two matches means both commands were
        // answered.
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all.count("ok\n") == 2; }));
        const QList<QByteArray> tLines = tHost.m_all.split('\n');
        QVERIFY(tLines.size() > 3);
        QVERIFY(tLines.first().startsWith("T:"));
        QVERIFY(!tLines.first().contains("ok"));
        QCOMPARE(tLines.at(tLines.size() - 3), QByteArray("ok"));
        QCOMPARE(tLines.at(tLines.size() - 2), QByteArray("ok"));
        // The reading is allowed 1 degree below the target. X at 5 shows the G1 ran only after the
        // wait.
        QVERIFY(tFirmware.temperature(0) >= 214.0);
        QCOMPARE(tFirmware.position().x(), 5.0f);
    }

    // "M108" ends a wait for heat as it arrives, as Marlin reads it while it waits: the wait's
    // "ok", then that of "M108". A firmware that reads it only after the wait answers both
    // once the heaters are there.
    void m108EndsAWaitForHeat_data()
    {
        QTest::addColumn<QByteArray>("wait");
        QTest::addColumn<bool>("readsAtOnce");
        QTest::newRow("extruder") << QByteArray("M109 S230 T0") << true;
        QTest::newRow("bed") << QByteArray("M190 S100") << true;
        QTest::newRow("every heater") << QByteArray("M116") << true;
        QTest::newRow("bed, M108 after the wait") << QByteArray("M190 S100") << false;
    }
    // A heating rate of 0.01 keeps the heaters from reaching their targets during the test, so
    // only M108, or forced readings, can end the wait.
    void m108EndsAWaitForHeat()
    {
        QFETCH(QByteArray, wait);
        QFETCH(bool, readsAtOnce);
        kvFakeFirmware tFirmware;
        tFirmware.setHeatingRate(0.01);
        tFirmware.setWaitReportIntervalMs(20);
        tFirmware.setReadsM108AtOnce(readsAtOnce);
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        QVERIFY(converse(tFirmware, tHost, {"M104 S230 T0"}));
        // Clears the "ok" from the M104 so the later counts include only the wait and M108.
        tHost.clear();
        tHost.send(wait + '\n');
        // Two reports prove that the wait is running and reporting before M108 is sent.
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all.count("T:") >= 2; }));
        QVERIFY(tFirmware.isWaitingForHeat());
        tHost.send("M108\n");
        QVERIFY(tFirmware.waitForLine("M108"));
        // When M108 is read only after the wait, at least two more reports arrive with no "ok".
        // Setting the readings to 100 at index -1 and 230 at index 0, which match the row's M190
        // S100 and the earlier M104 S230, then lets the wait finish.
        if (!readsAtOnce) {
            const int tReports = tHost.m_all.count("T:");
            QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all.count("T:") > tReports + 1; }));
            QCOMPARE(okCount(tHost.m_all), 0);
            tFirmware.setTemperature(-1, 100.0);
            tFirmware.setTemperature(0, 230.0);
        }
        // Two "ok" lines: first the wait's, then the M108's.
        QVERIFY(tFirmware.waitFor([&]() { return okCount(tHost.m_all) == 2; }));
        QVERIFY(tHost.m_all.endsWith("ok\nok\n"));
        QVERIFY(!tFirmware.isWaitingForHeat());
        // Checks that the firmware still answers normally after the wait.
        QVERIFY(converse(tFirmware, tHost, {"M105"}));
    }

    // Marlin's keep-alive while a line runs, and nothing more once the firmware dies.
    void keepAliveThenDeath()
    {
        kvFakeFirmware tFirmware;
        tFirmware.setUnansweredPrefix(QStringLiteral("G28"));
        tFirmware.setKeepAliveMs(20);
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        QVERIFY(converse(tFirmware, tHost, {"M105"}));
        QVERIFY(!tHost.m_all.contains("busy"));
        tHost.clear();
        tHost.send("G28\n");
        QVERIFY(
            tFirmware.waitFor([&]() { return tHost.m_all.count("echo:busy: processing\n") >= 2; }));
        tFirmware.die();
        // The sent bytes and the line count are snapshotted at the moment of death.
        const QByteArray tSaid = tFirmware.rawSent();
        const int tFrom = tFirmware.lineCount();
        tHost.send("M105\n");
        // Searching from tFrom skips the M105 already recorded during setup. Without it,
        // waitForLine would match that earlier line at once, and the test would not show that the
        // new line was still received.
        QVERIFY(tFirmware.waitForLine(QStringLiteral("M105"), 5000, tFrom));
        QVERIFY(tFirmware.waitForQuiet(100));
        // After 100 quiet ms, nothing has been sent since death, neither keep-alive messages nor
        // an answer.
        QCOMPARE(tFirmware.rawSent(), tSaid);
    }

    void position()
    {
        kvFakeFirmware tFirmware;
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        // Trace: G28 gives 0,0,0. G1 gives X10 Y20 Z0.3 E1. G91 makes moves relative, so G1 Z20
        // gives Z20.3. G90 restores absolute moves, and G28 X0 homes X only, giving X0. The counts
        // use 80 steps per mm for Y and 4000 for Z, the values M503 lists in eepromEchoLines: 20 ×
        // 80 = 1600 and 20.3 × 4000 = 81200.
        QVERIFY(converse(tFirmware, tHost,
            {"G28", "G1 X10 Y20 Z0.3 E1 F1200", "G91", "G1 Z20 F4800", "G90", "G28 X0"}));
        tHost.clear();
        QVERIFY(converse(tFirmware, tHost, {"M114"}));
        QCOMPARE(tHost.m_all,
            QByteArray("X:0.00 Y:20.00 Z:20.30 E:1.00 Count X:0 Y:1600 Z:81200\nok\n"));
    }

    void zOffset()
    {
        kvFakeFirmware tFirmware;
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        // Nothing was read before this, so m_all holds only the M851 answer. The default offset is
        // -0.25, shown with two decimals.
        QVERIFY(converse(tFirmware, tHost, {"M851"}));
        QCOMPARE(tHost.m_all, QByteArray("echo:Z Offset: -0.25\nok\n"));

        // M851 Z-0.3 followed by M500. The stored value reads back as -0.30 in the two-decimal
        // echo.
        QVERIFY(converse(tFirmware, tHost, {"M851 Z-0.3", "M500"}));
        QCOMPARE(tFirmware.zOffset(), -0.3);
        tHost.clear();
        QVERIFY(converse(tFirmware, tHost, {"M851"}));
        QCOMPARE(tHost.m_all, QByteArray("echo:Z Offset: -0.30\nok\n"));
    }

    void bedProbing()
    {
        kvFakeFirmware tFirmware;
        // Each reported Z equals a·x + b·y + d plus the point's own z. For example, at (180, 20,
        // 0.01): 0.18 − 0.04 + 0.1 + 0.01 = 0.250, and at (100, 180, 0): 0.1 − 0.36 + 0.1 =
        // −0.160. Coordinates are printed with three decimals and the coefficients with eight.
        tFirmware.setProbePoints(
            {QVector3D(20, 20, 0), QVector3D(180, 20, 0.01f), QVector3D(100, 180, 0)});
        tFirmware.setEquationCoefficients(0.001, -0.002, 0.1);
        tFirmware.setProbeLineIntervalMs(30);
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));

        // A command sent while probing is answered after it.
        tHost.send("G29\nM105\n");
        // Exactly two "ok" matches: G29's, then "ok T:" from the queued M105. The text up to "ok
        // T:" is therefore the complete probe output.
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all.count("ok") == 2; }));
        QCOMPARE(tHost.m_all.left(tHost.m_all.indexOf("ok T:")),
            QByteArray("Bed X: 20.000 Y: 20.000 Z: 0.080\n"
                       "Bed X: 180.000 Y: 20.000 Z: 0.250\n"
                       "Bed X: 100.000 Y: 180.000 Z: -0.160\n"
                       "Eqn coefficients: a: 0.00100000 b: -0.00200000 d: 0.10000000\nok\n"));
        // Each probe line comes on its own, as a probing firmware sends them.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(tHost.m_reads.at(i).count('\n'), 1);
    }

    void eepromEchoLines()
    {
        kvFakeFirmware tFirmware;
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        // M203 E3.0 and M92 E105 change the E values. M500 answers "echo:Settings Stored" before
        // its "ok".
        QVERIFY(converse(tFirmware, tHost, {"M203 E3.0", "M92 E105", "M500"}));
        QVERIFY(tHost.m_all.contains("echo:Settings Stored\nok\n"));
        tHost.clear();
        QVERIFY(converse(tFirmware, tHost, {"M503"}));
        // M503 lists every axis with two decimals. X, Y and Z keep their defaults while E shows
        // the new values.
        QVERIFY(tHost.m_all.contains("echo:  M92 X80.00 Y80.00 Z4000.00 E105.00\n"));
        QVERIFY(tHost.m_all.contains("echo:  M203 X300.00 Y300.00 Z5.00 E3.00\n"));
        for (const char *tCode : {"M201", "M204", "M205", "M206", "M301"}) {
            // MultilineOption makes ^ match at every line start. Each listed code must appear as
            // its own "echo:" line, after one or more spaces and followed by a space. The code
            // itself is the failure message.
            const QRegularExpression tLine(
                QStringLiteral("^echo: +%1 ").arg(tCode), QRegularExpression::MultilineOption);
            QVERIFY2(QString::fromUtf8(tHost.m_all).contains(tLine), tCode);
        }
        QVERIFY(tHost.m_all.endsWith("\nok\n"));
    }

    void recordsEveryByteAndSkipsBlankLines()
    {
        kvFakeFirmware tFirmware;
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        // The bytes include CRLF, an empty line, a spaces-only line, and a final M84 with no line
        // end yet.
        const QByteArray tWire = "G1 X1 ; move\r\n\n   \nM84";
        tHost.send(tWire);
        // rawReceived grows with each byte that arrives, before any line is complete.
        QVERIFY(tFirmware.waitFor([&]() { return tFirmware.rawReceived() == tWire; }));
        tHost.send("\n");
        // M84 becomes the fourth line only once its '\n' arrives.
        QVERIFY(tFirmware.waitForLineCount(4));
        QCOMPARE(tFirmware.rawReceived(), tWire + '\n');
        // The recorded lines keep the ";" comment and the spaces-only line, and lose the '\r'.
        // indexOfLine counts from 0.
        QCOMPARE(tFirmware.lines(), (QStringList {"G1 X1 ; move", "", "   ", "M84"}));
        QCOMPARE(tFirmware.indexOfLine("M84"), 3);
        // Blank lines get no answer, as on a real firmware.
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all.size() >= 6; }));
        QCOMPARE(tHost.m_all, QByteArray("ok\nok\n"));
        // rawSent matches, byte for byte, what the host read.
        QCOMPARE(tFirmware.rawSent(), tHost.m_all);
    }

    void replyOverride()
    {
        kvFakeFirmware tFirmware;
        tFirmware.setReply("M105", "T:abc /xyz B:\nok\n");
        // An empty override makes M114 get no reply at all, while M104, which has no override,
        // gets the default "ok". The stream is therefore M104's "ok" followed by the custom M105
        // bytes.
        tFirmware.setReply("M114", QByteArray());
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        tHost.send("M114\nM104 S200\nM105\n");
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all.count("ok\n") == 2; }));
        QCOMPARE(tHost.m_all, QByteArray("ok\nT:abc /xyz B:\nok\n"));
        // The command still takes effect.
        QCOMPARE(tFirmware.target(0), 200.0);
    }

    // A delay of 0 sends the second piece on the firmware's next loop pass. A delay of 20 waits 20
    // ms.
    void splitReplies_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::newRow("next loop pass") << 0;
        QTest::newRow("20 ms") << 20;
    }

    void splitReplies()
    {
        QFETCH(int, delayMs);
        kvFakeFirmware tFirmware;
        // Splitting at 1 sends the first byte of each reply on its own. Repeating the exchange 20
        // times checks that the host sees the same two reads every time.
        tFirmware.setSplitMode(kvFakeFirmware::SplitAt, 1);
        tFirmware.setSplitDelayMs(delayMs);
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        for (int i = 0; i < 20; ++i) {
            tHost.clear();
            QVERIFY(converse(tFirmware, tHost, {"G1 X1"}));
            QCOMPARE(tHost.m_reads, (QList<QByteArray> {"o", "k\n"}));
        }
    }

    void randomSplitKeepsAStreamWhole()
    {
        kvFakeFirmware tFirmware;
        tFirmware.setSplitMode(kvFakeFirmware::SplitRandom);
        // A fixed seed makes the random splits the same on every run.
        tFirmware.setRandomSeed(7);
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));

        QByteArray tSent;
        QStringList tLines;
        // Every 50th line, for i = 0, 50, …, 450, is M105, giving 10 in all. The others vary, for
        // example i = 13 gives "G1 X13 Y6 E0.13".
        for (int i = 0; i < 500; ++i)
            tLines.append(i % 50 == 0
                    ? QStringLiteral("M105")
                    : QStringLiteral("G1 X%1 Y%2 E%3").arg(i).arg(i % 7).arg(i * 0.01));
        for (const QString &tLine : tLines)
            tSent += tLine.toUtf8() + '\n';
        QVERIFY(converse(tFirmware, tHost, tLines));
        QCOMPARE(tFirmware.rawReceived(), tSent);
        QCOMPARE(tFirmware.lines(), tLines);
        QCOMPARE(tHost.m_all, tFirmware.rawSent());
        // Replies did arrive in pieces.
        int tPieces = 0;
        // A read that does not end in '\n' is a piece of a reply. More than 100 such reads prove
        // the splitting was really exercised.
        for (const QByteArray &tRead : tHost.m_reads)
            tPieces += tRead.endsWith('\n') ? 0 : 1;
        QVERIFY(tPieces > 100);
    }

    void garbage()
    {
        kvFakeFirmware tFirmware;
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        tFirmware.sendGarbage(64);
        // 64 garbage bytes plus one '\n' make 65, and the newline is the only one.
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all.size() == 65; }));
        QCOMPARE(tHost.m_all.count('\n'), 1);
        QVERIFY(tHost.m_all.endsWith('\n'));

        // Every second reply comes after a line of garbage; the firmware keeps answering.
        tFirmware.setGarbageEvery(2);
        tHost.clear();
        QVERIFY(converse(tFirmware, tHost, {"G1 X1", "G1 X2", "G1 X3", "G1 X4"}));
        // Six lines plus the empty part after the final newline give seven parts. The 24-byte
        // garbage line is at index 1, and the "ok" lines are at 0, 2, 3 and 5. X at 4 shows all
        // four moves ran.
        const QList<QByteArray> tLines = tHost.m_all.split('\n');
        QCOMPARE(tLines.size(), 7);
        QCOMPARE(tLines.at(0), QByteArray("ok"));
        QCOMPARE(tLines.at(1).size(), 24);
        QCOMPARE(tLines.at(2), QByteArray("ok"));
        QCOMPARE(tLines.at(3), QByteArray("ok"));
        QCOMPARE(tLines.at(5), QByteArray("ok"));
        QCOMPARE(tFirmware.position().x(), 4.0f);
    }

    void silence()
    {
        kvFakeFirmware tFirmware;
        // After two answered lines the firmware stops replying. It still records later lines, as
        // the checks on the third line and on M105 show.
        tFirmware.setSilentAfterLines(2);
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        tHost.send("G1 X1\nG1 X2\nG1 X3\n");
        QVERIFY(tFirmware.waitForLineCount(3));
        // Replies are written as each line is read: the third got none.
        QCOMPARE(tFirmware.rawSent(), QByteArray("ok\nok\n"));
        QVERIFY(tFirmware.isSilent());
        tHost.send("M105\n");
        QVERIFY(tFirmware.waitForLine("M105"));
        QCOMPARE(tFirmware.rawSent(), QByteArray("ok\nok\n"));

        // setSilent(false) restores replies for new lines only. The host sees just the G1 X4
        // answer.
        tFirmware.setSilent(false);
        tHost.clear();
        QVERIFY(converse(tFirmware, tHost, {"G1 X4"}));
        QCOMPARE(tHost.m_all, QByteArray("ok\n"));
    }

    void delayedReplies()
    {
        kvFakeFirmware tFirmware;
        // Both lines are recorded before anything is sent. Both answers then arrive in order, the
        // G1's plain "ok" before the M105 report.
        tFirmware.setReplyDelayMs(150);
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        tHost.send("G1 X1\nM105\n");
        QVERIFY(tFirmware.waitForLine("M105"));
        QVERIFY(tFirmware.rawSent().isEmpty());
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all.count("ok") == 2; }));
        QVERIFY(tHost.m_all.startsWith("ok\nok T:"));
    }

    // Each button code is expected to arrive as one line and nothing else.
    void buttonCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("home") << int(kvFakeFirmware::ButtonHome) << QByteArray("HVT100\n");
        QTest::newRow("cancel") << int(kvFakeFirmware::ButtonCancel) << QByteArray("HVT101\n");
        QTest::newRow("pause") << int(kvFakeFirmware::ButtonPause) << QByteArray("HVT102\n");
        QTest::newRow("resume") << int(kvFakeFirmware::ButtonResume) << QByteArray("HVT103\n");
    }

    void buttonCodes()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, expected);
        kvFakeFirmware tFirmware;
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        tFirmware.sendButtonCode(static_cast<kvFakeFirmware::ButtonCode>(code));
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all.endsWith('\n'); }));
        QCOMPARE(tHost.m_all, expected);
    }

    // After a reset, the host receives exactly "start\n". Both targets drop to 0, which shows as "
    // /0.0 B:" and " /0.0 @:0 B@:0", and the position returns to 0.
    void resetSaysStartAndDropsTargets()
    {
        kvFakeFirmware tFirmware;
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        QVERIFY(converse(tFirmware, tHost, {"M104 S215 T0", "M140 S60", "G1 X10"}));
        tHost.clear();
        tFirmware.sendReset();
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all == "start\n"; }));
        QVERIFY(converse(tFirmware, tHost, {"M105"}));
        QVERIFY(tHost.m_all.contains(" /0.0 B:"));
        QVERIFY(tHost.m_all.endsWith(" /0.0 @:0 B@:0\n"));
        QCOMPARE(tFirmware.position().x(), 0.0f);
    }

    // A reset that cuts a line short: the cut bytes, "start" and the greeting in one write, as
    // each board greets.
    void resetCuttingALineGreets_data()
    {
        QTest::addColumn<kvFakeFirmware::Greeting>("greeting");
        QTest::addColumn<QByteArray>("greets"); // how its greeting begins
        QTest::newRow("Repetier") << kvFakeFirmware::GreetingRepetier
                                  << QByteArray("Info:External Reset\nFree RAM:3658\n"
                                                "SelectedLanguage:English\n");
        QTest::newRow("Marlin 1.1 without a reset cause")
            << kvFakeFirmware::GreetingMarlin11NoCause
            << QByteArray("echo:Marlin 1.1.9\necho: Last Updated: ");
        QTest::newRow("Prusa") << kvFakeFirmware::GreetingPrusa
                               << QByteArray("echo: 3.13.2-7080\n External Reset\n"
                                             "echo: Free Memory: 2126  PlannerBufferBytes: 1760\n");
    }
    // The cut bytes have no line end, so "start\n" follows them directly, and the greeting comes
    // in the same stream. The row checks only how the greeting begins, while the full comparison
    // uses greeting().
    void resetCuttingALineGreets()
    {
        QFETCH(kvFakeFirmware::Greeting, greeting);
        QFETCH(QByteArray, greets);
        kvFakeFirmware tFirmware;
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        QVERIFY(converse(tFirmware, tHost, {"M104 S215 T0"}));
        tHost.clear();
        // The reset drops the target set by the earlier M104 back to 0.
        tFirmware.sendResetCutting("ok T:21.30 ", greeting);
        const QByteArray tAll = "ok T:21.30 start\n" + tFirmware.greeting(greeting);
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all == tAll; }));
        QVERIFY(tAll.startsWith("ok T:21.30 start\n" + greets));
        QCOMPARE(tFirmware.target(0), 0.0);
    }

    // A board that boots when its port opens answers the lines of its boot right after its
    // greeting, in the same write; lines that came while its boot loader ran are lost.
    void bootsWhenItsPortOpens_data()
    {
        QTest::addColumn<int>("deafMs");
        QTest::newRow("answers after its greeting") << 0;
        QTest::newRow("deaf while it boots") << 200;
    }
    // No connectHost here, because opening the port is what boots the board. M115 is sent right
    // after opening. It is recorded in lines() in both rows, but with a deaf period it goes to
    // lostLines, gets no answer, and maxUnanswered stays 0.
    void bootsWhenItsPortOpens()
    {
        QFETCH(int, deafMs);
        kvFakeFirmware tFirmware;
        tFirmware.setMachineType(QStringLiteral("Halvarn_8x8"));
        tFirmware.setBootOnOpen(200, deafMs);
        QVERIFY(tFirmware.open());
        kvHostPort tHost;
        QVERIFY(tHost.open(tFirmware.portPath()));
        tHost.send("M115\n");
        const QByteArray tGreeting = "start\n" + tFirmware.greeting(kvFakeFirmware::GreetingMarlin);
        QVERIFY(tGreeting.startsWith("start\nPowerUp\nMarlin bugfix-2.1.x\necho: Last Updated: "));
        const QByteArray tAnswer = deafMs > 0 ? QByteArray() : tFirmware.identityReply() + "\nok\n";
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all == tGreeting + tAnswer; }));
        QCOMPARE(tFirmware.boots(), 1);
        QCOMPARE(tFirmware.rawSent(), tGreeting + tAnswer);
        QCOMPARE(tFirmware.lines(), QStringList {"M115"});
        QCOMPARE(tFirmware.lostLines(), deafMs > 0 ? QStringList {"M115"} : QStringList());
        QCOMPARE(tFirmware.maxUnanswered(), deafMs > 0 ? 0 : 1);
        // Booted, it answers as usual; a new open boots it again.
        QVERIFY(converse(tFirmware, tHost, {"M105"}));
        // Closing and reopening the host port boots the board again. The new host reads only the
        // greeting, and boots() becomes 2.
        tHost.m_port.close();
        QVERIFY(tFirmware.waitFor([&]() { return !tFirmware.isHostAttached(); }));
        tHost.clear();
        QVERIFY(tHost.open(tFirmware.portPath()));
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all == tGreeting; }));
        QCOMPARE(tFirmware.boots(), 2);
    }

    // A board with a display shows its boot screen after its greeting: what came meanwhile is
    // answered once the screen goes, in order.
    void bootScreenHoldsEveryAnswer()
    {
        kvFakeFirmware tFirmware;
        tFirmware.setMachineType(QStringLiteral("Halvarn_8x8"));
        tFirmware.setBootOnOpen(200);
        // The 600 ms boot screen holds the answers to M115 and M400 until it ends. The check
        // allows 100 ms less than that. Both answers arrive together, in the order the lines came.
        tFirmware.setBootScreenMs(600);
        QVERIFY(tFirmware.open());
        kvHostPort tHost;
        QVERIFY(tHost.open(tFirmware.portPath()));
        tHost.send("M115\n");
        const QByteArray tGreeting = "start\n" + tFirmware.greeting(kvFakeFirmware::GreetingMarlin);
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all == tGreeting; }));
        QElapsedTimer tScreen;
        tScreen.start();
        tHost.send("M400\n");
        const QByteArray tAnswers = tFirmware.identityReply() + "\nok\nok\n";
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all == tGreeting + tAnswers; }));
        QVERIFY2(tScreen.elapsed() >= 500, qPrintable(QString::number(tScreen.elapsed())));
        QCOMPARE(tFirmware.lines(), (QStringList {"M115", "M400"}));
        QVERIFY(converse(tFirmware, tHost, {"M105"}));
    }

    // A reset whose greeting comes late: the cut bytes and "start" at once, the greeting after
    // a delay or when the test says; a line that comes meanwhile is lost.
    void lateGreetingAfterACutStart_data()
    {
        // -1 means the greeting comes only when sendLateGreeting is called.
        QTest::addColumn<int>("delayMs"); // -1: when told
        QTest::newRow("after a delay") << 1000;
        QTest::newRow("when told") << -1;
    }
    void lateGreetingAfterACutStart()
    {
        QFETCH(int, delayMs);
        kvFakeFirmware tFirmware;
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        QVERIFY(converse(tFirmware, tHost, {"M104 S215 T0"}));
        tHost.clear();
        QElapsedTimer tLate;
        tLate.start();
        // The cut bytes and "start\n" arrive at once. The greeting follows after the delay or when
        // told, and G1 X1, received meanwhile, is lost.
        tFirmware.sendResetGreetingLate("ok T:21.30 ", kvFakeFirmware::GreetingMarlin11, delayMs);
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all == "ok T:21.30 start\n"; }));
        tHost.send("G1 X1\n");
        QVERIFY(tFirmware.waitForLine(QStringLiteral("G1 X1")));
        // While the greeting waits to be told, M105 is also recorded but gets no answer and causes
        // no other output, so it too ends up in lostLines.
        if (delayMs < 0) {
            // Nothing more comes until it is told.
            const QByteArray tSaid = tFirmware.rawSent();
            tHost.send("M105\n");
            QVERIFY(tFirmware.waitForLine(QStringLiteral("M105")));
            QCOMPARE(tFirmware.rawSent(), tSaid);
            tFirmware.sendLateGreeting();
        }
        const QByteArray tAll
            = "ok T:21.30 start\n" + tFirmware.greeting(kvFakeFirmware::GreetingMarlin11);
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all == tAll; }));
        // qMin gives 900 for the 1000 ms row, leaving 100 ms of tolerance. For -1 it gives -1, so
        // the time check always passes.
        QVERIFY2(
            tLate.elapsed() >= qMin(delayMs, 900), qPrintable(QString::number(tLate.elapsed())));
        QCOMPARE(tFirmware.lostLines(),
            delayMs < 0 ? (QStringList {"G1 X1", "M105"}) : QStringList {"G1 X1"});
        QCOMPARE(tFirmware.target(0), 0.0);
        QVERIFY(converse(tFirmware, tHost, {"M105"}));
    }

    // Repetier's order: the "ok" of a line that runs at once before its output.
    void okBeforeOutput()
    {
        // With okFirst, a line that runs at once gets its "ok" before its output: M115's "ok"
        // comes before the identity, M105's before the report, and M500's before "echo:Settings
        // Stored".
        kvFakeFirmware tFirmware;
        tFirmware.setReportStyle(kvFakeFirmware::ReportRepetier);
        tFirmware.setOkFirst(true);
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        QVERIFY(converse(tFirmware, tHost, {"M115"}));
        QCOMPARE(tHost.m_all, "ok\n" + tFirmware.identityReply() + '\n');
        tHost.clear();
        QVERIFY(converse(tFirmware, tHost, {"G1 X1", "M105", "M500"}));
        QCOMPARE(tHost.m_all,
            QByteArray("ok\nok\nT:25.00 /0 B:25.00 /0 B@:0 @:0\nok\necho:Settings Stored\n"));
    }

    // A board that does not reset when its port opens goes on with a long command another host
    // left: it says that it works, and answers the lines that came meanwhile once the command
    // ends, that host's "ok" first.
    void longCommandAcrossReopen_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("working"); // what it says meanwhile
        QTest::newRow("homing") << QByteArray("G28") << QByteArray("echo:busy: processing\n");
        QTest::newRow("wait for heat") << QByteArray("M109 S200") << QByteArray(" /200.0 B:");
    }
    void longCommandAcrossReopen()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, working);
        kvFakeFirmware tFirmware;
        // -1 keeps homing running until endHoming is called. The tiny heating rate keeps the wait
        // for heat running until the reading is set.
        tFirmware.setHomingMs(-1);
        tFirmware.setHeatingRate(0.001);
        tFirmware.setWaitReportIntervalMs(20);
        tFirmware.setKeepAliveMs(20);
        {
            kvHostPort tOther;
            QVERIFY(connectHost(tFirmware, tOther));
            tOther.send(command + '\n');
            QVERIFY(tFirmware.waitForLine(QString::fromUtf8(command)));
        }
        QVERIFY(tFirmware.waitFor([&]() { return !tFirmware.isHostAttached(); }));
        kvHostPort tHost;
        QVERIFY(tHost.open(tFirmware.portPath()));
        tHost.send("M115\n");
        QVERIFY(tFirmware.waitForLine(QStringLiteral("M115")));
        // Two matches of the row's working text prove the firmware keeps reporting that it works.
        // No "ok" proves that neither the old command nor M115 has been answered yet.
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all.count(working) >= 2; }));
        QVERIFY(!tHost.m_all.contains("ok"));
        QVERIFY(tFirmware.isHoming() || tFirmware.isWaitingForHeat());
        tHost.clear();
        // Ends whichever long command is running. Setting extruder 0 to 200 meets the M109 S200
        // target.
        if (tFirmware.isHoming())
            tFirmware.endHoming();
        else
            tFirmware.setTemperature(0, 200.0);
        // The other host's "ok" comes first, then the M115 answer. Afterwards nothing is left
        // unanswered.
        const QByteArray tAnswers = "ok\n" + tFirmware.identityReply() + "\nok\n";
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all.endsWith(tAnswers); }));
        QVERIFY(!tFirmware.isHoming() && !tFirmware.isWaitingForHeat());
        QCOMPARE(tFirmware.unanswered(), 0);
    }

    // A halt (a thermal fault, or M112) says so, drops the heater targets and answers
    // nothing more until a reset.
    void haltSaysSoAndFallsSilent_data()
    {
        QTest::addColumn<bool>("byCommand");
        QTest::newRow("thermal fault") << false;
        QTest::newRow("M112") << true;
    }
    void haltSaysSoAndFallsSilent()
    {
        QFETCH(bool, byCommand);
        kvFakeFirmware tFirmware;
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        QVERIFY(converse(tFirmware, tHost, {"M104 S215 T0"}));
        tHost.clear();
        // Either way, the host reads exactly the halt message, and the extruder target is dropped
        // to 0.
        if (byCommand)
            tHost.send("M112\n");
        else
            tFirmware.sendHalt();
        QVERIFY(tFirmware.waitFor(
            [&]() { return tHost.m_all == "Error:Printer halted. kill() called!\n"; }));
        QCOMPARE(tFirmware.target(0), 0.0);
        // M105 is recorded but gets no reply. Only the halt message stays in the stream.
        tHost.send("M105\n");
        QVERIFY(tFirmware.waitForLine("M105"));
        QCOMPARE(tHost.m_all, QByteArray("Error:Printer halted. kill() called!\n"));
        // The reset answers "start\n", and the firmware replies to lines again.
        tFirmware.sendReset();
        tHost.clear();
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all == "start\n"; }));
        QVERIFY(converse(tFirmware, tHost, {"M105"}));
    }

    // Line noise before the next reply: the bytes asked for, NUL and 0xFF among them and
    // no line end, then the reply itself; the reply after it is clean.
    void noiseBeforeTheNextReply()
    {
        kvFakeFirmware tFirmware;
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        // 10240 noise bytes with no line end, then G1's "ok\n", make 10243 bytes with a single
        // newline. The NUL and 0xFF checks show that the noise includes those values.
        tFirmware.setNoiseBeforeNextReply(10240);
        tHost.send("G1 X1\n");
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all.endsWith('\n'); }));
        QCOMPARE(tHost.m_all.size(), 10240 + 3);
        QVERIFY(tHost.m_all.endsWith("ok\n"));
        QCOMPARE(tHost.m_all.count('\n'), 1);
        QVERIFY(tHost.m_all.contains('\0'));
        QVERIFY(tHost.m_all.contains('\xff'));
        tHost.clear();
        // The noise applies to one reply only, so the next answer is clean.
        QVERIFY(converse(tFirmware, tHost, {"G1 X2"}));
        QCOMPARE(tHost.m_all, QByteArray("ok\n"));
    }

    void fastOk()
    {
        kvFakeFirmware tFirmware;
        // With fast "ok", each M105 gets a plain "ok" instead of a report: 1000 × 3 = 3000 bytes.
        // The trailing blank line makes 1001 recorded lines but gets no answer.
        tFirmware.setFastOk(true);
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        QByteArray tBatch;
        for (int i = 0; i < 1000; ++i)
            tBatch += "M105\n";
        tHost.send(tBatch + "\n");
        QVERIFY(tFirmware.waitFor([&]() { return tHost.m_all.size() >= 3000; }));
        QCOMPARE(tHost.m_all, QByteArray("ok\n").repeated(1000));
        QCOMPARE(tFirmware.lineCount(), 1001);
        QCOMPARE(tFirmware.rawReceived(), tBatch + "\n");
    }

    void hostCloseIsNoBusyLoop()
    {
        kvFakeFirmware tFirmware;
        // The spy counts HostDetached emissions. After one close it must fire exactly once, even
        // across the idle period that follows.
        QSignalSpy tDetached(&tFirmware, &kvFakeFirmware::HostDetached);
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));

        // Written just before the close: it still reaches the firmware.
        tHost.send("M104 S0 T0\nM140 S0\n");
        tHost.m_port.close();
        QVERIFY(tFirmware.waitFor([&]() { return tDetached.count() == 1; }));
        QVERIFY(tFirmware.waitForLine("M140 S0"));

        // During a 300 ms wait that is bound to time out, the whole process must use less than
        // half the elapsed wall time in CPU.
        const double tCpu = cpuSeconds();
        QElapsedTimer tWall;
        tWall.start();
        QVERIFY(!tFirmware.waitFor([]() { return false; }, 300));
        QVERIFY2((cpuSeconds() - tCpu) < 0.5 * (tWall.elapsed() / 1000.0),
            "the firmware spins while the host is away");
        QCOMPARE(tDetached.count(), 1);

        // The host comes back on the same path.
        kvHostPort tAgain;
        // The same port path accepts a new host, which is then answered with a temperature report.
        QVERIFY(tAgain.open(tFirmware.portPath()));
        QVERIFY(tFirmware.waitFor([&]() { return tFirmware.isHostAttached(); }));
        tAgain.send("M105\n");
        QVERIFY(tFirmware.waitFor([&]() { return tAgain.m_all.contains("ok T:"); }));
    }

    void hangUpIsSeenByTheHost()
    {
        kvFakeFirmware tFirmware;
        kvHostPort tHost;
        QVERIFY(connectHost(tFirmware, tHost));
        // QSignalSpy can store SerialPortError arguments only once the type is registered with the
        // meta-type system.
        qRegisterMetaType<QSerialPort::SerialPortError>();
        QSignalSpy tErrors(&tHost.m_port, &QSerialPort::errorOccurred);
        // After hangUp the firmware is closed at once. The host's port reports a ResourceError or
        // ReadError.
        tFirmware.hangUp();
        QVERIFY(!tFirmware.isOpen());
        QVERIFY(tFirmware.waitFor([&]() {
            for (const QList<QVariant> &tError : tErrors) {
                const auto tKind = tError.at(0).value<QSerialPort::SerialPortError>();
                if (tKind == QSerialPort::ResourceError || tKind == QSerialPort::ReadError)
                    return true;
            }
            return false;
        }));
        // The port stays open and repeats the error until the host closes it.
        QVERIFY(tHost.m_port.isOpen());
        tHost.m_port.close();

        // A new line end can be opened afterwards.
        QVERIFY(tFirmware.open());
        kvHostPort tAgain;
        QVERIFY(tAgain.open(tFirmware.portPath()));
        QVERIFY(converse(tFirmware, tAgain, {"G1 X1"}));
    }
};

KV_TEST_MAIN(tst_fakefirmware)
#include "tst_fakefirmware.moc"
