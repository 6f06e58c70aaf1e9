#pragma once

// Helpers the print file's sources share: time stamps of the status texts, the layout of a
// binary STL file, the byte searches of the STL readers, and the test that a file was read
// whole.

#include "kvPlatform.h"
#include "kvVector3D.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QtEndian>

#include <cstring>

namespace Kv {
namespace PrinterFile {

// Layout of a binary STL file: an 80-byte header and a facet count, then 50 bytes a facet.
inline constexpr qint64 kHeaderSize = 84;
inline constexpr qint64 kFacetSize = 50;

inline QString timeStamp(const QDateTime &pTime)
{
    return pTime.toString(QStringLiteral("MM-dd-yyyy hh:mm:ss:zzz"));
}

// The start of a load: its time of day for the status texts, and a monotonic timer for its
// length, which a change of the computer's clock leaves alone.
class kvLoadClock
{
public:
    kvLoadClock()
        : m_started(QDateTime::currentDateTime())
    {
        m_timer.start();
    }
    QDateTime started() const { return m_started; }
    qint64 elapsedSeconds() const { return m_timer.elapsed() / 1000; }

private:
    QDateTime m_started;
    QElapsedTimer m_timer;
};

// Whether a file was read whole: the file as its reading began, held against the file at
// the end of the reading and against the bytes read. A device that is no file of the system
// (memory, a resource) is held against its size alone. Some file systems (procfs, some FUSE
// mounts) say a size of 0 for a file that holds more: such a file is read to its end and
// held against what the system does say (its time of change, which file it is).
class kvFileWatch
{
public:
    // The file as it is now, before its first read.
    explicit kvFileWatch(QIODevice *pDevice)
        : kvFileWatch(pDevice, Kv::Platform::FileState(), false)
    { }
    // The file as it was when it was opened, before anything read it.
    kvFileWatch(QIODevice *pDevice, const Kv::Platform::FileState &pOpened)
        : kvFileWatch(pDevice, pOpened, true)
    { }

    // The file's size as its reading began; -1 when the device has none, or the system says
    // 0 for a file, which only its reading can tell.
    qint64 size() const { return m_size; }

    // The file changed while it was read: by its path it is another file or none, its size
    // or its time of change differ from the start, or the pRead bytes read (-1: not counted)
    // differ from its size where it has one.
    bool changed(qint64 pRead) const
    {
        if (pRead >= 0 && m_size >= 0 && pRead != m_size)
            return true;
        if (!m_start.valid)
            return false;
        return Kv::Platform::fileState(m_file->handle()) != m_start
            || Kv::Platform::isFileRemoved(*m_file);
    }

private:
    kvFileWatch(QIODevice *pDevice, const Kv::Platform::FileState &pOpened, bool pGiven)
    {
        auto *tFile = qobject_cast<QFile *>(pDevice);
        if (tFile && tFile->isOpen() && tFile->handle() >= 0) {
            m_file = tFile;
            m_start = pGiven ? pOpened : Kv::Platform::fileState(tFile->handle());
        }
        if (m_start.valid)
            m_size = m_start.size > 0 ? m_start.size : -1;
        else if (pDevice->isOpen() && !pDevice->isSequential())
            m_size = pDevice->size();
    }

    // The file read, while it is read.
    const QFile *m_file = nullptr;
    Kv::Platform::FileState m_start;
    qint64 m_size = -1;
};

// Why a load is refused for a file that changed while it was read, or whose reading
// failed with the system's reason pError, as the main window's status line gives them
// after "Cannot load <path>: ".
inline QString changedReason()
{
    return QStringLiteral("it changed while it was read; load it again");
}
inline QString readErrorReason(const QString &pError)
{
    return QStringLiteral("it could not be read: ") + pError;
}

inline bool isBlankByte(char pChar)
{
    return pChar == ' ' || pChar == '\t' || pChar == '\n' || pChar == '\r' || pChar == '\v'
        || pChar == '\f';
}

// Next position at or after a start where one byte occurs; remembers its last answer.
class ByteFinder
{
public:
    ByteFinder(const char *pText, qint64 pSize, char pByte)
        : m_text(pText)
        , m_size(pSize)
        , m_byte(pByte)
    { }

    qint64 find(qint64 pFrom)
    {
        if (m_lastFrom >= 0 && pFrom >= m_lastFrom && (m_lastHit < 0 || pFrom <= m_lastHit))
            return m_lastHit;
        m_lastFrom = pFrom;
        m_lastHit = -1;
        if (pFrom < m_size) {
            const void *tHit = std::memchr(m_text + pFrom, m_byte, size_t(m_size - pFrom));
            if (tHit)
                m_lastHit = static_cast<const char *>(tHit) - m_text;
        }
        return m_lastHit;
    }

private:
    const char *m_text;
    qint64 m_size;
    char m_byte;
    qint64 m_lastFrom = -1;
    qint64 m_lastHit = -1;
};

// Forward search of an upper-case keyword in any letter case over the whole text;
// remembers its last answer so that repeated searches from nearby positions do not
// scan the same text again.
class KeywordFinder
{
public:
    KeywordFinder(const char *pText, qint64 pSize, const char *pKeyword)
        : m_text(pText)
        , m_size(pSize)
        , m_keyword(pKeyword)
        , m_length(qstrlen(pKeyword))
        , m_upper(pText, pSize, pKeyword[0])
        , m_lower(pText, pSize, char(pKeyword[0] | 0x20))
    { }

