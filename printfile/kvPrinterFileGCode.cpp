// Reading G-code files into the print queue: heater lines dropped, closing lines added.
#include "kvPrinterFile.h"
#include "kvPrinterFileShared.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

using namespace Kv::Defines;
using namespace Kv::PrinterFile;

namespace {

const int kGCodeBlock = 1 << 20;
const int kLongestGCodeLine = 1 << 20;

// The line holds "M104" or "M109" anywhere.
bool mentionsHeating(const char *pData, qint64 pSize)
{
    const char *tEnd = pData + pSize;
    for (const char *tAt = pData; tEnd - tAt >= 4;) {
        const void *tHit = memmem(tAt, size_t(tEnd - tAt), "M10", 3);
        if (!tHit)
            return false;
        const char *tM = static_cast<const char *>(tHit);
        if (tEnd - tM >= 4 && (tM[3] == '4' || tM[3] == '9'))
            return true;
        tAt = tM + 1;
    }
    return false;
}

// A line that begins, after blanks and a line number, with a G, M or T command.
bool isCommandLine(const char *pData, qint64 pSize)
{
    const char *tAt = pData;
    const char *const tEnd = pData + pSize;
    const auto tSkip = [&](auto pWhile) {
        while (tAt < tEnd && pWhile(*tAt))
            ++tAt;
    };
    const auto tBlank = [](char pChar) { return pChar == ' ' || pChar == '\t'; };
    const auto tDigit = [](char pChar) { return pChar >= '0' && pChar <= '9'; };
    tSkip(tBlank);
    if (tAt < tEnd && (*tAt | 0x20) == 'n') {
        ++tAt;
        tSkip(tDigit);
        tSkip(tBlank);
    }
    if (tEnd - tAt < 2)
        return false;
    const char tLetter = char(*tAt | 0x20);
    return (tLetter == 'g' || tLetter == 'm' || tLetter == 't') && tDigit(tAt[1]);
}

} // namespace

void kvPrinterFile::parseGCode()
{
    if (!QFileInfo::exists(m_tempGCodeFileName) || m_slicerError != -1)
        return;
    QFile tFile(m_tempGCodeFileName);
    parseGCode(&tFile);
}

void kvPrinterFile::parseGCode(QIODevice *pDevice)
{
    emit GCodeParseComplete(readGCode(pDevice));
}

