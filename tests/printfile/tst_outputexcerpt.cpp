/*
 * Checks kvOutputExcerpt, which keeps a head and a tail of a byte stream fed to it in chunks and
 * counts the bytes between them. The tests cover the shown text, the omitted and total counts,
 * emptiness and clear(), a bound on the bytes held, and the first and last non-blank lines. Every
 * row of keepsStartAndEnd uses a head and a tail of 8 bytes.
 */
#include "kvOutputExcerpt.h"
#include "kvTestSupport.h"

#include <QtTest>

// The part of a program's output that is kept: its first and last bytes around a count of
// what was left out, however the output came in chunks.
class tst_OutputExcerpt : public QObject
{
    Q_OBJECT

private slots:
    void keepsStartAndEnd_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QString>("text"); // head and tail of 8 bytes each
        QTest::addColumn<qint64>("omitted");

        // No chunks give an empty text, nothing omitted, and isEmpty() true.
        QTest::newRow("nothing") << QList<QByteArray>() << QString() << qint64(0);
        QTest::newRow("short, kept as printed") << QList<QByteArray> {
            "abc\n", "def\n"} << "abc\ndef\n" << qint64(0);
        // 16 bytes fill head and tail exactly, so no marker is added.
        QTest::newRow("exactly head and tail")
            << QList<QByteArray> {"01234567", "89abcdef"} << "0123456789abcdef" << qint64(0);
        // 17 bytes: 8 kept at each end and 1 counted between.
        QTest::newRow("one byte more, in one chunk")
            << QList<QByteArray> {"0123456789abcdefg"}
            << "01234567\n[... 1 bytes left out ...]\n9abcdefg" << qint64(1);
        // 5 + 5 + 10 + 16 = 36 bytes, so 36 - 16 = 20 are counted, though the head ends inside the
        // second chunk and the tail begins inside the last.
        QTest::newRow("across chunks of every size")
            << QList<QByteArray> {"01234", "56789", "abcdefghij", "klmnopqrstuvwxyz"}
            << "01234567\n[... 20 bytes left out ...]\nstuvwxyz" << qint64(20);
        // 11 + 7 + 5 = 23 bytes; both cuts fall inside lines, and 23 - 16 = 7 are counted.
        QTest::newRow("lines keep their breaks")
            << QList<QByteArray> {"first\nline\n", "middle\n", "last\n"}
            << "first\nli\n[... 7 bytes left out ...]\nle\nlast\n"
            << qint64(7);
        // A character the cut splits is not shown in half.
        QTest::newRow("characters split at both cuts")
            << QList<QByteArray> {"abcdefg\xC3\xA9xxxxxxxx\xC3\xA9z234567"}
            << "abcdefg\n[... 10 bytes left out ...]\nz234567" << qint64(10);
        // A four-byte character (an emoji) the cut splits after each of its bytes.
        const QByteArray tEmoji = "\xF0\x9F\x98\x80";
        // In these rows the count is the total less 16, and the bytes of a split character are
        // left out of the text but not added to the count. The row above has 26 bytes, 10 counted,
        // and 7 shown on each side. Here the input is 21 - tIn bytes, 5 - tIn are counted, and the
        // head drops the tIn bytes of the emoji it would end inside.
        for (int tIn = 1; tIn < 4; ++tIn) {
            const QByteArray tHead = QByteArray("01234567").left(8 - tIn);
            QTest::newRow(qPrintable(QStringLiteral("head ends %1 bytes into an emoji").arg(tIn)))
                << QList<QByteArray> {tHead + tEmoji + "x" + "abcdefgh"}
                << QString::fromLatin1(tHead + "\n[... " + QByteArray::number(5 - tIn)
                       + " bytes left out ...]\nabcdefgh")
                << qint64(5 - tIn);
            // tTail is 4 + tIn bytes long, so the 8-byte tail would open with the last 4 - tIn
            // bytes of the emoji, which are not shown. The input is 17 + tIn bytes, so 1 + tIn are
            // counted.
            const QByteArray tTail = QByteArray("abcdefgh").left(8 - (4 - tIn));
            QTest::newRow(qPrintable(QStringLiteral("tail begins %1 bytes into an emoji").arg(tIn)))
                << QList<QByteArray> {"01234567" + QByteArray("x") + tEmoji + tTail}
                << QString::fromLatin1("01234567\n[... " + QByteArray::number(1 + tIn)
                       + " bytes left out ...]\n" + tTail)
                << qint64(1 + tIn);
        }
        // 4 + 4 + 2 + 4 + 4 = 18 bytes: each emoji lies whole inside the head or the tail, so both
        // are shown and only the 2 bytes between are counted.
        QTest::newRow("an emoji whole at both cuts")
            << QList<QByteArray> {"0123" + tEmoji + "xy" + tEmoji + "abcd"}
            << QStringLiteral("0123\U0001F600\n[... 2 bytes left out ...]\n\U0001F600abcd")
            << qint64(2);
    }
    void keepsStartAndEnd()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QString, text);
        QFETCH(qint64, omitted);

        kvOutputExcerpt tExcerpt(8, 8);
        qint64 tTotal = 0;
        for (const QByteArray &tChunk : chunks) {
            tExcerpt.append(tChunk);
            // Summed here to check that total() counts every byte appended, whether kept or not.
            tTotal += tChunk.size();
        }
        QCOMPARE(tExcerpt.text(), text);
        QCOMPARE(tExcerpt.omitted(), omitted);
        QCOMPARE(tExcerpt.total(), tTotal);
        QCOMPARE(tExcerpt.isEmpty(), tTotal == 0);

        // clear() empties the excerpt so that it can take a new stream.
        tExcerpt.clear();
        QVERIFY(tExcerpt.isEmpty());
        QCOMPARE(tExcerpt.text(), QString());
    }

    // Chunk after chunk, what is held stays within the head and twice the tail.
    void holdsLittle()
    {
        kvOutputExcerpt tExcerpt(1024, 1024);
        const QByteArray tLine("Warning: the part has a hole\n");
        for (int i = 0; i < 100000; ++i) {
            tExcerpt.append(tLine);
            // The bound is checked after every append, not only at the end.
            QVERIFY(tExcerpt.keptBytes() <= 3 * 1024);
        }
        QCOMPARE(tExcerpt.total(), qint64(100000) * tLine.size());
        QVERIFY(tExcerpt.text().endsWith(QString::fromLatin1(tLine)));
        // The shown text is at most head and tail plus the marker line.
        QVERIFY(tExcerpt.text().size() < 2 * 1024 + 64);
    }

    void lines_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");

        // Lines holding only spaces and tabs count as blank, so both results are empty.
        QTest::newRow("none") << QByteArray("\n \n\t\n") << QString() << QString();
        // Spaces around a line are trimmed.
        QTest::newRow("one") << QByteArray("  Done  \n") << "Done"
                             << "Done";
        // Carriage returns before line ends are dropped and blank lines are skipped at both ends.
        QTest::newRow("blank lines around")
            << QByteArray("\n\nfirst\r\nmiddle\nlast\r\n\n") << "first"
            << "last";
        // A last line without a line end still counts.
        QTest::newRow("no line end") << QByteArray("one\ntwo") << "one"
                                     << "two";
        // A line is cut to the characters asked for; one of just as many is whole.
        QTest::newRow("long lines") << QByteArray("0123456789\nabcdefghij\n") << "01234567..."
                                    << "abcdefgh...";
        // 9 characters are one more than 8, so the line is cut and gets the dots.
        QTest::newRow("one character more") << QByteArray("012345678\nabcdefghi\n") << "01234567..."
                                            << "abcdefgh...";
        QTest::newRow("lines of the most characters")
            << QByteArray("01234567\nabcdefgh\n") << "01234567"
            << "abcdefgh";
    }
    void lines()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, first);
        QFETCH(QString, last);

        kvOutputExcerpt tExcerpt(1024, 1024);
        tExcerpt.append(output);
        QCOMPARE(tExcerpt.firstLine(8), first);
        QCOMPARE(tExcerpt.lastLine(8), last);
        // The static functions give the same results on the output as one text.
        QCOMPARE(kvOutputExcerpt::firstLineOf(QString::fromUtf8(output), 8), first);
        QCOMPARE(kvOutputExcerpt::lastLineOf(QString::fromUtf8(output), 8), last);
    }
};

KV_TEST_MAIN(tst_OutputExcerpt)
#include "tst_outputexcerpt.moc"