    qint64 find(qint64 pFrom)
    {
        if (pFrom < 0)
            pFrom = 0;
        if (m_lastFrom >= 0 && pFrom >= m_lastFrom && (m_lastHit < 0 || pFrom <= m_lastHit))
            return m_lastHit;
        m_lastFrom = pFrom;
        m_lastHit = -1;
        qint64 tPos = pFrom;
        while (tPos + m_length <= m_size) {
            const qint64 tUpper = m_upper.find(tPos);
            const qint64 tLower = m_lower.find(tPos);
            const qint64 tHit = tUpper < 0 ? tLower
                : tLower < 0               ? tUpper
                                           : std::min(tUpper, tLower);
            if (tHit < 0 || tHit + m_length > m_size)
                break;
            if (matches(tHit)) {
                m_lastHit = tHit;
                break;
            }
            tPos = tHit + 1;
        }
        return m_lastHit;
    }

private:
    bool matches(qint64 pAt) const
    {
        for (qint64 i = 1; i < m_length; ++i) {
            const char tKey = m_keyword[i];
            const char tChar = m_text[pAt + i];
            if (tKey == ' ' ? tChar != ' ' : (tChar | 0x20) != (tKey | 0x20))
                return false;
        }
        return true;
    }

    const char *m_text;
    qint64 m_size;
    const char *m_keyword;
    qint64 m_length;
    ByteFinder m_upper;
    ByteFinder m_lower;
    qint64 m_lastFrom = -1;
    qint64 m_lastHit = -1;
};

inline constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

inline bool startsWithByteOrderMark(const char *pData, qint64 pSize)
{
    return pSize >= 3 && std::memcmp(pData, kByteOrderMark, 3) == 0;
}

inline bool startsWithNoCase(const char *pData, qint64 pSize, const char *pWord)
{
    const qint64 tLength = qstrlen(pWord);
    if (pSize < tLength)
        return false;
    for (qint64 i = 0; i < tLength; ++i) {
        if ((pData[i] | 0x20) != (pWord[i] | 0x20))
            return false;
    }
    return true;
}

// Text in UTF-16, either byte order, with or without its byte order mark, that begins with
// pWord (an ASCII word, compared in any letter case) after blanks: ASCII text saved by an
// editor as "Unicode".
inline bool startsAsUtf16Text(const char *pData, qint64 pSize, const char *pWord)
{
    qint64 tStart = 0;
    if (pSize >= 2
        && ((uchar(pData[0]) == 0xFF && uchar(pData[1]) == 0xFE)
            || (uchar(pData[0]) == 0xFE && uchar(pData[1]) == 0xFF)))
        tStart = 2;
    for (int tLittle = 0; tLittle < 2; ++tLittle) {
        // The ASCII text in the low bytes, as long as the high ones are 0.
        QByteArray tText;
        for (qint64 i = tStart; i + 1 < pSize && tText.size() < 256; i += 2) {
            const char tLow = pData[i + (tLittle ? 0 : 1)];
            const char tHigh = pData[i + (tLittle ? 1 : 0)];
            if (tHigh != 0 || tLow <= 0)
                break;
            tText.append(tLow);
        }
        const char *tAt = tText.constData();
        qint64 tLength = tText.size();
        while (tLength > 0 && isBlankByte(*tAt)) {
            ++tAt;
            --tLength;
        }
        if (startsWithNoCase(tAt, tLength, pWord))
            return true;
    }
    return false;
}

inline QString droppedFacets(const QString &pReader, qint64 pCount)
{
    return QStringLiteral("%1: %2 facets with coordinates that are not finite numbers dropped.")
        .arg(pReader)
        .arg(pCount);
}

// Triangle count at offset 80, or false when the device does not hold it.
// The reasons a load is refused for its size, as the main window's status line gives them
// after "Cannot load <path>: ".
inline QString tooLargeReason(const QString &pSize)
{
    return QStringLiteral("it is too large: ") + pSize;
}
inline QString noMemoryReason()
{
    return QStringLiteral("there is not enough memory to load it");
}

inline bool readFacetCount(QIODevice *pDevice, qint32 &pCount)
{
    char tBytes[4];
    if (!pDevice->isOpen() || !pDevice->seek(80) || pDevice->read(tBytes, 4) != 4)
        return false;
    quint32 tCount;
    std::memcpy(&tCount, tBytes, sizeof(tCount));
    pCount = qint32(qFromLittleEndian(tCount));
    return true;
}

} // namespace PrinterFile
} // namespace Kv
