#include "kvGCodeFile.h"

#include "kvHelpers.h"
#include "kvPlatform.h"
#include "kvPrinterFileShared.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cstring>

namespace {

// Bytes a whole parse reads at a time, and the most one step reads.
const qint64 kParseBlock = 1 << 20;
const qint64 kLargestStep = 64 << 20;

// Why a file past the limits is refused.
QString tooManyBytes(qint64 pMost)
{
    return Kv::PrinterFile::tooLargeReason(
        QStringLiteral("more than %1 bytes, at most %1 can be analysed").arg(pMost));
}
QString tooManyLines(int pMost)
{
    return Kv::PrinterFile::tooLargeReason(
        QStringLiteral("more than %1 lines, at most %1 can be analysed").arg(pMost));
}
QString tooLongLine()
{
    return QStringLiteral("it holds a line longer than %1 bytes, which cannot be analysed")
        .arg(kvGCodeFile::LongestLine);
}

// A monotonic clock: a run across midnight or a clock change still gives the real duration.
float elapsedMilliseconds(const QElapsedTimer &pTimer)
{
    return float(double(pTimer.nsecsElapsed()) / 1.0e6);
}

} // namespace

kvGCodeFile::kvGCodeFile() = default;

kvGCodeFile::~kvGCodeFile() = default;

void kvGCodeFile::setFileName(const QString &pFileName)
{
    m_FileName = pFileName;
    m_Name = QFileInfo(pFileName).baseName();
}

void kvGCodeFile::parse()
{
    if (!beginParse())
        return;
    while (parseStep(kParseBlock)) { }
}

