/*
 * Runs a fake printer firmware on a pseudo-terminal: open() makes a pty, keeps the master end and
 * leaves the slave path for a host to open. An attach poll notices the host once reads stop
 * failing. takeBytes splits incoming bytes into lines, records them, models the firmware's receive
 * buffer by line sizes, and passes commands through handleLine to handleCommand, which parses
 * G-code and updates simulated heaters, position and settings tables. Answers go through reply(),
 * which may gather, delay, split or corrupt them through a timed queue drained by onPump, then
 * through writeNow and writeBytes. Boot, heat waits, homing and probing set the board busy: lines
 * wait in m_deferred until setBusy(false) or the end of the boot screen replays them in order.
 */
#include "kvFakeFirmware.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Interval of the poll that reads the master end while no host is attached; a read that stops
// failing shows that the slave end has been opened.
const int kAttachPollMs = 20;
// Bytes per read(); readAvailable makes at most 16 such reads per call.
const int kReadChunk = 65536;

// One G-code line: its command word ("M104") and its letter words.
struct kvFakeCommand
{
    // Command letter plus its digits, upper-cased, e.g. "M104"; empty when the line has no command
    // letter.
    QByteArray word;
    // Each letter word's number; a repeated letter keeps its last value, and a letter with no
    // readable number maps to 0 but still counts as present.
    QMap<char, double> values;

    bool has(char pLetter) const { return values.contains(pLetter); }
    double value(char pLetter, double pDefault = 0.0) const
    {
        return values.value(pLetter, pDefault);
    }
};

// A line that a firmware answers: something before its comment.
bool holdsCommand(const QByteArray &pLine)
{
    // Only the first non-blank character matters: ';' there makes a comment line. "  ; note", ""
    // and "\r" hold no command; " G1" does.
    for (char tChar : pLine) {
        if (tChar == ';')
            return false;
        if (tChar != ' ' && tChar != '\t' && tChar != '\r')
            return true;
    }
    return false;
}

bool isNumberChar(char pChar)
{
    return (pChar >= '0' && pChar <= '9') || pChar == '.' || pChar == '-' || pChar == '+';
}

// Example: "N12 g1 x5.5 e-1*77 ; move" gives word "G1" with X=5.5 and E=-1; the line number and
// checksum are dropped.
kvFakeCommand parseCommand(QByteArray pLine)
{
    kvFakeCommand tCommand;
    // The comment is cut before the checksum, so a '*' inside a comment never shortens the
    // command.
    const int tSemi = pLine.indexOf(';');
    if (tSemi >= 0)
        pLine.truncate(tSemi);
    const int tStar = pLine.indexOf('*');
    if (tStar >= 0)
        pLine.truncate(tStar);
    // Upper-casing lets lower-case letters and commands match the upper-case checks below.
    pLine = pLine.trimmed().toUpper();

    int tPos = 0;
    auto tSkipBlanks = [&]() {
        while (tPos < pLine.size() && (pLine[tPos] == ' ' || pLine[tPos] == '\t'))
            ++tPos;
    };
    auto tReadNumber = [&]() {
        const int tStart = tPos;
        while (tPos < pLine.size() && isNumberChar(pLine[tPos]))
            ++tPos;
        return pLine.mid(tStart, tPos - tStart);
    };

    tSkipBlanks();
    // A line number comes before the command.
    if (tPos < pLine.size() && pLine[tPos] == 'N') {
        // The line number is skipped and its value discarded.
        ++tPos;
        tReadNumber();
        tSkipBlanks();
    }
    // No command letter: the command comes back with an empty word, which handleCommand answers
    // with a plain "ok".
    if (tPos >= pLine.size() || pLine[tPos] < 'A' || pLine[tPos] > 'Z')
        return tCommand;
    const int tWordStart = tPos++;
    // The word takes digits only, so "G29.1" gives word "G29" and ".1" is then skipped as a bare
    // number.
    while (tPos < pLine.size() && pLine[tPos] >= '0' && pLine[tPos] <= '9')
        ++tPos;
    tCommand.word = pLine.mid(tWordStart, tPos - tWordStart);

    // Characters that are neither letters nor numbers are skipped one at a time, so "X5,Y6" still
    // yields both words.
    while (tPos < pLine.size()) {
        tSkipBlanks();
        if (tPos >= pLine.size())
            break;
        const char tLetter = pLine[tPos];
        if (tLetter >= 'A' && tLetter <= 'Z') {
            ++tPos;
            bool tOk = false;
            const double tValue = tReadNumber().toDouble(&tOk);
            // A letter with no number, as in "G28 X", is kept at 0 so has() sees it.
            tCommand.values.insert(tLetter, tOk ? tValue : 0.0);
        } else if (isNumberChar(tLetter)) {
            tReadNumber(); // a bare number, as in "M111 6"
        } else {
            ++tPos;
        }
    }
    return tCommand;
}

QByteArray fixed(double pValue, int pDecimals)
{
    // Fixed-point text, e.g. fixed(21.0, 1) is "21.0" and fixed(20.456, 2) is "20.46".
    return QByteArray::number(pValue, 'f', pDecimals);
}

QByteArray axisValues(const QMap<char, double> &pValues, int pDecimals)
{
    // Axes are always written in X, Y, Z, E order and only when present, e.g. {X:80, E:100} with 2
    // decimals gives " X80.00 E100.00".
    QByteArray tText;
    for (char tAxis : {'X', 'Y', 'Z', 'E'})
        if (pValues.contains(tAxis))
            tText += ' ' + QByteArray(1, tAxis) + fixed(pValues.value(tAxis), pDecimals);
    return tText;
}

// isLocked looks in each of these folders; setPortLocked writes only in the first one that is a
// writable folder.
const char *const kLockFolders[] = {"/var/lock", "/run/lock", "/tmp", "/var/tmp"};

// Name of the serial port lock file of a device opened by pPath, as QSerialPort makes it.
QString lockName(const QString &pPath)
{
    // Example: "/dev/pts/3" gives "/LCK..pts_3"; the leading slash lets the name be appended
    // straight to a folder.
    QString tName = pPath.startsWith(QLatin1String("/dev/")) ? pPath.mid(5) : pPath;
    return QStringLiteral("/LCK..") + tName.replace(QLatin1Char('/'), QLatin1Char('_'));
}

bool isLocked(const QString &pPath)
{
    for (const char *tFolder : kLockFolders)
        if (QFileInfo::exists(QLatin1String(tFolder) + lockName(pPath)))
            return true;
    return false;
}

} // namespace

// Timers are children of this object, so they go with it. The homing, boot-screen and
// late-greeting timers are made only when first needed, which is why closeFd and dropWork test
// them for null.
kvFakeFirmware::kvFakeFirmware(QObject *pParent)
    : QObject(pParent)
{
    m_clock.start();
    m_heatClock.start();
    // One heater is always kept, so index 0 is valid whatever extruder count is later reported.
    m_extruders.resize(1);
    for (Heater &tHeater : m_extruders)
        tHeater.current = m_ambient;
    m_bed.current = m_ambient;
    // A 3 by 3 probe grid at 20, 100 and 180 mm, row by row with X changing fastest: (20,20),
    // (100,20), (180,20), then Y=100.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m_probePoints.append(QVector3D(20 + 80 * j, 20 + 80 * i, 0));
    resetMachine();

    // Repeating until a host is seen; setHostAttached stops and restarts it.
    m_attachPoll = new QTimer(this);
    m_attachPoll->setInterval(kAttachPollMs);
    connect(m_attachPoll, &QTimer::timeout, this, &kvFakeFirmware::onAttachPoll);
    // Single shot: schedulePump arms it again for the next due chunk.
    m_pumpTimer = new QTimer(this);
    m_pumpTimer->setSingleShot(true);
    connect(m_pumpTimer, &QTimer::timeout, this, &kvFakeFirmware::onPump);
    // Repeating: each tick of a heat wait either ends the wait or sends a temperature report.
    m_waitTimer = new QTimer(this);
    connect(m_waitTimer, &QTimer::timeout, this, &kvFakeFirmware::onWaitTick);
    m_idleWaitTimer = new QTimer(this);
    connect(m_idleWaitTimer, &QTimer::timeout, this, &kvFakeFirmware::onIdleWaitTick);
    // Single shot, restarted by onProbeTick once per probed point.
    m_probeTimer = new QTimer(this);
    m_probeTimer->setSingleShot(true);
    connect(m_probeTimer, &QTimer::timeout, this, &kvFakeFirmware::onProbeTick);
    m_bootTimer = new QTimer(this);
    m_bootTimer->setSingleShot(true);
    connect(m_bootTimer, &QTimer::timeout, this, &kvFakeFirmware::onBootDone);
    m_keepAliveTimer = new QTimer(this);
    connect(m_keepAliveTimer, &QTimer::timeout, this, &kvFakeFirmware::onKeepAliveTick);
}

