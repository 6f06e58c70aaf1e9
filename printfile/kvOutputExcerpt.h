#pragma once

#include <QByteArray>
#include <QString>

// What a program printed on one of its streams, kept in part however much it prints: the
// first bytes, the last bytes and the count of the bytes left out between them.
class kvOutputExcerpt
{
public:
    kvOutputExcerpt(int pHeadBytes, int pTailBytes);

    void append(const QByteArray &pBytes);
    void clear();

    bool isEmpty() const { return m_total == 0; }
    // Every byte appended since the last clear.
    qint64 total() const { return m_total; }
    // The bytes between the head and the tail that are not kept.
    qint64 omitted() const;
    // What the excerpt holds in memory.
    qint64 keptBytes() const { return m_head.size() + m_tail.size(); }

    // The head, a line that says how much was left out (only when something was), the tail;
    // exactly what was printed when nothing was left out.
    QString text() const;
    // The first and the last line that hold more than blanks, trimmed and cut to
    // pMostChars characters; empty when there is none.
    QString firstLine(int pMostChars) const;
    QString lastLine(int pMostChars) const;

    // "[... N bytes left out ...]"
    static QString omittedText(qint64 pBytes);
    // The last line of pText that holds more than blanks, trimmed and cut to pMostChars.
    static QString lastLineOf(const QString &pText, int pMostChars);
    static QString firstLineOf(const QString &pText, int pMostChars);

private:
    // The kept tail: the last m_tailBytes bytes of m_tail.
    QByteArray tail() const;

    int m_headBytes;
    int m_tailBytes;
    QByteArray m_head;
    // Up to twice the tail, so that it is cut only now and then.
    QByteArray m_tail;
    qint64 m_total = 0;
};