bool kvGCodeFile::beginParse()
{
    QElapsedTimer tTimer;
    tTimer.start();
    endParse();
    m_parsedBytes = 0;
    m_fileSize = 0;
    m_readFailure.clear();

    // A missing file reads as empty.
    if (!QFile::exists(m_FileName))
        return false;
    // A pipe would block the opening, a device never end.
    m_readFailure = Kv::Platform::notRegularFileReason(m_FileName);
    if (!m_readFailure.isEmpty())
        return false;

    auto tFile = std::make_unique<QFile>(m_FileName);
    if (!tFile->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        m_readFailure = tFile->errorString();
    else if (tFile->size() > m_mostBytes)
        m_readFailure = tooManyBytes(m_mostBytes);
    if (m_readFailure.isEmpty()) {
        m_watch = std::make_unique<Kv::PrinterFile::kvFileWatch>(tFile.get());
        m_fileSize = tFile->size();
        // A UTF-8 byte order mark is no part of the first line.
        if (tFile->peek(3) == QByteArray(Kv::PrinterFile::kByteOrderMark)) {
            tFile->seek(3);
            m_parsedBytes = 3;
        }
        m_file = std::move(tFile);
    }
    m_parseTime = elapsedMilliseconds(tTimer);
    return m_file != nullptr;
}

bool kvGCodeFile::parseStep(qint64 pBytes)
{
    if (!m_file)
        return false;
    QElapsedTimer tTimer;
    tTimer.start();

    const int tWanted = int(qBound(qint64(1), pBytes, qint64(kLargestStep)));
    if (m_block.size() < tWanted)
        m_block.resize(tWanted);
    const qint64 tGot = m_file->read(m_block.data(), tWanted);
    if (tGot < 0)
        m_readFailure = Kv::PrinterFile::readErrorReason(m_file->errorString());
    // A file that grows while it is read, or says no size, is held to the limit as it comes.
    if (tGot > 0 && (m_parsedBytes += tGot) > m_mostBytes)
        m_readFailure = tooManyBytes(m_mostBytes);
    if (tGot > 0 && m_readFailure.isEmpty()) {
        const char *tAt = m_block.constData();
        const char *const tEnd = tAt + tGot;
        reserveLines(std::count(tAt, tEnd, '\n'), m_fileSize - m_parsedBytes, tGot);
        while (tAt < tEnd) {
            const char *tBreak
                = static_cast<const char *>(std::memchr(tAt, '\n', size_t(tEnd - tAt)));
            const char *const tLineEnd = tBreak ? tBreak : tEnd;
            // With room for a carriage return before the line feed still to come.
            if (m_partial.size() + (tLineEnd - tAt) > qint64(LongestLine) + 1) {
                m_readFailure = tooLongLine();
                break;
            }
            if (!tBreak) {
                m_partial.append(tAt, int(tEnd - tAt));
                break;
            }
            bool tAdded = false;
            if (m_partial.isEmpty()) {
                tAdded = appendLine(tAt, tBreak - tAt);
            } else {
                m_partial.append(tAt, int(tBreak - tAt));
                tAdded = appendLine(m_partial.constData(), m_partial.size());
                m_partial.clear();
            }
            if (!tAdded)
                break;
            tAt = tBreak + 1;
        }
    }

    // A read error or a file past the limits ends the reading; what was read is kept. A file
    // read to its end is held against what it was when its reading began; one whose size the
    // system does not say ends where its reads do.
    const qint64 tSize = m_watch->size();
    const bool tMore = tGot > 0 && m_readFailure.isEmpty() && (tSize < 0 || m_parsedBytes < tSize);
    if (!tMore) {
        if (m_readFailure.isEmpty() && m_watch->changed(m_parsedBytes))
            m_readFailure = Kv::PrinterFile::changedReason();
        if (m_readFailure.isEmpty() && !m_partial.isEmpty())
            appendLine(m_partial.constData(), m_partial.size());
        endParse();
    }
    m_parseTime += elapsedMilliseconds(tTimer);
    return tMore;
}

// Room for the pLines lines of a block of pBlock bytes and, as densely, for pRest bytes
// more, so that the lines are seldom copied to a larger list as they are added; never for
// more than the limit.
void kvGCodeFile::reserveLines(qint64 pLines, qint64 pRest, qint64 pBlock)
{
    const qint64 tHave = m_lines.capacity() - m_lines.size();
    if (pLines < tHave)
        return;
    const qint64 tRest
        = pRest > 0 ? qint64(double(pRest) / double(pBlock) * double(pLines + 1)) : 0;
    const qint64 tWanted = m_lines.size() + pLines + 1 + tRest + tRest / 16;
    m_lines.reserve(
        int(qMin(qMax(tWanted, qint64(m_lines.capacity()) * 3 / 2), qint64(m_mostLines))));
}

// One line without its line end: a line feed, and a carriage return before it or at the
// end of the file.
bool kvGCodeFile::appendLine(const char *pData, qint64 pSize)
{
    if (pSize > 0 && pData[pSize - 1] == '\r')
        --pSize;
    if (pSize > LongestLine) {
        m_readFailure = tooLongLine();
        return false;
    }
    if (m_lines.size() >= m_mostLines) {
        m_readFailure = tooManyLines(m_mostLines);
        return false;
    }
    QString tText = QString::fromUtf8(pData, int(pSize));
    // The decoder drops a byte order mark at the start; past the file's start it is text.
    if (Kv::PrinterFile::startsWithByteOrderMark(pData, pSize))
        tText.prepend(QChar(QChar::ByteOrderMark));
    m_lines.append(kvGCode(std::move(tText)));
    enqueue(m_lines.size() - 1);
    return true;
}

// The file is closed again once read; nothing needs it open afterwards.
void kvGCodeFile::endParse()
{
    m_watch.reset();
    m_file.reset();
    m_partial.clear();
    m_block = QByteArray();
}

void kvGCodeFile::addGCode(const QString &pLine)
{
    addGCode(kvGCode(pLine));
}

void kvGCodeFile::addGCode(const kvGCode &pLine)
{
    m_lines.append(pLine);
    enqueue(m_lines.size() - 1);
}

void kvGCodeFile::enqueue(int pPosition)
{
    if (pPosition < 0 || pPosition >= m_lines.size())
        return;
    const kvGCode &tLine = m_lines.at(pPosition);
    if (tLine.isBlank())
        m_blanks.append(pPosition);
    else if (tLine.isComment())
        m_comments.append(pPosition);
    else
        m_queue.append(pPosition);
}

QString kvGCodeFile::analyze()
{
    beginAnalyze();
    analyzeNewLines();
    return report();
}

void kvGCodeFile::beginAnalyze()
{
    QElapsedTimer tTimer;
    tTimer.start();
    m_extruders.insert(0, kvExtruderData(0));
    m_currentExtruder = 0;
    m_analyzed = 0;
    m_analyzeTime = elapsedMilliseconds(tTimer);
}

void kvGCodeFile::analyzeNewLines()
{
    QElapsedTimer tTimer;
    tTimer.start();
    for (int tPosition = m_analyzed; tPosition < m_lines.size(); ++tPosition) {
        const kvGCode &tLine = m_lines.at(tPosition);
        analyzeSingle(tLine, tPosition);
        if (tLine.hasX())
            m_xMoves.append(tPosition);
        if (tLine.hasY())
            m_yMoves.append(tPosition);
        if (tLine.hasZ())
            m_zMoves.append(tPosition);
        if (tLine.hasE())
            m_eMoves.append(tPosition);
    }
    m_analyzed = m_lines.size();
    m_analyzeTime += elapsedMilliseconds(tTimer);
}

QString kvGCodeFile::report() const
{
    QString tReport;
    QTextStream tOut(&tReport);
    tOut << "GCode File:   " << m_Name << '\n'
         << "Parse Time:   " << Kv::millisecondsToTime(m_parseTime) << " seconds\n"
         << "Analyze Time: " << Kv::millisecondsToTime(m_analyzeTime) << " seconds\n"
         << "Layer Height: " << QString::number(double(m_layerHeight), 'g', 6) << '\n'
         << "Count:        " << m_lines.size() << '\n'
         << "Queue:        " << m_queue.size() << '\n'
         << "Comments:     " << m_comments.size() << '\n'
         << "XMoves:       " << m_xMoves.size() << '\n'
         << "YMoves:       " << m_yMoves.size() << '\n'
         << "ZMoves:       " << m_zMoves.size() << '\n'
         << "GCommands:    " << m_gCommands.size() << '\n'
         << "MCommands:    " << m_mCommands.size() << '\n'
         << "TCommands:    " << m_tCommands.size() << '\n'
         << "EMoves:       " << m_eMoves.size() << '\n';
    tOut.flush();
    return tReport;
}

void kvGCodeFile::analyzeSingle(const kvGCode &pLine, int pPosition)
{
    if (pLine.hasG()) {
        m_gCommands.append(pPosition);
        analyzeGCommand(&pLine);
    } else if (pLine.hasM()) {
        m_mCommands.append(pPosition);
    } else if (pLine.hasT()) {
        m_tCommands.append(pPosition);
    }
}

void kvGCodeFile::analyzeGCommand(const kvGCode *pLine)
{
    if (!pLine)
        return;
    if (pLine->CommandNumber() == 91)
        m_positioning = 1;
    else if (pLine->CommandNumber() == 90)
        m_positioning = 0;
}

void kvGCodeFile::checkForLayer(const kvGCode *) { }

void kvGCodeFile::setLimits(int pLines, qint64 pBytes)
{
    m_mostLines = qBound(0, pLines, MostLines);
    m_mostBytes = qBound(qint64(0), pBytes, MostBytes);
}

void kvGCodeFile::clear()
{
    // Their memory too: a list's clear keeps room for as many as it held.
    m_lines = QVector<kvGCode>();
    for (QVector<int> *tList : {&m_comments, &m_blanks, &m_queue, &m_xMoves, &m_yMoves, &m_zMoves,
             &m_gCommands, &m_mCommands, &m_tCommands, &m_eMoves, &m_layers})
        *tList = QVector<int>();
    m_analyzed = 0;
    endParse();
    m_parsedBytes = 0;
    m_fileSize = 0;
    m_readFailure.clear();
    initalize();
}

void kvGCodeFile::initalize()
{
    m_filamentUsedMM = 0;
    m_filamentUsedCM3 = 0;
    m_layerHeight = 0;
    m_parseTime = 0;
    m_analyzeTime = 0;
}