float kvPrinterFile::readGCode(QIODevice *pDevice)
{
    const kvLoadClock tClock;
    statusUpdate(
        QStringLiteral("parseGCode: Begin parse gcode [%1].").arg(timeStamp(tClock.started())));

    QString tFailure;
    m_gcodeRefusal.clear();
    if (pDevice->isOpen() || pDevice->open(QIODevice::ReadOnly)) {
        const int tFirstLine = m_parsedQueue.size();
        qint64 tTooLong = 0;
        bool tTooMany = false;
        try {
            // The file is read once, a block at a time, so its size has no limit; its lines
            // are queued as they come.
            const kvFileWatch tWatch = watch(pDevice);
            const qint64 tSize = tWatch.size();
            QByteArray tBlock(kGCodeBlock, Qt::Uninitialized);
            qint64 tGot = 0;
            qint64 tRead = 0;
            // Text never holds a NUL byte; any other binary data nearly always does.
            bool tHasNul = false;
            qint64 tQueued = 0;
            bool tHasCommand = false;
            // The share of the file's bytes up to the end of the line queued last, each value
            // once.
            qint64 tLineEndAt = 0;
            int tShown = -1;
            const auto tLine = [&](const char *pData, qint64 pSize) {
                if (pSize > 0 && pData[pSize - 1] == '\r')
                    --pSize;
                if (pSize == 0 || *pData == ';')
                    return;
                tHasCommand = tHasCommand || isCommandLine(pData, pSize);
                if (!m_useRawGCode && mentionsHeating(pData, pSize))
                    return;
                if (m_parsedQueue.size() >= m_mostGCodeLines) {
                    tTooMany = true;
                    return;
                }
                enqueueGCode(kvGCode(kvGCode::textOfLine(pData, int(pSize))));
                ++tQueued;
                const int tProgress
                    = tSize > 0 ? int(std::min<qint64>(100, tLineEndAt * 100 / tSize)) : 0;
                if (tProgress > tShown) {
                    tShown = tProgress;
                    emit LoadFileProgress(tProgress);
                }
            };

            pDevice->seek(0);
            // The start of a line that goes on into the next block; a comment line or a line
            // too long to be G-code is passed over instead of being kept.
            QByteArray tPartial;
            bool tPassOver = false;
            bool tAtLineStart = true;
            // A line ends at a line feed, a carriage return and line feed, or a carriage
            // return alone (as old Mac tools write and firmwares read them). The block began
            // right after a carriage return: a line feed there ends no line.
            bool tSkipLineFeed = false;
            while (
                !tHasNul && !tTooMany && (tGot = pDevice->read(tBlock.data(), kGCodeBlock)) > 0) {
                const char *tData = tBlock.constData();
                const char *tEnd = tData + tGot;
                const qint64 tBlockAt = tRead;
                tRead += tGot;
                if (std::memchr(tData, '\0', size_t(tGot))) {
                    tHasNul = true;
                    break;
                }
                if (tBlockAt == 0 && startsWithByteOrderMark(tData, tGot))
                    tData += 3;
                // Room for the lines of the whole file as densely as those read so far, so
                // that the queue is seldom copied as it grows.
                reserveGCodeLines(tQueued, tBlockAt, tSize);
                if (tSkipLineFeed && *tData == '\n')
                    ++tData;
                tSkipLineFeed = false;
                ByteFinder tLineFeed(tData, tEnd - tData, '\n');
                ByteFinder tReturn(tData, tEnd - tData, '\r');
                const char *const tBlockStart = tData;
                while (tData < tEnd && !tTooMany) {
                    const qint64 tFeedAt = tLineFeed.find(tData - tBlockStart);
                    const qint64 tReturnAt = tReturn.find(tData - tBlockStart);
                    const qint64 tBreakAt = tFeedAt < 0 ? tReturnAt
                        : tReturnAt < 0                 ? tFeedAt
                                                        : std::min(tFeedAt, tReturnAt);
                    const char *tBreak = tBreakAt < 0 ? nullptr : tBlockStart + tBreakAt;
                    const char *tLineEnd = tBreak ? tBreak : tEnd;
                    // Where the next line begins, its line end behind it.
                    const char *tNext = !tBreak                                     ? tEnd
                        : *tBreak == '\r' && tBreak + 1 < tEnd && tBreak[1] == '\n' ? tBreak + 2
                                                                                    : tBreak + 1;
                    tLineEndAt = tBlockAt + (tNext - tBlock.constData());
                    if (tAtLineStart && *tData == ';')
                        tPassOver = true;
                    if (!tPassOver) {
                        if (tBreak && tPartial.isEmpty()) {
                            tLine(tData, tLineEnd - tData);
                        } else if (tPartial.size() + (tLineEnd - tData) > kLongestGCodeLine) {
                            tPartial.clear();
                            tPassOver = true;
                            ++tTooLong;
                        } else {
                            tPartial.append(tData, int(tLineEnd - tData));
                            if (tBreak) {
                                tLine(tPartial.constData(), tPartial.size());
                                tPartial.clear();
                            }
                        }
                    }
                    if (!tBreak) {
                        tAtLineStart = false;
                        break;
                    }
                    tPassOver = false;
                    tAtLineStart = true;
                    tData = tBreak + 1;
                    if (*tBreak == '\r') {
                        if (tData == tEnd)
                            tSkipLineFeed = true;
                        else if (*tData == '\n')
                            ++tData;
                    }
                }
            }
            const bool tFailed = tGot < 0;
            if (!tHasNul && !tFailed && !tPassOver && !tPartial.isEmpty()) {
                tLineEndAt = tRead;
                tLine(tPartial.constData(), tPartial.size());
            }
            // A file read to its end is held against its size; one whose reading ended sooner
            // for what it held, only against what it was.
            const bool tChanged
                = !tFailed && tWatch.changed(tHasNul || tTooMany ? qint64(-1) : tRead);
            if (tChanged) {
                // Lines of a file that changed meanwhile may be cut short or come from two
                // files.
                m_gcodeRefusal = changedReason();
                tFailure = QStringLiteral("parseGCode: The file changed while it was read; "
                                          "nothing of the file was queued. Load it again.");
                m_parsedQueue.resize(tFirstLine);
            } else if (tTooMany) {
                const QString tLimit
                    = QStringLiteral("more than %1 lines, at most %1 can be loaded")
                          .arg(m_mostGCodeLines);
                m_gcodeRefusal = tooLargeReason(tLimit);
                tFailure = QStringLiteral("parseGCode: The file is too large: %1; nothing was "
                                          "queued.")
                               .arg(tLimit);
                m_parsedQueue.resize(tFirstLine);
                m_parsedQueue.squeeze();
            } else if (!tHasNul && tFailed) {
                // A file cut short by a read error is not printed in part.
                m_gcodeRefusal = readErrorReason(pDevice->errorString());
                tFailure = QStringLiteral("parseGCode: Read error: ") + pDevice->errorString()
                    + QStringLiteral("; nothing of the file was queued.");
                m_parsedQueue.resize(tFirstLine);
            } else if (!tHasNul && !tHasCommand && tTooLong > 0) {
                // Its commands may be in the lines passed over: they are what it is refused for.
                m_gcodeRefusal = QStringLiteral("it holds lines longer than %1 bytes, which "
                                                "cannot be sent, and no other G, M or T command")
                                     .arg(kLongestGCodeLine);
                tFailure = QStringLiteral("parseGCode: Nothing is left to print once the lines "
                                          "longer than %1 bytes are skipped; nothing was queued.")
                               .arg(kLongestGCodeLine);
                m_parsedQueue.resize(tFirstLine);
            } else if (tHasNul || !tHasCommand) {
                // Binary data, or text that commands nothing: never streamed to a printer.
                const QString tReason = tHasNul ? QStringLiteral("it holds NUL bytes")
                                                : QStringLiteral("it holds no G, M or T command");
                m_gcodeRefusal = QStringLiteral("it is not G-code text (%1)").arg(tReason);
                tFailure
                    = QStringLiteral("parseGCode: The file is not G-code text (%1); nothing was "
                                     "queued.")
                          .arg(tReason);
                m_parsedQueue.resize(tFirstLine);
            }
            if (!m_useRawGCode && tFailure.isEmpty()) {
                enqueueGCode(kvGCode(QStringLiteral("G28") + QStringLiteral(" X159 Y150")));
                enqueueGCode(kvGCode(QStringLiteral("G91")));
                enqueueGCode(kvGCode(QStringLiteral("G90")));
                if (m_machineType.contains(QLatin1String("Tovra")))
                    enqueueGCode(kvGCode(QStringLiteral("M101")));
            }
        } catch (const std::bad_alloc &) {
            if (m_parsedQueue.size() > tFirstLine)
                m_parsedQueue.resize(tFirstLine);
            m_parsedQueue.squeeze();
            m_gcodeRefusal = noMemoryReason();
            tFailure = QStringLiteral("parseGCode: Not enough memory to load the file; nothing "
                                      "was queued.");
        }
        if (tTooLong > 0)
            warn(QStringLiteral("parseGCode: %1 lines longer than %2 bytes skipped.")
                     .arg(tTooLong)
                     .arg(kLongestGCodeLine));
        pDevice->close();
    }
    resetQueue();

    emit LoadFileProgress(100);
    const qint64 tSeconds = tClock.elapsedSeconds();
    statusUpdate(QStringLiteral("parseGCode: End parse gcode [%1]. Elapsed time: %2 seconds.")
                     .arg(timeStamp(QDateTime::currentDateTime()))
                     .arg(tSeconds));
    if (!tFailure.isEmpty())
        warn(tFailure);
    sayWarnings();
    return float(tSeconds);
}

// Room in the queue for the lines of a file of pSize bytes as densely as pLines lines were
// queued from its first pRead bytes, with a margin; capacity never written costs nothing.
void kvPrinterFile::reserveGCodeLines(qint64 pLines, qint64 pRead, qint64 pSize)
{
    const qint64 tHave = qint64(m_parsedQueue.capacity()) - m_parsedQueue.size();
    // Before anything is read, room for a block of short lines.
    const qint64 tRest = pSize - pRead;
    const qint64 tWanted = pRead > 0 ? qint64(double(tRest) / double(pRead) * double(pLines + 1))
                                     : std::min<qint64>(tRest, kGCodeBlock) / 8;
    if (tWanted <= tHave)
        return;
    const qint64 tRoom = qint64(m_parsedQueue.size()) + tWanted + tWanted / 8 + 64;
    const qint64 tMost = qint64(m_mostGCodeLines) + 8;
    m_parsedQueue.reserve(int(std::min(tRoom, tMost)));
}

void kvPrinterFile::loadZOffsetCalibrationFile()
{
    loadFile();
}

void kvPrinterFile::loadZOffsetCalibrationFile(QString pFileName)
{
    setFileName(pFileName);
    loadZOffsetCalibrationFile();
}