kvFakeFirmware::~kvFakeFirmware()
{
    // Closing the descriptor here deletes the notifiers before the Qt children are torn down.
    closeFd();
}

bool kvFakeFirmware::open()
{
    // Any earlier port is closed first, with all its queued output and timers.
    closeFd();
    int tMaster = -1;
    int tSlave = -1;
    char tName[128] = {};
    // A serial port that another process is closing keeps its lock file for a moment after
    // its pty is free; a pty with such a lock is held aside so that the next one is taken.
    QVector<int> tAside;
    // After 16 locked ptys tMaster is -1 and open() fails.
    for (int tTry = 0; tTry < 16; ++tTry) {
        if (::openpty(&tMaster, &tSlave, tName, nullptr, nullptr) != 0) {
            tMaster = -1;
            break;
        }
        if (!isLocked(QString::fromLocal8Bit(tName)))
            break;
        tAside << tMaster << tSlave;
        tMaster = -1;
    }
    for (int tFd : tAside)
        ::close(tFd);
    if (tMaster < 0)
        return false;
    // Raw mode on both ends: no echo, line editing or newline translation; a failing tcgetattr
    // just leaves that end as it is.
    termios tTerm {};
    for (int tFd : {tSlave, tMaster}) {
        if (::tcgetattr(tFd, &tTerm) == 0) {
            ::cfmakeraw(&tTerm);
            ::tcsetattr(tFd, TCSANOW, &tTerm);
        }
    }
    ::fcntl(tMaster, F_SETFL, ::fcntl(tMaster, F_GETFL) | O_NONBLOCK);
    ::fcntl(tMaster, F_SETFD, FD_CLOEXEC);
    // Only the host holds the slave end: its close is seen here as EIO.
    ::close(tSlave);

    m_masterFd = tMaster;
    m_portPath = QString::fromLocal8Bit(tName);
    m_hostAttached = false;
    m_partial.clear();
    m_outBuffer.clear();
    m_outQueue.clear();
    // Output timing starts afresh, so no reply waits behind a due time from the earlier port.
    m_lastDue = 0;
    forgetUnanswered();

    // Both notifiers start disabled: reading is enabled only while a host is attached, writing
    // only while m_outBuffer holds bytes that did not fit.
    m_readNotifier = new QSocketNotifier(m_masterFd, QSocketNotifier::Read, this);
    m_readNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &kvFakeFirmware::onReadable);
    m_writeNotifier = new QSocketNotifier(m_masterFd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &kvFakeFirmware::onWritable);
    m_attachPoll->start();
    return true;
}

// Takes a serial-port lock file named after the port, as another process holding it would;
// pHostPath names the path the host opens when that differs from the pty's. An earlier lock is
// always dropped first, and false only drops it. Only the first writable lock folder is tried: if
// tryLock fails there the call fails without trying the others. It fails too when no port is open.
bool kvFakeFirmware::setPortLocked(bool pValue, const QString &pHostPath)
{
    m_portLock.reset();
    if (!pValue)
        return true;
    if (m_masterFd < 0)
        return false;
    for (const char *tFolder : kLockFolders) {
        const QFileInfo tInfo {QString::fromLatin1(tFolder)};
        if (!tInfo.isDir() || !tInfo.isWritable())
            continue;
        m_portLock.reset(new QLockFile(
            QLatin1String(tFolder) + lockName(pHostPath.isEmpty() ? m_portPath : pHostPath)));
        // tryLock(0) does not wait for a lock held elsewhere.
        if (m_portLock->tryLock(0))
            return true;
        m_portLock.reset();
        return false;
    }
    return false;
}

void kvFakeFirmware::hangUp()
{
    // Ends the port from the firmware side through closeFd, which drops timers, buffers and queued
    // output.
    closeFd();
}

// The keep-alive, idle-wait, boot-screen and late-greeting timers are not stopped here; their
// handlers return early or write nothing once m_masterFd is -1. Recorded and lost lines, m_halted
// and m_silent are kept.
void kvFakeFirmware::closeFd()
{
    m_portLock.reset();
    if (m_attachPoll)
        m_attachPoll->stop();
    if (m_pumpTimer)
        m_pumpTimer->stop();
    if (m_waitTimer)
        m_waitTimer->stop();
    if (m_probeTimer)
        m_probeTimer->stop();
    if (m_homingTimer)
        m_homingTimer->stop();
    m_homing = false;
    if (m_bootTimer)
        m_bootTimer->stop();
    m_booting = false;
    // The notifiers are deleted before the descriptor they watch is closed.
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_masterFd >= 0)
        ::close(m_masterFd);
    m_masterFd = -1;
    m_hostAttached = false;
    m_outBuffer.clear();
    m_outQueue.clear();
    m_busy = false;
    m_deferred.clear();
    forgetUnanswered();
}

void kvFakeFirmware::forgetUnanswered()
{
    // The receive-buffer model: m_unanswered holds the byte size of each line not yet acknowledged
    // and m_ringFill their sum, while m_sentLineHead holds the start of the output line being
    // written; all three are reset together so the model restarts empty.
    m_unanswered.clear();
    m_ringFill = 0;
    m_sentLineHead.clear();
}

// Lines dropped unanswered: those that did not fit the receive buffer, came while the board was
// deaf, or were held when a late greeting came.
QStringList kvFakeFirmware::lostLines() const
{
    QStringList tLines;
    for (const QByteArray &tLine : m_lost)
        tLines.append(QString::fromUtf8(tLine));
    return tLines;
}

QStringList kvFakeFirmware::lines() const
{
    return linesFrom(0);
}

// Includes blank and comment lines, without their line ends; a negative start is read as 0.
QStringList kvFakeFirmware::linesFrom(int pFrom) const
{
    QStringList tLines;
    for (int i = qMax(0, pFrom); i < m_lines.size(); ++i)
        tLines.append(QString::fromUtf8(m_lines.at(i)));
    return tLines;
}

QString kvFakeFirmware::line(int pIndex) const
{
    // An index out of range gives a null string.
    if (pIndex < 0 || pIndex >= m_lines.size())
        return QString();
    return QString::fromUtf8(m_lines.at(pIndex));
}

int kvFakeFirmware::indexOfLine(const QString &pLine, int pFrom) const
{
    // Exact byte comparison after UTF-8 encoding; -1 when no line from pFrom on matches.
    const QByteArray tLine = pLine.toUtf8();
    for (int i = qMax(0, pFrom); i < m_lines.size(); ++i)
        if (m_lines.at(i) == tLine)
            return i;
    return -1;
}

// Lost lines and a partly received line are kept; indices taken before this call no longer match.
void kvFakeFirmware::clearReceived()
{
    m_rawReceived.clear();
    m_lines.clear();
    m_rawSent.clear();
}

