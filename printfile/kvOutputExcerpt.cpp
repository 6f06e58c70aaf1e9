/*
 * Keeps a bounded excerpt of a byte stream: append fills a fixed-size head first, then feeds the
 * rest into a tail buffer that may grow to twice its limit before it is trimmed, while counting
 * every byte. text() joins the head, a line giving the omitted count and the tail. Before
 * decoding, it drops the pieces of UTF-8 characters that the two cuts split. firstLine and
 * lastLine take the first or last non-blank line of that text.
 */
#include "kvOutputExcerpt.h"

#include <QtGlobal>

namespace {

bool isContinuationByte(char pByte)
{
    // UTF-8 continuation bytes have the form 10xxxxxx.
    return (uchar(pByte) & 0xC0) == 0x80;
}

// pBytes less a character the cut at its end has split.
QByteArray withoutSplitEnd(const QByteArray &pBytes)
{
    // Walks back over at most three continuation bytes to the last lead byte; for bytes ending E2
    // 82, tLead stops at E2, its length is 3, and size-2+3 exceeds size, so both bytes are cut.
    int tLead = pBytes.size() - 1;
    while (tLead >= 0 && tLead > pBytes.size() - 4 && isContinuationByte(pBytes.at(tLead)))
        --tLead;
    // Only when every byte, at most three, is a continuation byte: no lead to judge, kept whole.
    if (tLead < 0)
        return pBytes;
    const uchar tByte = uchar(pBytes.at(tLead));
    // An ASCII byte, or a stray continuation byte, counts as length 1 and is always kept.
    const int tLength = tByte >= 0xF0 ? 4 : tByte >= 0xE0 ? 3 : tByte >= 0xC0 ? 2 : 1;
    return tLead + tLength > pBytes.size() ? pBytes.left(tLead) : pBytes;
}

// pBytes less the rest of a character the cut at its start has split.
QByteArray withoutSplitStart(const QByteArray &pBytes)
{
    int tStart = 0;
    // Three bytes are the most a split four-byte character can leave behind.
    while (tStart < pBytes.size() && tStart < 3 && isContinuationByte(pBytes.at(tStart)))
        ++tStart;
    return pBytes.mid(tStart);
}

QString cutLine(const QString &pLine, int pMostChars)
{
    if (pLine.size() <= pMostChars)
        return pLine;
    // The result can be up to pMostChars plus three characters long.
    return pLine.left(pMostChars) + QStringLiteral("...");
}

} // namespace

// Negative sizes become 0; a zero tail keeps nothing past the head.
kvOutputExcerpt::kvOutputExcerpt(int pHeadBytes, int pTailBytes)
    : m_headBytes(qMax(0, pHeadBytes))
    , m_tailBytes(qMax(0, pTailBytes))
{ }

void kvOutputExcerpt::append(const QByteArray &pBytes)
{
    m_total += pBytes.size();
    int tTaken = 0;
    if (m_head.size() < m_headBytes) {
        tTaken = qMin(pBytes.size(), m_headBytes - m_head.size());
        m_head.append(pBytes.constData(), tTaken);
    }
    const int tRest = pBytes.size() - tTaken;
    if (tRest == 0 || m_tailBytes == 0)
        return;
    // The rest alone fills the tail, so older tail bytes are dropped.
    if (tRest >= m_tailBytes) {
        m_tail = pBytes.right(m_tailBytes);
        return;
    }
    m_tail.append(pBytes.constData() + tTaken, tRest);
    // With 2048 the buffer grows to 4096 and is then cut back to 2048, so the remove runs once per
    // 2048 bytes at most.
    if (m_tail.size() > 2 * m_tailBytes)
        m_tail.remove(0, m_tail.size() - m_tailBytes);
}

void kvOutputExcerpt::clear()
{
    m_head.clear();
    m_tail.clear();
    m_total = 0;
}

QByteArray kvOutputExcerpt::tail() const
{
    return m_tail.size() > m_tailBytes ? m_tail.right(m_tailBytes) : m_tail;
}

qint64 kvOutputExcerpt::omitted() const
{
    // Head 4, tail 4, one 20-byte append: head 4, tail keeps the last 4, omitted 20-4-4 = 12.
    return m_total - m_head.size() - qMin(m_tail.size(), m_tailBytes);
}

QString kvOutputExcerpt::text() const
{
    const qint64 tOmitted = omitted();
    // Head and tail are contiguous here, so decoding them together keeps a character split across
    // their boundary.
    if (tOmitted == 0)
        return QString::fromUtf8(m_head + tail());
    QString tText = QString::fromUtf8(withoutSplitEnd(m_head));
    if (!tText.isEmpty() && !tText.endsWith(QLatin1Char('\n')))
        tText += QLatin1Char('\n');
    tText += omittedText(tOmitted);
    const QString tTail = QString::fromUtf8(withoutSplitStart(tail()));
    if (!tTail.isEmpty() && !tTail.startsWith(QLatin1Char('\n')))
        tText += QLatin1Char('\n');
    return tText + tTail;
}

QString kvOutputExcerpt::firstLine(int pMostChars) const
{
    return firstLineOf(text(), pMostChars);
}

QString kvOutputExcerpt::lastLine(int pMostChars) const
{
    return lastLineOf(text(), pMostChars);
}

QString kvOutputExcerpt::omittedText(qint64 pBytes)
{
    return QStringLiteral("[... %1 bytes left out ...]").arg(pBytes);
}

QString kvOutputExcerpt::lastLineOf(const QString &pText, int pMostChars)
{
    int tEnd = pText.size();
    while (tEnd > 0) {
        // No newline gives -1, so tStart becomes 0.
        const int tStart = pText.lastIndexOf(QLatin1Char('\n'), tEnd - 1) + 1;
        const QString tLine = pText.mid(tStart, tEnd - tStart).trimmed();
        if (!tLine.isEmpty())
            return cutLine(tLine, pMostChars);
        // With tStart 0 this is -1 and the loop ends.
        tEnd = tStart - 1;
    }
    return QString();
}

QString kvOutputExcerpt::firstLineOf(const QString &pText, int pMostChars)
{
    int tStart = 0;
    while (tStart < pText.size()) {
        int tEnd = pText.indexOf(QLatin1Char('\n'), tStart);
        if (tEnd < 0)
            tEnd = pText.size();
        const QString tLine = pText.mid(tStart, tEnd - tStart).trimmed();
        if (!tLine.isEmpty())
            return cutLine(tLine, pMostChars);
        // Steps past the newline; after a last line with none, this passes the end and ends the
        // loop.
        tStart = tEnd + 1;
    }
    return QString();
}