// A negative timeout never expires, and 0 expires at once, leaving a single check of pDone.
bool kvFakeFirmware::waitFor(const std::function<bool()> &pDone, int pTimeoutMs)
{
    QDeadlineTimer tDeadline(pTimeoutMs);
    // Wakes the loop below so that the deadline is seen without busy waiting.
    QTimer tTick;
    // The ticking timer makes WaitForMoreEvents return at least every 10 ms.
    tTick.start(10);
    while (!pDone()) {
        if (tDeadline.hasExpired())
            return pDone();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Objects queued with deleteLater are deleted here, where this nested loop would not
        // otherwise delete them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

bool kvFakeFirmware::waitForLine(const QString &pLine, int pTimeoutMs, int pFrom)
{
    const QByteArray tLine = pLine.toUtf8();
    // tNext lives across calls of the condition, so each recorded line is compared only once
    // however long the wait.
    int tNext = qMax(0, pFrom);
    return waitFor(
        [&]() {
            for (; tNext < m_lines.size(); ++tNext)
                if (m_lines.at(tNext) == tLine)
                    return true;
            return false;
        },
        pTimeoutMs);
}

bool kvFakeFirmware::waitForLine(
    const std::function<bool(const QString &)> &pMatch, int pTimeoutMs, int pFrom)
{
    // Same single pass as above, with a caller's test instead of an exact match.
    int tNext = qMax(0, pFrom);
    return waitFor(
        [&]() {
            for (; tNext < m_lines.size(); ++tNext)
                if (pMatch(QString::fromUtf8(m_lines.at(tNext))))
                    return true;
            return false;
        },
        pTimeoutMs);
}

bool kvFakeFirmware::waitForLineCount(int pCount, int pTimeoutMs)
{
    // Counts every recorded line since the last clearReceived, comments and blank lines too.
    return waitFor([&]() { return m_lines.size() >= pCount; }, pTimeoutMs);
}

bool kvFakeFirmware::waitForQuiet(int pQuietMs, int pTimeoutMs)
{
    // Met once no bytes have arrived for pQuietMs, measured from the last read.
    return waitFor([&]() { return m_clock.elapsed() - m_lastReceiveMs >= pQuietMs; }, pTimeoutMs);
}

// The reported count is stored as given, but at least one heater is kept; new heaters start at
// ambient, and an active extruder that no longer exists falls back to 0.
void kvFakeFirmware::setExtruderCount(int pValue)
{
    m_extruderCount = pValue;
    const int tOld = m_extruders.size();
    m_extruders.resize(qMax(1, pValue));
    for (int i = tOld; i < m_extruders.size(); ++i)
        m_extruders[i].current = m_ambient;
    if (m_activeExtruder >= m_extruders.size())
        m_activeExtruder = 0;
}

QByteArray kvFakeFirmware::identityReply() const
{
    // Example with two extruders: "... PROTOCOL_VERSION:... MACHINE_TYPE:... EXTRUDER_COUNT:2
    // UUID:..." in this fixed order, separated by spaces.
    const QList<QPair<QString, QString>> tFields = {
        {QStringLiteral("FIRMWARE_NAME"), m_firmwareName},
        {QStringLiteral("FIRMWARE_URL"), m_firmwareUrl},
        {QStringLiteral("PROTOCOL_VERSION"), m_protocolVersion},
        {QStringLiteral("MACHINE_TYPE"), m_machineType},
        {QStringLiteral("EXTRUDER_COUNT"), QString::number(m_extruderCount)},
        {QStringLiteral("UUID"), m_uuid}, {QStringLiteral("FIRMWARE_VERSION"), m_firmwareVersion}};
    QStringList tParts;
    for (const auto &tField : tFields) {
        if (m_omittedKeys.contains(tField.first))
            continue;
        // FIRMWARE_VERSION appears only when it has a value; the other keys appear even when empty
        // unless omitted.
        if (tField.first == QLatin1String("FIRMWARE_VERSION") && tField.second.isEmpty())
            continue;
        tParts.append(tField.first + QLatin1Char(':') + tField.second);
    }
    return tParts.join(QLatin1Char(' ')).toUtf8();
}

void kvFakeFirmware::setReportStyle(ReportStyle pStyle)
{
    m_reportStyle = pStyle;
    // Choosing a style also resets where "ok" goes, so a placement chosen earlier is overwritten.
    m_okPlacement = pStyle == ReportMarlin ? OkBeforeReport : OkAfterReport;
}

void kvFakeFirmware::setHasBed(bool pValue)
{
    m_hasBed = pValue;
    // A board without a bed reports its bed at 0.0 with target 0.0.
    if (!pValue) {
        m_bed.current = 0.0;
        m_bed.target = 0.0;
    }
}

kvFakeFirmware::Heater &kvFakeFirmware::heater(int pIndex)
{
    // A negative index is the bed; other indices are clamped, so with two extruders heater(5) is
    // extruder 1.
    if (pIndex < 0)
        return m_bed;
    return m_extruders[qBound(0, pIndex, m_extruders.size() - 1)];
}

const kvFakeFirmware::Heater &kvFakeFirmware::heater(int pIndex) const
{
    if (pIndex < 0)
        return m_bed;
    return m_extruders.at(qBound(0, pIndex, m_extruders.size() - 1));
}

void kvFakeFirmware::setTemperature(int pHeater, double pValue)
{
    // Time passed so far is applied at the old values before the change takes effect.
    advanceHeaters();
    if (pHeater < 0 && !m_hasBed)
        return;
    heater(pHeater).current = pValue;
}

double kvFakeFirmware::temperature(int pHeater) const
{
    return heater(pHeater).current;
}

double kvFakeFirmware::target(int pHeater) const
{
    return heater(pHeater).target;
}

void kvFakeFirmware::setTarget(int pHeater, double pValue)
{
    advanceHeaters();
    if (pHeater < 0 && !m_hasBed)
        return;
    // A negative target is stored as 0, meaning off.
    heater(pHeater).target = qMax(0.0, pValue);
}

// Ramps every heater linearly toward its target, or toward ambient when off, by the time since the
// last call. Example: rate 10 per second, 0.5 s since the last call, current 20, target 200 gives
// 25.
void kvFakeFirmware::advanceHeaters()
{
    // restart() makes each stretch of time count once, so every path that reads or changes
    // temperatures calls this first.
    const double tSeconds = m_heatClock.restart() / 1000.0;
    auto tAdvance = [&](Heater &pHeater) {
        // With no heating rate a heater jumps straight to a set target, while one that is off
        // stays where it is.
        if (m_heatingRate <= 0.0) {
            if (pHeater.target > 0.0)
                pHeater.current = pHeater.target;
            return;
        }
        const double tGoal = pHeater.target > 0.0 ? pHeater.target : m_ambient;
        const double tStep = m_heatingRate * tSeconds;
        if (pHeater.current < tGoal)
            pHeater.current = qMin(tGoal, pHeater.current + tStep);
        else
            pHeater.current = qMax(tGoal, pHeater.current - tStep);
    };
    for (Heater &tHeater : m_extruders)
        tAdvance(tHeater);
    if (m_hasBed)
        tAdvance(m_bed);
}

int kvFakeFirmware::heaterPower(const Heater &pHeater) const
{
    // Full power reads 127 in the ReportMarlin style and 255 in the others; half is integer
    // division, so 63 or 127.
    const int tFull = m_reportStyle == ReportMarlin ? 127 : 255;
    if (pHeater.target <= 0.0)
        return 0;
    // Full power while more than 0.5 below target, e.g. target 200, current 199.4 gives full and
    // 199.6 gives half; a heater that is off gives 0.
    return pHeater.current < pHeater.target - 0.5 ? tFull : tFull / 2;
}

QByteArray kvFakeFirmware::temperatureReport()
{
    advanceHeaters();
    // Example: "T:20.0/0.0 B:20.0/0.0", the bed always present, with per-extruder "T0:" entries
    // added only when more than one extruder is reported.
    if (m_reportStyle == ReportNoPower) {
        auto tPair = [](const QByteArray &pToken, const Heater &pHeater) {
            return pToken + fixed(pHeater.current, 1) + '/' + fixed(pHeater.target, 1);
        };
        QByteArray tReport
            = tPair("T:", m_extruders.at(m_activeExtruder)) + ' ' + tPair("B:", m_bed);
        // Whether to list extruders is decided by the reported count, while the list itself covers
        // every simulated heater.
        if (m_extruderCount > 1)
            for (int i = 0; i < m_extruders.size(); ++i)
                tReport += ' ' + tPair("T" + QByteArray::number(i) + ':', m_extruders.at(i));
        return tReport;
    }
    const bool tMarlin = m_reportStyle == ReportMarlin;
    // ReportMarlin shows both values with one decimal ("T:20.0 /0.0"); the other style shows the
    // current value with two and the target with none ("T:20.00 /0").
    const int tNowDecimals = tMarlin ? 1 : 2;
    const int tTargetDecimals = tMarlin ? 1 : 0;
    auto tPair = [&](const QByteArray &pToken, const Heater &pHeater) {
        return pToken + fixed(pHeater.current, tNowDecimals) + " /"
            + fixed(pHeater.target, tTargetDecimals);
    };
    const Heater &tActive = m_extruders.at(m_activeExtruder);
    QByteArray tExtruders;
    if (m_extruderCount > 1)
        for (int i = 0; i < m_extruders.size(); ++i)
            tExtruders += ' ' + tPair("T" + QByteArray::number(i) + ':', m_extruders.at(i));
    const QByteArray tPower = "@:" + QByteArray::number(heaterPower(tActive));
    const QByteArray tBedPower = "B@:" + QByteArray::number(heaterPower(m_bed));

    QByteArray tReport = tPair("T:", tActive) + ' ' + tPair("B:", m_bed);
    // ReportMarlin gives "T:.. B:.. T0:.. T1:.. @:0 B@:0"; the other style puts B@ before @ and
    // the per-extruder list last.
    if (tMarlin)
        tReport += tExtruders + ' ' + tPower + ' ' + tBedPower;
    else
        tReport += ' ' + tBedPower + ' ' + tPower + tExtruders;
    return tReport;
}

QByteArray kvFakeFirmware::okReport()
{
    const QByteArray tReport = temperatureReport();
    // OkApart builds the same text as OkAfterReport here; M105 sends its two parts apart itself.
    // OkNone leaves the report without any "ok".
    switch (m_okPlacement) {
    case OkBeforeReport:
        return "ok " + tReport + '\n';
    case OkAfterReport:
    case OkApart:
        return tReport + "\nok\n";
    case OkNone:
        break;
    }
    return tReport + '\n';
}

void kvFakeFirmware::setEquationCoefficients(double pA, double pB, double pD)
{
    // Used by G29: each probed Z and the final coefficients line come from these.
    m_eqnA = pA;
    m_eqnB = pB;
    m_eqnD = pD;
}

void kvFakeFirmware::setReply(const QString &pCommand, const QByteArray &pReply)
{
    // Keyed like a parsed command word. The reply is sent as it stands instead of the computed
    // answer, without okFirst, and it also keeps heat waits, homing and probing from starting,
    // though targets and position still change.
    m_replies.insert(pCommand.trimmed().toUpper(), pReply);
}

void kvFakeFirmware::setSplitMode(SplitMode pMode, int pAt)
{
    // SplitAt cuts at pAt, clamped inside each reply; any other mode except SplitNone cuts at a
    // random place.
    m_splitMode = pMode;
    m_splitAt = pAt;
}

void kvFakeFirmware::setSilentAfterLines(int pCount)
{
    // pCount command lines are still answered; the next one makes the board silent for good. A
    // negative count never silences it.
    m_silentAfter = pCount;
}

void kvFakeFirmware::sendRaw(const QByteArray &pBytes)
{
    // Skips reply(): no delay, split, garbage or gathering, though CR LF line ends still apply.
    writeNow(pBytes);
}

QByteArray kvFakeFirmware::garbage(int pLength)
{
    // Random bytes other than '\n', so garbage never ends a line by itself.
    QByteArray tBytes(qMax(0, pLength), Qt::Uninitialized);
    for (char &tChar : tBytes) {
        char tValue = '\n';
        while (tValue == '\n')
            tValue = static_cast<char>(m_random.bounded(256));
        tChar = tValue;
    }
    return tBytes;
}

void kvFakeFirmware::sendGarbage(int pLength)
{
    // The newline makes the garbage one complete line of its own.
    writeNow(garbage(pLength) + '\n');
}

void kvFakeFirmware::sendButtonCode(ButtonCode pCode)
{
    writeNow("HVT" + QByteArray::number(static_cast<int>(pCode)) + '\n');
}

void kvFakeFirmware::resetMachine()
{
    // Targets go off but current temperatures are kept, so heaters cool through advanceHeaters
    // from where they are.
    for (Heater &tHeater : m_extruders)
        tHeater.target = 0.0;
    m_bed.target = 0.0;
    m_activeExtruder = 0;
    for (double &tValue : m_pos)
        tValue = 0.0;
    m_relative = false;
    m_relativeE = false;
    // These defaults are what eepromReport shows until M92, M203 or M201 change them.
    m_steps = {{'X', 80.0}, {'Y', 80.0}, {'Z', 4000.0}, {'E', 100.0}};
    m_maxFeed = {{'X', 300.0}, {'Y', 300.0}, {'Z', 5.0}, {'E', 25.0}};
    m_maxAccel = {{'X', 3000.0}, {'Y', 3000.0}, {'Z', 100.0}, {'E', 10000.0}};
}

void kvFakeFirmware::sendReset(Greeting pGreeting)
{
    sendResetCutting(QByteArray(), pGreeting);
}

// pCut is written with no newline before "start", so it joins the start line, as a reply cut off
// by the reset would. A halt is cleared too.
void kvFakeFirmware::sendResetCutting(const QByteArray &pCut, Greeting pGreeting)
{
    dropWork();
    m_halted = false;
    writeNow(pCut + "start\n" + greeting(pGreeting));
}

QByteArray kvFakeFirmware::greeting(Greeting pGreeting) const
{
    // GreetingNone gives nothing after "start"; the greetings that end with eepromReport show the
    // current settings tables.
    switch (pGreeting) {
    case GreetingNone:
        break;
    case GreetingMarlin:
        return "PowerUp\n"
               "Marlin bugfix-2.1.x\n"
               "echo: Last Updated: 2023-01-07 | Author: (none, default config)\n"
               "echo: Compiled: Dec 12 2026\n"
               "echo: Free Memory: 0  PlannerBufferBytes: 1280\n"
               "echo:Hardcoded Default Settings Loaded\n"
               "echo:; Linear Units:\n"
               "echo:  G21 ; (mm)\n"
               "echo:; Temperature Units:\n"
               "echo:  M149 C ; Units in Celsius\n"
            + eepromReport();
    case GreetingMarlin11:
        return "echo: External Reset\n"
               "Marlin 1.1.9\n"
               "\n"
               "echo: Last Updated: 2018-08-01 | Author: (none, default config)\n"
               "Compiled: Aug  1 2018\n"
               "echo: Free Memory: 3425  PlannerBufferBytes: 1232\n";
    case GreetingRepetier:
        return "Info:External Reset\n"
               "Free RAM:3658\n"
               "SelectedLanguage:English\n";
    case GreetingRepetierNoCause:
        return "Free RAM:3658\n"
               "SelectedLanguage:English\n";
    case GreetingMarlin11NoCause:
        return "echo:Marlin 1.1.9\n"
               "echo: Last Updated: 2018-08-01 | Author: (none, default config)\n"
               "echo:Compiled: Aug  1 2018\n"
               "echo: Free Memory: 5286  PlannerBufferBytes: 1232\n";
    case GreetingPrusa:
        return "echo: 3.13.2-7080\n"
               " External Reset\n"
               "echo: Free Memory: 2126  PlannerBufferBytes: 1760\n"
            + eepromReport();
    }
    return QByteArray();
}

void kvFakeFirmware::setBootOnOpen(int pBootMs, int pDeafMs, Greeting pGreeting)
{
    // A boot of 0 ms turns booting off; the deaf part never outlasts the boot, e.g. boot 2000 and
    // deaf 5000 gives deaf 2000.
    m_bootMs = qMax(0, pBootMs);
    m_deafMs = qBound(0, pDeafMs, m_bootMs);
    m_bootGreeting = pGreeting;
}

void kvFakeFirmware::beginBoot()
{
    // An open during a boot does not start another one.
    if (m_bootMs <= 0 || m_booting)
        return;
    ++m_boots;
    dropWork();
    m_halted = false;
    m_booting = true;
    m_bootClock.start();
    // Busy for the whole boot, so lines that are not lost while deaf wait in m_deferred.
    setBusy(true);
    m_bootTimer->start(m_bootMs);
}

void kvFakeFirmware::onBootDone()
{
    m_booting = false;
    // A port closed during the boot gets no greeting.
    if (m_masterFd < 0)
        return;
    if (m_bootScreenMs > 0) {
        showBootScreen();
        return;
    }
    // The lines that came while it booted are answered right after its greeting.
    m_gathering = true;
    m_gathered.clear();
    setBusy(false);
    m_gathering = false;
    writeNow("start\n" + greeting(m_bootGreeting) + m_gathered);
    m_gathered.clear();
}

void kvFakeFirmware::showBootScreen()
{
    // Still busy from the boot: what comes meanwhile waits for the screen to go.
    writeNow("start\n" + greeting(m_bootGreeting));
    // Remembers which boot showed this screen, so a timeout left from an earlier boot does
    // nothing.
    m_bootScreenOf = m_boots;
    if (!m_bootScreenTimer) {
        m_bootScreenTimer = new QTimer(this);
        m_bootScreenTimer->setSingleShot(true);
        connect(m_bootScreenTimer, &QTimer::timeout, this, &kvFakeFirmware::onBootScreenDone);
    }
    m_bootScreenTimer->start(m_bootScreenMs);
}

void kvFakeFirmware::onBootScreenDone()
{
    // A hang-up, a reset or another boot has ended the screen already.
    if (m_masterFd < 0 || m_booting || !m_busy || m_bootScreenOf != m_boots)
        return;
    // The held lines are taken out before replay, so lines that arrive while they are replayed
    // queue behind them.
    QByteArrayList tHeld;
    tHeld.swap(m_deferred);
    m_busy = false;
    // The lines are answered in order, as the firmware takes them: each answer is read apart.
    const int tApartMs = 20;
    // Never earlier than output already scheduled, so answers keep their order. Example: three
    // held lines from t=100 ms are due at 100, 120 and 140.
    qint64 tDue = qMax(m_clock.elapsed(), m_lastDue);
    for (const QByteArray &tLine : qAsConst(tHeld)) {
        // Once a replayed line makes the board busy again, as M109 can, the rest go back to
        // m_deferred in order for setBusy(false) to replay.
        if (m_busy || m_silent || m_halted) {
            m_deferred.append(tLine);
            continue;
        }
        m_gathering = true;
        m_gathered.clear();
        handleCommand(tLine);
        m_gathering = false;
        if (!m_gathered.isEmpty()) {
            // breakAfter makes onPump write this answer alone in one pass.
            m_outQueue.enqueue({m_gathered, tDue, true});
            tDue += tApartMs;
        }
        m_gathered.clear();
    }
    m_lastDue = tDue;
    schedulePump();
}

void kvFakeFirmware::sendResetGreetingLate(const QByteArray &pCut, Greeting pGreeting, int pDelayMs)
{
    dropWork();
    m_halted = false;
    writeNow(pCut + "start\n");
    // The boot loader takes what comes until the firmware starts.
    m_busy = true;
    m_lateGreeting = greeting(pGreeting);
    if (!m_lateGreetingTimer) {
        m_lateGreetingTimer = new QTimer(this);
        m_lateGreetingTimer->setSingleShot(true);
        connect(m_lateGreetingTimer, &QTimer::timeout, this, &kvFakeFirmware::onLateGreeting);
    }
    // A negative delay leaves the greeting to a call of sendLateGreeting.
    if (pDelayMs >= 0)
        m_lateGreetingTimer->start(pDelayMs);
    else
        m_lateGreetingTimer->stop();
}

void kvFakeFirmware::sendLateGreeting()
{
    // The pending timer is stopped so the greeting goes out only once.
    if (m_lateGreetingTimer)
        m_lateGreetingTimer->stop();
    onLateGreeting();
}

void kvFakeFirmware::onLateGreeting()
{
    if (m_masterFd < 0)
        return;
    // The held lines count as lost and the receive-buffer model restarts, since they will never
    // get an answer.
    m_lost += m_deferred;
    m_deferred.clear();
    forgetUnanswered();
    m_busy = false;
    writeNow(m_lateGreeting);
}

void kvFakeFirmware::setIdleWaitMs(int pMs)
{
    // Zero or a negative interval stops the "wait" lines.
    if (pMs > 0)
        m_idleWaitTimer->start(pMs);
    else
        m_idleWaitTimer->stop();
}

void kvFakeFirmware::onIdleWaitTick()
{
    // "wait" is sent only after a whole interval without incoming bytes, e.g. interval 1000 ms,
    // last bytes 400 ms ago: nothing.
    if (m_clock.elapsed() - m_lastReceiveMs >= m_idleWaitTimer->interval() && !m_silent
        && !m_halted)
        writeNow("wait\n");
}

void kvFakeFirmware::sendHalt()
{
    // Pending work and output go first; the halt holds until a reset or a boot clears it, and
    // handleLine ignores every line meanwhile.
    dropWork();
    writeNow("Error:Printer halted. kill() called!\n");
    m_halted = true;
}

void kvFakeFirmware::sendStopped()
{
    // All heaters are turned off; moves are then refused with the stopped line until M999 or
    // dropWork clears the state.
    advanceHeaters();
    for (Heater &tHeater : m_extruders)
        tHeater.target = 0.0;
    m_bed.target = 0.0;
    m_stopped = true;
    writeNow(QByteArray(stoppedLine()) + '\n');
}

// Boot and keep-alive timers and the halt are left alone; queued replies that were not yet due are
// dropped and never sent.
void kvFakeFirmware::dropWork()
{
    if (m_waitTimer)
        m_waitTimer->stop();
    if (m_probeTimer)
        m_probeTimer->stop();
    if (m_homingTimer)
        m_homingTimer->stop();
    m_homing = false;
    if (m_pumpTimer)
        m_pumpTimer->stop();
    m_outQueue.clear();
    m_busy = false;
    m_stopped = false;
    m_deferred.clear();
    m_partial.clear();
    forgetUnanswered();
    // Time until now is applied at the old targets before resetMachine turns them off.
    advanceHeaters();
    resetMachine();
}

void kvFakeFirmware::setHostAttached(bool pValue)
{
    // Only a change acts, so repeated polls do not restart a boot.
    if (m_hostAttached == pValue)
        return;
    m_hostAttached = pValue;
    if (m_readNotifier)
        m_readNotifier->setEnabled(pValue);
    if (pValue) {
        // Attaching starts a boot when one is configured, stops the poll and resumes output left
        // in m_outBuffer.
        beginBoot();
        m_attachPoll->stop();
        if (!m_outBuffer.isEmpty() && m_writeNotifier)
            m_writeNotifier->setEnabled(true);
        emit HostAttached();
    } else {
        // On detach writing stops; m_outBuffer is kept, and the poll restarts to see the next
        // open.
        if (m_writeNotifier)
            m_writeNotifier->setEnabled(false);
        m_attachPoll->start();
        emit HostDetached();
    }
}

// With pDrain it reads until EAGAIN; otherwise it stops after a short read. End of file and errors
// other than EINTR and EAGAIN, EIO among them, give false.
bool kvFakeFirmware::readAvailable(bool pDrain)
{
    // Returns false once the slave end is closed (EIO), true otherwise.
    char tBuffer[kReadChunk];
    for (int tRound = 0; tRound < 16 && m_masterFd >= 0; ++tRound) {
        const ssize_t tCount = ::read(m_masterFd, tBuffer, sizeof tBuffer);
        if (tCount > 0) {
            takeBytes(QByteArray(tBuffer, static_cast<int>(tCount)));
            // A short read means nothing more is waiting just now.
            if (!pDrain && tCount < static_cast<ssize_t>(sizeof tBuffer))
                return true; // the notifier reports what comes next
            continue;
        }
        if (tCount < 0 && errno == EINTR)
            continue;
        if (tCount < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        return false;
    }
    // After 16 full chunks it stops and reports the port alive; the rest is read on the next call.
    return true;
}

void kvFakeFirmware::onReadable()
{
    // The descriptor is checked again because a LineReceived handler can close the port during the
    // read.
    if (!readAvailable(false) && m_masterFd >= 0)
        setHostAttached(false);
}

void kvFakeFirmware::onAttachPoll()
{
    if (m_masterFd < 0) {
        m_attachPoll->stop();
        return;
    }
    // Data the host wrote just before closing is still read here.
    if (readAvailable(true) && m_masterFd >= 0)
        setHostAttached(true);
}

void kvFakeFirmware::takeBytes(const QByteArray &pBytes)
{
    // The open that brought these bytes starts a board that boots on it.
    if (!m_hostAttached)
        beginBoot();
    // Deafness is judged once for the whole read, at its arrival time.
    const bool tDeaf = m_booting && m_bootClock.elapsed() < m_deafMs;
    m_lastReceiveMs = m_clock.elapsed();
    m_rawReceived += pBytes;
    // m_partial holds the unfinished last line until its newline comes.
    m_partial += pBytes;
    // All lines of this read are in the receive buffer before the first is handled.
    QByteArrayList tArrived;
    int tStart = 0;
    for (;;) {
        const int tEnd = m_partial.indexOf('\n', tStart);
        if (tEnd < 0)
            break;
        int tLength = tEnd - tStart;
        // A trailing CR is dropped from the recorded line.
        if (tLength > 0 && m_partial.at(tEnd - 1) == '\r')
            --tLength;
        const QByteArray tLine = m_partial.mid(tStart, tLength);
        // The room a line takes counts its line end too, e.g. "G1 X1\r\n" takes 7 bytes.
        const int tSize = tEnd + 1 - tStart;
        tStart = tEnd + 1;
        // Only command lines take room and await an answer; blank and comment lines are recorded
        // and nothing more.
        if (holdsCommand(tLine)) {
            if (tDeaf) {
                // Recorded as it arrives, never answered.
                m_lost.append(tLine);
                tArrived.append(tLine);
                continue;
            }
            // A line that does not fit is lost and never recorded in m_lines, e.g. buffer 64, fill
            // 60, a 7-byte line.
            if (m_ringBytes > 0 && m_ringFill + tSize > m_ringBytes) {
                m_lost.append(tLine);
                continue;
            }
            m_unanswered.enqueue(tSize);
            m_ringFill += tSize;
        }
        tArrived.append(tLine);
    }
    m_partial.remove(0, tStart);
    // High-water mark of lines awaiting an answer at the same time.
    m_maxUnanswered = qMax(m_maxUnanswered, m_unanswered.size());

    int tOks = 0;
    for (const QByteArray &tLine : qAsConst(tArrived)) {
        m_lines.append(tLine);
        // The signal's text is built only when something is connected to it.
        if (isSignalConnected(QMetaMethod::fromSignal(&kvFakeFirmware::LineReceived)))
            emit LineReceived(QString::fromUtf8(tLine));
        if (tDeaf)
            continue;
        // Fast mode: each command line gets an "ok" with no parsing or state change, counted
        // against the silence limit as handleLine does.
        if (m_fastOk) {
            if (!m_silent && !m_halted && holdsCommand(tLine)) {
                if (m_silentAfter == 0) {
                    m_silent = true;
                    m_silentAfter = -1;
                    continue;
                }
                if (m_silentAfter > 0)
                    --m_silentAfter;
                ++tOks;
            }
            continue;
        }
        handleLine(tLine);
    }
    // All the "ok"s of one read go out as one reply, e.g. three lines give "ok\nok\nok\n".
    if (tOks > 0) {
        QByteArray tReply;
        tReply.reserve(tOks * 3);
        for (int i = 0; i < tOks; ++i)
            tReply += "ok\n";
        reply(tReply);
    }
}

void kvFakeFirmware::handleLine(const QByteArray &pLine)
{
    // A bare line end or a comment gets no answer, as on real firmwares.
    if (m_silent || m_halted || !holdsCommand(pLine))
        return;
    // The line that reaches the limit is the first one left unanswered.
    if (m_silentAfter == 0) {
        m_silent = true;
        m_silentAfter = -1;
        return;
    }
    if (m_silentAfter > 0)
        --m_silentAfter;
    // While busy, M112 halts at once and M108 ends a heat wait, whose "ok" answers the waiting
    // command; M108 then passes on and gets its own "ok" below, unless a replayed line made the
    // board busy again.
    if (m_busy && m_readsM108AtOnce) {
        const QByteArray tWord = parseCommand(pLine).word;
        if (tWord == "M112") {
            sendHalt();
            return;
        }
        if (tWord == "M108" && isWaitingForHeat())
            endHeatWait();
    }
    // Waiting lines are answered in arrival order by setBusy(false) or by the end of the boot
    // screen.
    if (m_busy) {
        m_deferred.append(pLine);
        return;
    }
    handleCommand(pLine);
}

void kvFakeFirmware::setBusy(bool pValue)
{
    m_busy = pValue;
    // Replay stops as soon as a replayed command makes the board busy, silent or halted; the rest
    // keep waiting.
    while (!m_busy && !m_deferred.isEmpty() && !m_silent && !m_halted)
        handleCommand(m_deferred.takeFirst());
}

void kvFakeFirmware::handleCommand(const QByteArray &pLine)
{
    const kvFakeCommand tCommand = parseCommand(pLine);
    const QByteArray &tWord = tCommand.word;
    const auto tOverride = m_replies.constFind(QString::fromLatin1(tWord));
    const bool tOverridden = tOverride != m_replies.constEnd();
    // A line that starts with m_unansweredPrefix, compared on the raw line, gets no answer and
    // stays counted as unanswered; "N5 M105" does not match a prefix "M105".
    const bool tHeld = !m_unansweredPrefix.isEmpty() && pLine.startsWith(m_unansweredPrefix);
    // Every normal answer goes through here: the caller's reply when one is set, else the computed
    // one with okFirst applied.
    auto tAnswer = [&](const QByteArray &pReply) {
        if (!tHeld)
            reply(tOverridden ? *tOverride : okFirst(pReply));
    };

    auto tExtruderIndex = [&]() {
        // An index out of range is ignored by the bounds checks below.
        return tCommand.has('T') ? static_cast<int>(tCommand.value('T')) : m_activeExtruder;
    };

    if (tWord == "M112") {
        sendHalt();
    } else if (m_stopped && (tWord == "G0" || tWord == "G1" || tWord == "G2" || tWord == "G3")) {
        tAnswer(QByteArray(stoppedLine()) + "\nok\n");
    } else if (tWord == "M999") {
        // Marlin asks for the line after the last numbered one again: none was numbered.
        m_stopped = false;
        tAnswer("Resend: 1\nok\n");
    } else if (tWord == "M115") {
        tAnswer(identityReply() + "\nok\n");
    } else if (tWord == "M105") {
        // OkApart writes the report and its "ok" as two chunks at least 1 ms apart.
        if (m_okPlacement == OkApart && !tOverridden && !tHeld)
            replyApart(temperatureReport() + '\n', "ok\n");
        else
            tAnswer(okReport());
    } else if (tWord == "M104" || tWord == "M109") {
        const int tIndex = tExtruderIndex();
        advanceHeaters();
        // The target changes only with an S word and a valid extruder.
        if (tIndex >= 0 && tIndex < m_extruders.size() && tCommand.has('S'))
            m_extruders[tIndex].target = qMax(0.0, tCommand.value('S'));
        // Waits only with a heating rate and more than 1 degree to go, e.g. current 180, target
        // 200 waits, while 199.5 answers at once.
        const bool tWait = tWord == "M109" && tIndex >= 0 && tIndex < m_extruders.size()
            && m_heatingRate > 0.0
            && m_extruders.at(tIndex).current < m_extruders.at(tIndex).target - 1.0;
        if (tWait && !tOverridden) {
            // Each tick sends a report line without "ok" until the heater is within 1 degree; the
            // interval is at least 1 ms.
            m_waitHeater = tIndex;
            setBusy(true);
            m_waitTimer->start(qMax(1, m_waitReportMs));
        } else {
            tAnswer("ok\n");
        }
    } else if (tWord == "M140" || tWord == "M190") {
        advanceHeaters();
        // Without a bed the target is ignored and M190 never waits.
        if (m_hasBed && tCommand.has('S'))
            m_bed.target = qMax(0.0, tCommand.value('S'));
        const bool tWait = tWord == "M190" && m_hasBed && m_heatingRate > 0.0
            && m_bed.current < m_bed.target - 1.0;
        if (tWait && !tOverridden) {
            m_waitHeater = -1;
            setBusy(true);
            m_waitTimer->start(qMax(1, m_waitReportMs));
        } else {
            tAnswer("ok\n");
        }
    } else if (tWord.startsWith('T') && tWord.size() > 1) {
        // A tool number that does not exist leaves the active extruder as it was, yet is still
        // answered "ok"; a bare "T" is answered by the last branch.
        const int tIndex = tWord.mid(1).toInt();
        if (tIndex >= 0 && tIndex < m_extruders.size())
            m_activeExtruder = tIndex;
        tAnswer("ok\n");
    } else if (tWord == "M114") {
        // Step counts are position times steps per unit, rounded, e.g. X 10 at 80 steps gives
        // "Count X:800".
        tAnswer("X:" + fixed(m_pos[0], 2) + " Y:" + fixed(m_pos[1], 2) + " Z:" + fixed(m_pos[2], 2)
            + " E:" + fixed(m_pos[3], 2)
            + " Count X:" + QByteArray::number(qRound(m_pos[0] * m_steps.value('X')))
            + " Y:" + QByteArray::number(qRound(m_pos[1] * m_steps.value('Y')))
            + " Z:" + QByteArray::number(qRound(m_pos[2] * m_steps.value('Z'))) + "\nok\n");
    } else if (tWord == "G0" || tWord == "G1") {
        // Each axis target is absolute, or relative to the present position under G91, or M83 for
        // E; absent axes stay.
        const char tAxes[4] = {'X', 'Y', 'Z', 'E'};
        double tTo[4];
        bool tInRange = true;
        for (int i = 0; i < 4; ++i) {
            tTo[i] = m_pos[i];
            if (!tCommand.has(tAxes[i]))
                continue;
            const bool tRelative = i == 3 ? m_relativeE : m_relative;
            tTo[i] = tRelative ? m_pos[i] + tCommand.value(tAxes[i]) : tCommand.value(tAxes[i]);
            // Only X, Y and Z have limits, where a limit of 0 means none; E is never checked.
            const double tMax = i < 3 ? double(m_moveLimits[i]) : 0.0;
            if (tMax > 0.0 && (tTo[i] < 0.0 || tTo[i] > tMax))
                tInRange = false;
        }
        // A move out of range changes nothing and is still answered "ok" after its error line.
        if (!tInRange) {
            tAnswer("!! Move out of range: " + fixed(tTo[0], 3) + ' ' + fixed(tTo[1], 3) + ' '
                + fixed(tTo[2], 3) + " [" + fixed(tTo[3], 3) + "]\nok\n");
        } else {
            // Each move that pushes filament forward is recorded with the active extruder's
            // current and target temperature at that moment.
            if (tTo[3] > m_pos[3]) {
                advanceHeaters();
                const Heater &tTool = m_extruders.at(m_activeExtruder);
                m_extrusions.append(
                    {QString::fromUtf8(pLine), m_activeExtruder, tTool.current, tTool.target});
            }
            std::copy(tTo, tTo + 4, m_pos);
            tAnswer("ok\n");
        }
    } else if (tWord == "G28") {
        // A positive homing time ends by timer; a negative one only when endHoming is called. The
        // position is zeroed at once in both cases.
        if (m_homingMs != 0 && !tOverridden && !tHeld) {
            m_homing = true;
            setBusy(true);
            if (!m_homingTimer) {
                m_homingTimer = new QTimer(this);
                m_homingTimer->setSingleShot(true);
                connect(m_homingTimer, &QTimer::timeout, this, &kvFakeFirmware::endHoming);
            }
            if (m_homingMs > 0)
                m_homingTimer->start(m_homingMs);
        }
        const char tAxes[3] = {'X', 'Y', 'Z'};
        // G28 with no axis letters homes all three.
        const bool tAll = !tCommand.has('X') && !tCommand.has('Y') && !tCommand.has('Z');
        for (int i = 0; i < 3; ++i)
            if (tAll || tCommand.has(tAxes[i]))
                m_pos[i] = 0.0;
        // While homing the "ok" is held for endHoming.
        if (!isHoming())
            tAnswer("ok\n");
    } else if (tWord == "G90" || tWord == "G91") {
        // G90 and G91 set the E mode too, while M82 and M83 set only E.
        m_relative = tWord == "G91";
        m_relativeE = m_relative;
        tAnswer("ok\n");
    } else if (tWord == "M82" || tWord == "M83") {
        m_relativeE = tWord == "M83";
        tAnswer("ok\n");
    } else if (tWord == "G92") {
        const char tAxes[4] = {'X', 'Y', 'Z', 'E'};
        // With no words every axis is set to 0; otherwise only the named ones, e.g. "G92 E0"
        // leaves X, Y and Z.
        const bool tAll = tCommand.values.isEmpty();
        for (int i = 0; i < 4; ++i)
            if (tAll || tCommand.has(tAxes[i]))
                m_pos[i] = tCommand.value(tAxes[i]);
        tAnswer("ok\n");
    } else if (tWord == "M851") {
        if (tCommand.has('Z')) {
            m_zOffset = tCommand.value('Z');
            tAnswer("ok\n");
        } else {
            tAnswer("echo:Z Offset: " + fixed(m_zOffset, 2) + "\nok\n");
        }
    } else if (tWord == "G29") {
        // With a reply set, probing does not run and that reply is sent; an empty one sends
        // nothing.
        if (tOverridden) {
            tAnswer(QByteArray());
        } else {
            // Probing answers one point per tick, then the coefficients line with "ok".
            m_probeNext = 0;
            setBusy(true);
            m_probeTimer->start(m_probeIntervalMs);
        }
    } else if (tWord == "M92" || tWord == "M203" || tWord == "M201") {
        QMap<char, double> &tTable = tWord == "M92" ? m_steps
            : tWord == "M203"                       ? m_maxFeed
                                                    : m_maxAccel;
        // Only axes already in the table change, e.g. "M92 X100 F5" updates X and ignores F.
        for (auto tIt = tCommand.values.cbegin(); tIt != tCommand.values.cend(); ++tIt)
            if (tTable.contains(tIt.key()))
                tTable[tIt.key()] = tIt.value();
        tAnswer("ok\n");
    } else if (tWord == "M116") {
        // M116 waits for every extruder that is on and for the bed when present and on.
        m_waitHeater = AllHeaters;
        if (m_heatingRate > 0.0 && !heatWaitReached() && !tOverridden) {
            setBusy(true);
            m_waitTimer->start(qMax(1, m_waitReportMs));
        } else {
            tAnswer("ok\n");
        }
    } else if (tWord == "M500") {
        tAnswer("echo:Settings Stored\nok\n");
    } else if (tWord == "M501" || tWord == "M503") {
        tAnswer(eepromReport() + "ok\n");
    } else {
        // Any other word, an empty one too, gets a plain "ok".
        tAnswer("ok\n");
    }
}

QByteArray kvFakeFirmware::eepromReport() const
{
    // The settings tables show their current values; the rest is fixed text.
    return "echo:Steps per unit:\necho:  M92" + axisValues(m_steps, 2)
        + "\necho:Maximum feedrates (mm/s):\necho:  M203" + axisValues(m_maxFeed, 2)
        + "\necho:Maximum Acceleration (mm/s2):\necho:  M201" + axisValues(m_maxAccel, 0)
        + "\necho:Acceleration: S=acceleration, T=retract acceleration\n"
          "echo:  M204 S3000.00 T3000.00\n"
          "echo:Advanced variables: S=Min feedrate (mm/s), T=Min travel feedrate (mm/s), "
          "B=minimum segment time (ms), X=maximum XY jerk (mm/s),  Z=maximum Z jerk (mm/s),  "
          "E=maximum E jerk (mm/s)\n"
          "echo:  M205 S0.00 T0.00 B20000 X20.00 Z0.40 E5.00\n"
          "echo:Home offset (mm):\n"
          "echo:  M206 X0.00 Y0.00 Z0.00\n"
          "echo:PID settings:\n"
          "echo:   M301 P22.20 I1.08 D114.00\n";
}

void kvFakeFirmware::onWaitTick()
{
    advanceHeaters();
    // The final "ok" comes from endHeatWait; until then each tick sends a report line alone.
    if (heatWaitReached()) {
        endHeatWait();
        return;
    }
    reply(temperatureReport() + '\n');
}

bool kvFakeFirmware::heatWaitReached()
{
    advanceHeaters();
    // Reached within 1 degree of target, so a single heater that is off always counts as reached.
    const auto tReached
        = [](const Heater &pHeater) { return pHeater.current >= pHeater.target - 1.0; };
    if (m_waitHeater != AllHeaters)
        return tReached(heater(m_waitHeater));
    for (const Heater &tHeater : qAsConst(m_extruders))
        if (tHeater.target > 0.0 && !tReached(tHeater))
            return false;
    return !m_hasBed || m_bed.target <= 0.0 || tReached(m_bed);
}

bool kvFakeFirmware::isWaitingForHeat() const
{
    return m_waitTimer && m_waitTimer->isActive();
}

void kvFakeFirmware::endHeatWait()
{
    m_waitTimer->stop();
    // The "ok" goes out before the waiting lines are replayed, so it answers the waiting command
    // first.
    reply("ok\n");
    setBusy(false);
}

void kvFakeFirmware::endHoming()
{
    // A second call, or one after a reset ended homing, does nothing.
    if (!m_homing)
        return;
    m_homing = false;
    m_homingTimer->stop();
    reply("ok\n");
    setBusy(false);
}

QByteArray kvFakeFirmware::okFirst(const QByteArray &pReply) const
{
    // Output, then a bare "ok": the "ok" goes first.
    if (!m_okFirst || !pReply.endsWith("\nok\n"))
        return pReply;
    return "ok\n" + pReply.left(pReply.size() - 3);
}

void kvFakeFirmware::setKeepAliveMs(int pMs)
{
    // Zero or a negative interval stops the keep-alive lines.
    if (pMs > 0)
        m_keepAliveTimer->start(pMs);
    else
        m_keepAliveTimer->stop();
}

void kvFakeFirmware::onKeepAliveTick()
{
    // Keep-alive lines go out only while a line awaits its answer, and not during heat-wait
    // reports or a boot.
    if (m_masterFd < 0 || m_silent || m_halted || m_booting || isWaitingForHeat()
        || m_unanswered.isEmpty())
        return;
    // Never inside a reply that goes out in parts.
    if (!m_sentLineHead.isEmpty() || !m_outQueue.isEmpty())
        return;
    writeNow("echo:busy: processing\n");
}

void kvFakeFirmware::die()
{
    // The port stays open but nothing is answered again; keep-alive and idle-wait lines stop too.
    dropWork();
    m_silent = true;
    m_keepAliveTimer->stop();
    m_idleWaitTimer->stop();
}

void kvFakeFirmware::onProbeTick()
{
    if (m_probeNext < m_probePoints.size()) {
        const QVector3D &tPoint = m_probePoints.at(m_probeNext++);
        // Z is d + a·x + b·y + the point's own z, e.g. a 0.001, b 0, d 0.5 at (100, 20, 0) gives
        // 0.600.
        const double tZ = m_eqnD + m_eqnA * tPoint.x() + m_eqnB * tPoint.y() + tPoint.z();
        reply("Bed X: " + fixed(tPoint.x(), 3) + " Y: " + fixed(tPoint.y(), 3)
            + " Z: " + fixed(tZ, 3) + '\n');
        m_probeTimer->start(m_probeIntervalMs);
        return;
    }
    reply("Eqn coefficients: a: " + fixed(m_eqnA, 8) + " b: " + fixed(m_eqnB, 8)
        + " d: " + fixed(m_eqnD, 8) + "\nok\n");
    // After the last point the waiting lines are replayed.
    setBusy(false);
}

void kvFakeFirmware::reply(QByteArray pBytes)
{
    if (pBytes.isEmpty() || m_masterFd < 0)
        return;
    // Gathered text is written later without garbage, noise or delay.
    if (m_gathering) {
        m_gathered += pBytes;
        return;
    }
    // Every Nth reply gets a garbage line in front, e.g. N 3 hits the third, sixth and so on.
    if (m_garbageEvery > 0 && ++m_replyCount % m_garbageEvery == 0)
        pBytes.prepend(garbage(24) + '\n');
    // One-shot noise of at least 2 bytes, a NUL first and 0xff in the middle, with no newline, so
    // it joins the reply's first line.
    if (m_noiseBytes > 0) {
        QByteArray tNoise = garbage(qMax(2, m_noiseBytes));
        tNoise[0] = '\0';
        tNoise[tNoise.size() / 2] = '\xff';
        pBytes.prepend(tNoise);
        m_noiseBytes = 0;
    }
    const qint64 tNow = m_clock.elapsed();
    // Written at once only when nothing is queued, so a reply never overtakes earlier ones.
    if (m_splitMode == SplitNone && m_replyDelayMs <= 0 && m_outQueue.isEmpty() && !m_byteAtATime) {
        writeNow(pBytes);
        return;
    }
    // Due no earlier than the last scheduled chunk, keeping order when delays change.
    const qint64 tDue = qMax(tNow + qMax(0, m_replyDelayMs), m_lastDue);
    // Each byte goes out in its own pump pass.
    if (m_byteAtATime) {
        for (char tByte : qAsConst(pBytes))
            m_outQueue.enqueue({QByteArray(1, tByte), tDue, true});
        m_lastDue = tDue;
        schedulePump();
        return;
    }
    // Two chunks: the first written alone, the second after the split delay, e.g. SplitAt 3 on "ok
    // T:20\n" gives "ok " and "T:20\n".
    if (m_splitMode != SplitNone && pBytes.size() >= 2) {
        const int tAt = m_splitMode == SplitAt ? qBound(1, m_splitAt, pBytes.size() - 1)
                                               : m_random.bounded(1, pBytes.size());
        m_outQueue.enqueue({pBytes.left(tAt), tDue, true});
        m_lastDue = tDue + qMax(0, m_splitDelayMs);
        m_outQueue.enqueue({pBytes.mid(tAt), m_lastDue, false});
    } else {
        m_outQueue.enqueue({pBytes, tDue, false});
        m_lastDue = tDue;
    }
    schedulePump();
}

void kvFakeFirmware::replyApart(const QByteArray &pFirst, const QByteArray &pSecond)
{
    if (m_masterFd < 0)
        return;
    // Skips gathering, garbage and noise; the gap is at least 1 ms even with no split delay.
    const qint64 tDue = qMax(m_clock.elapsed() + qMax(0, m_replyDelayMs), m_lastDue);
    m_outQueue.enqueue({pFirst, tDue, true});
    m_lastDue = tDue + qMax(1, m_splitDelayMs);
    m_outQueue.enqueue({pSecond, m_lastDue, false});
    schedulePump();
}

void kvFakeFirmware::schedulePump()
{
    // Due times never decrease along the queue, so an armed timer is never late for the head.
    if (m_outQueue.isEmpty() || m_pumpTimer->isActive())
        return;
    m_pumpTimer->start(
        static_cast<int>(qMax<qint64>(0, m_outQueue.head().due - m_clock.elapsed())));
}

void kvFakeFirmware::onPump()
{
    // Every due chunk is written, up to and including the first one marked breakAfter.
    while (!m_outQueue.isEmpty() && m_outQueue.head().due <= m_clock.elapsed()) {
        const Chunk tChunk = m_outQueue.dequeue();
        writeNow(tChunk.bytes);
        // Give the host a pass of the event loop to read the first part alone.
        if (tChunk.breakAfter)
            break;
    }
    // A zero-delay re-arm still lets the event loop run before the next chunk.
    schedulePump();
}

void kvFakeFirmware::writeNow(const QByteArray &pBytes)
{
    if (m_masterFd < 0 || pBytes.isEmpty())
        return;
    // CR LF pairs are first turned back into LF, so a reply that already has them does not gain a
    // second CR.
    if (m_crLf && pBytes.contains('\n')) {
        QByteArray tLines = pBytes;
        writeBytes(tLines.replace("\r\n", "\n").replace("\n", "\r\n"));
        return;
    }
    writeBytes(pBytes);
}

void kvFakeFirmware::writeBytes(const QByteArray &pBytes)
{
    // Bytes are recorded and counted as sent even when the write fails.
    m_rawSent += pBytes;
    noteSent(pBytes);
    // Pending bytes go first, so new bytes join the end of the buffer to keep order.
    if (!m_outBuffer.isEmpty()) {
        m_outBuffer += pBytes;
        return;
    }
    const ssize_t tCount = ::write(m_masterFd, pBytes.constData(), pBytes.size());
    if (tCount == pBytes.size())
        return;
    // Any other error drops the bytes.
    if (tCount < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return; // nobody to read it
    // The unwritten rest waits for onWritable.
    m_outBuffer = pBytes.mid(tCount > 0 ? static_cast<int>(tCount) : 0);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(true);
}

void kvFakeFirmware::noteSent(const QByteArray &pBytes)
{
    // Each "ok" line answers the oldest line still unanswered and frees its room.
    for (char tChar : pBytes) {
        // Only the first three characters of each output line are kept, which is enough to tell an
        // "ok" line; lines split over several writes are still seen whole.
        if (tChar != '\n') {
            if (m_sentLineHead.size() < 3)
                m_sentLineHead += tChar;
            continue;
        }
        // "ok" counts when it ends the line or is followed by a non-letter: "ok" and "ok T:20"
        // count, "okay" does not.
        const bool tOk = m_sentLineHead.startsWith("ok")
            && (m_sentLineHead.size() == 2
                || !std::isalpha(static_cast<unsigned char>(m_sentLineHead.at(2))));
        m_sentLineHead.clear();
        // An "ok" with no line awaiting an answer frees nothing.
        if (tOk && !m_unanswered.isEmpty())
            m_ringFill -= m_unanswered.dequeue();
    }
}

void kvFakeFirmware::onWritable()
{
    // Writes until the buffer is empty or the pty is full; any other error drops what is left.
    while (!m_outBuffer.isEmpty() && m_masterFd >= 0) {
        const ssize_t tCount = ::write(m_masterFd, m_outBuffer.constData(), m_outBuffer.size());
        if (tCount > 0) {
            m_outBuffer.remove(0, static_cast<int>(tCount));
            continue;
        }
        if (tCount < 0 && errno == EINTR)
            continue;
        if (tCount < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        m_outBuffer.clear();
    }
    // Nothing is pending now, so the notifier stops firing.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}
