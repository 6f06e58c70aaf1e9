#include "kvDeniedFile.h"
#include "kvExtruderData.h"
#include "kvFailingDevice.h"
#include "kvGCodeFile.h"
#include "kvPlatform.h"
#include "kvProcessTableFile.h"
#include "kvTestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

using KvTest::writeFile;

namespace {

// Counts in the order blanks, comments, queue, gCommands, mCommands, tCommands,
// xMoves, yMoves, zMoves, eMoves.
using Counts = QVector<int>;

Counts countsOf(const kvGCodeFile &pFile)
{
    return {pFile.blanks().size(), pFile.comments().size(), pFile.queue().size(),
        pFile.gCommands().size(), pFile.mCommands().size(), pFile.tCommands().size(),
        pFile.xMoves().size(), pFile.yMoves().size(), pFile.zMoves().size(), pFile.eMoves().size()};
}

const QByteArray SmallFile = "\n; hello\nG1 X10 Y20 E1.5\n";

QStringList rawLines(const kvGCodeFile &pFile)
{
    QStringList tTexts;
    for (const kvGCode &tLine : pFile.vector())
        tTexts << tLine.Raw();
    return tTexts;
}

} // namespace

class tst_gcodefile : public QObject
{
    Q_OBJECT
private slots:
    void sortsLinesByKind_data();
    void sortsLinesByKind();
    void positionsPointAtTheLines();
    void lineEndsAreNotKept();
    void readsInSteps_data();
    void readsInSteps();
    void stepsAddUpToTheWholeAnalysis();
    void clearStopsAReading();
    void readingNotWholeSaysWhy_data();
    void readingNotWholeSaysWhy();
    void fileWithoutASize_data();
    void fileWithoutASize();
    void fileOfTheProcessTable();
    void refusesWhatItCannotHold_data();
    void refusesWhatItCannotHold();
    void report();
    void analyzeTwiceAddsKindsAgain();
    void clearEmptiesButKeepsNames();
    void unreadablePathReadsNothing_data();
    void unreadablePathReadsNothing();
    void nameIsUpToFirstDot_data();
    void nameIsUpToFirstDot();
    void slicerOutputAddsUp();
    void extruderRecord();
};

void tst_gcodefile::sortsLinesByKind_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("lines");
    QTest::addColumn<Counts>("counts");

    //                                           blank comm queue  G  M  T  X  Y  Z  E
    QTest::newRow("blank, comment, move")
        << SmallFile << 3 << Counts {1, 1, 1, 1, 0, 0, 1, 1, 0, 1};
    QTest::newRow("M104 S200") << QByteArray("M104 S200\n") << 1
                               << Counts {0, 0, 1, 0, 1, 0, 0, 0, 0, 0};
    QTest::newRow("T1") << QByteArray("T1\n") << 1 << Counts {0, 0, 1, 0, 0, 1, 0, 0, 0, 0};
    // A command without words or comment counts as a comment line.
    QTest::newRow("G28") << QByteArray("G28\n") << 1 << Counts {0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    QTest::newRow("M84") << QByteArray("M84\n") << 1 << Counts {0, 1, 0, 0, 1, 0, 0, 0, 0, 0};
    QTest::newRow("one line in several kind lists")
        << QByteArray("G1 X1 Y2 Z3 E4 F100 ; all\n") << 1 << Counts {0, 0, 1, 1, 0, 0, 1, 1, 1, 1};
    QTest::newRow("relative and absolute positioning")
        << QByteArray("G91\nG1 Z5\nG90\n") << 3 << Counts {0, 2, 1, 3, 0, 0, 0, 0, 1, 0};
    QTest::newRow("no final line end")
        << QByteArray("G1 X1\nG1 Y2") << 2 << Counts {0, 0, 2, 2, 0, 0, 1, 1, 0, 0};
    QTest::newRow("empty file") << QByteArray() << 0 << Counts(10, 0);
    QTest::newRow("garbage is stored like any line")
        << QByteArray("\x01\x02garbage\xff\n") << 1 << Counts {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
}

void tst_gcodefile::sortsLinesByKind()
{
    QFETCH(QByteArray, content);
    QFETCH(int, lines);
    QFETCH(Counts, counts);

    QTemporaryDir tDir;
    QVERIFY(tDir.isValid());
    kvGCodeFile tFile;
    tFile.setFileName(writeFile(tDir, QStringLiteral("part.gcode"), content));
    tFile.parse();
    QCOMPARE(tFile.vector().size(), lines);
    QCOMPARE(tFile.blanks().size() + tFile.comments().size() + tFile.queue().size(), lines);

    tFile.analyze();
    QCOMPARE(countsOf(tFile), counts);
    QCOMPARE(tFile.layers().size(), 0);
}

void tst_gcodefile::positionsPointAtTheLines()
{
    kvGCodeFile tFile;
    for (const char *tLine : {"G21", "", "M104 S200", "; note", "G1 X5 E1", "T0"})
        tFile.addGCode(QString::fromLatin1(tLine));
    tFile.analyze();

    const QVector<kvGCode> tLines = tFile.vector();
    QCOMPARE(tFile.blanks(), QVector<int>({1}));
    QCOMPARE(tFile.comments(), QVector<int>({0, 3}));
    QCOMPARE(tFile.queue(), QVector<int>({2, 4, 5}));
    QCOMPARE(tFile.gCommands(), QVector<int>({0, 4}));
    QCOMPARE(tFile.mCommands(), QVector<int>({2}));
    QCOMPARE(tFile.tCommands(), QVector<int>({5}));
    QCOMPARE(tLines.at(tFile.eMoves().at(0)).Raw(), QStringLiteral("G1 X5 E1"));
}

void tst_gcodefile::lineEndsAreNotKept()
{
    QTemporaryDir tDir;
    kvGCodeFile tFile;
    tFile.setFileName(writeFile(tDir, QStringLiteral("dos.gcode"), "G1 X1\r\n\r\n; c\r\n"));
    tFile.parse();

    const QVector<kvGCode> tLines = tFile.vector();
    QCOMPARE(tLines.size(), 3);
    QCOMPARE(tLines.at(0).Raw(), QStringLiteral("G1 X1"));
    QCOMPARE(tLines.at(2).Raw(), QStringLiteral("; c"));
    QCOMPARE(tFile.blanks().size(), 1);
}

void tst_gcodefile::readsInSteps_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");

    const QString tBom = QString(QChar(QChar::ByteOrderMark));
    const QString tBad = QString(QChar(QChar::ReplacementCharacter));
    QTest::newRow("line ends") << QByteArray("G1 X1\r\n\r\nG1 Y2\n\nG1 Z3")
                               << QStringList {"G1 X1", "", "G1 Y2", "", "G1 Z3"};
    QTest::newRow("a lone carriage return is text")
        << QByteArray("G1 X1\rG1 Y2\n") << QStringList {"G1 X1\rG1 Y2"};
    QTest::newRow("one carriage return dropped, at the end too")
        << QByteArray("G1 X1\r\r\nG1 Y2\r") << QStringList {"G1 X1\r", "G1 Y2"};
    QTest::newRow("empty lines") << QByteArray("\n\n") << QStringList {"", ""};
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFG1 X1\n\xEF\xBB\xBFG1 Y2\n")
                                     << QStringList {"G1 X1", tBom + "G1 Y2"};
    QTest::newRow("byte order mark alone") << QByteArray("\xEF\xBB\xBF") << QStringList();
    QTest::newRow("UTF-8, a bad byte, a character cut off at the end")
        << QByteArray("; caf\xC3\xA9 \xFF\n\xE2\x82")
        << QStringList {QString::fromUtf8("; caf\xC3\xA9 ") + tBad, tBad + tBad};
    QTest::newRow("NUL byte") << QByteArray("G1\0X1\n", 6)
                              << QStringList {QString("G1") + QChar(0) + "X1"};
}

void tst_gcodefile::readsInSteps()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    QTemporaryDir tDir;
    const QString tPath = writeFile(tDir, QStringLiteral("part.gcode"), content);

    kvGCodeFile tWhole;
    tWhole.setFileName(tPath);
    tWhole.parse();
    QCOMPARE(rawLines(tWhole), lines);

    // Steps that cut the lines, their line ends and their characters anywhere.
    for (const qint64 tStep : {1, 2, 3, 5}) {
        kvGCodeFile tFile;
        tFile.setFileName(tPath);
        QVERIFY(tFile.beginParse());
        QCOMPARE(tFile.fileSize(), qint64(content.size()));
        qint64 tRead = tFile.parsedBytes();
        int tSteps = 0;
        while (tFile.parseStep(tStep)) {
            QVERIFY(tFile.parsedBytes() > tRead);
            tRead = tFile.parsedBytes();
            QVERIFY2(++tSteps <= content.size(), "the reading does not end");
        }
        QCOMPARE(tFile.parsedBytes(), qint64(content.size()));
        QCOMPARE(rawLines(tFile), lines);
        QVERIFY(!tFile.parseStep(tStep));
        QCOMPARE(rawLines(tFile), lines);
    }
}

void tst_gcodefile::stepsAddUpToTheWholeAnalysis()
{
    const QString tPath = QStringLiteral(KV_SOURCE_DIR "/resources/GCodeAnalysis.gcode");
    kvGCodeFile tWhole;
    tWhole.setFileName(tPath);
    tWhole.parse();
    const QString tReport = tWhole.analyze();

    kvGCodeFile tFile;
    tFile.setFileName(tPath);
    QVERIFY(tFile.beginParse());
    tFile.beginAnalyze();
    while (tFile.parseStep(4000))
        tFile.analyzeNewLines();
    tFile.analyzeNewLines();

    QCOMPARE(rawLines(tFile), rawLines(tWhole));
    QCOMPARE(countsOf(tFile), countsOf(tWhole));
    QCOMPARE(tFile.eMoves(), tWhole.eMoves());
    QCOMPARE(tFile.queue(), tWhole.queue());
    QCOMPARE(tFile.report(), tReport);
    // Once more from the first line: the kind lists doubled, as analyze twice does.
    tFile.analyze();
    QCOMPARE(tFile.gCommands().size(), 2 * tWhole.gCommands().size());
}

void tst_gcodefile::clearStopsAReading()
{
    QTemporaryDir tDir;
    const QString tPath = writeFile(tDir, QStringLiteral("small.gcode"), SmallFile);
    kvGCodeFile tFile;
    tFile.setFileName(tPath);
    QVERIFY(tFile.beginParse());
    QVERIFY(tFile.parseStep(3));
    tFile.clear();
    QVERIFY(!tFile.parseStep(100));
    QCOMPARE(tFile.vector().size(), 0);
    QCOMPARE(tFile.parsedBytes(), qint64(0));

    // A new reading starts from the first line: the whole lines read before stay, as
    // parse without clear keeps them, the cut one does not.
    QVERIFY(tFile.beginParse());
    QVERIFY(tFile.parseStep(3));
    QVERIFY(tFile.beginParse());
    while (tFile.parseStep(3)) { }
    QCOMPARE(rawLines(tFile), QStringList({"", "", "; hello", "G1 X10 Y20 E1.5"}));
}

void tst_gcodefile::readingNotWholeSaysWhy_data()
{
    QTest::addColumn<QString>("act");
    QTest::addColumn<QString>("failure"); // empty: read whole
    const QString tChanged = QStringLiteral("it changed while it was read; load it again");
    QTest::newRow("held still") << "held still" << QString();
    QTest::newRow("appended before the reading") << "appended before" << QString();
    QTest::newRow("appended") << "appended" << tChanged;
    QTest::newRow("cut") << "cut" << tChanged;
    QTest::newRow("replaced") << "replaced" << tChanged;
    QTest::newRow("disk fails") << "disk fails"
                                << QStringLiteral("it could not be read: Input/output error");
}

// A file that changes between two steps of its reading, or whose disk fails, is not read
// whole, and the reading says why: its lines may be cut short or come from two files. One
// that holds still, or grew before its reading began, is read whole.
void tst_gcodefile::readingNotWholeSaysWhy()
{
    QFETCH(QString, act);
    QFETCH(QString, failure);
    QTemporaryDir tDir;
    const QByteArray tLines = QByteArray("G1 X10 Y20 E1.5\n").repeated(1000);
    const QString tPath = writeFile(tDir, QStringLiteral("part.gcode"), tLines);
    if (act == QLatin1String("appended before")) {
        QFile tOut(tPath);
        QVERIFY(tOut.open(QIODevice::Append));
        QVERIFY(tOut.write("M84\n") == 4);
    }
    kvGCodeFile tFile;
    tFile.setFileName(tPath);
    QVERIFY(tFile.beginParse());
    QVERIFY(tFile.parseStep(4096));
    if (act == QLatin1String("appended")) {
        QFile tOut(tPath);
        QVERIFY(tOut.open(QIODevice::Append));
        QVERIFY(tOut.write("M84\n") == 4);
    } else if (act == QLatin1String("cut")) {
        QVERIFY(QFile::resize(tPath, tLines.size() / 2 + 3));
    } else if (act == QLatin1String("replaced")) {
        const QString tOther = writeFile(tDir, QStringLiteral("other"), tLines);
        QVERIFY(
            ::rename(QFile::encodeName(tOther).constData(), QFile::encodeName(tPath).constData())
            == 0);
    } else if (act == QLatin1String("disk fails")) {
        QVERIFY(KvTest::failOpenFile(tPath) > 0);
    }
    for (int tSteps = 0; tFile.parseStep(4096); ++tSteps)
        QVERIFY2(tSteps < 100, "the reading does not end");
    QCOMPARE(tFile.readFailure(), failure);
    if (failure.isEmpty()) {
        QCOMPARE(tFile.vector().size(), act == QLatin1String("appended before") ? 1001 : 1000);
        return;
    }
    // No cut line is added.
    for (const kvGCode &tLine : tFile.vector())
        QVERIFY2(tLine.Raw() == QLatin1String("G1 X10 Y20 E1.5") || tLine.Raw() == "M84",
            qPrintable(tLine.Raw()));

    // A new reading of the file as it is now is whole.
    tFile.clear();
    QVERIFY(tFile.beginParse());
    while (tFile.parseStep(4096)) { }
    QVERIFY(tFile.readFailure().isEmpty());
}

void tst_gcodefile::fileWithoutASize_data()
{
    QTest::addColumn<QString>("act");
    QTest::addColumn<QString>("failure"); // empty: read whole
    const QString tChanged = QStringLiteral("it changed while it was read; load it again");
    QTest::newRow("held still") << "held still" << QString();
    QTest::newRow("touched") << "touched" << tChanged;
    QTest::newRow("replaced") << "replaced" << tChanged;
}

// A file whose size the system says is 0 (procfs, some FUSE mounts) is read in steps to its
// end, and held against what the system does say: the time of its change and which file it
// is.
void tst_gcodefile::fileWithoutASize()
{
    QFETCH(QString, act);
    QFETCH(QString, failure);
    Kv::Platform::setFileStateFilter([](Kv::Platform::FileState &pState) { pState.size = 0; });
    const auto tRestore = qScopeGuard([] { Kv::Platform::setFileStateFilter(nullptr); });
    QTemporaryDir tDir;
    const QByteArray tLines = QByteArray("G1 X10 Y20 E1.5\n").repeated(1000);
    const QString tPath = writeFile(tDir, QStringLiteral("part.gcode"), tLines);
    kvGCodeFile tFile;
    tFile.setFileName(tPath);
    QVERIFY(tFile.beginParse());
    QVERIFY(tFile.parseStep(4096));
    if (act == QLatin1String("touched")) {
        const timespec tTimes[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(tPath).constData(), tTimes, 0) == 0);
    } else if (act == QLatin1String("replaced")) {
        const QString tOther = writeFile(tDir, QStringLiteral("other"), tLines);
        QVERIFY(
            ::rename(QFile::encodeName(tOther).constData(), QFile::encodeName(tPath).constData())
            == 0);
    }
    for (int tSteps = 0; tFile.parseStep(4096); ++tSteps)
        QVERIFY2(tSteps < 100, "the reading does not end");
    QCOMPARE(tFile.readFailure(), failure);
    if (failure.isEmpty())
        QCOMPARE(tFile.vector().size(), 1000);
}

// A real file whose size the system says is 0 is read in steps to its end.
void tst_gcodefile::fileOfTheProcessTable()
{
    QTemporaryDir tDir;
    const QString tPath = tDir.filePath(QStringLiteral("part.gcode"));
    const KvTest::ProcessTableFile tTableFile(
        tPath, QByteArray("G1 X10 Y20 E1.5\n").repeated(5000));
    if (!tTableFile.isReady())
        QSKIP("no file of the process table can be made here");
    kvGCodeFile tFile;
    tFile.setFileName(tPath);
    QVERIFY(tFile.beginParse());
    for (int tSteps = 0; tFile.parseStep(4096); ++tSteps)
        QVERIFY2(tSteps < 100, "the reading does not end");
    QVERIFY(tFile.readFailure().isEmpty());
    // The lines and the NUL byte after them.
    QCOMPARE(tFile.vector().size(), 5001);
    QCOMPARE(tFile.vector().at(4999).Raw(), QStringLiteral("G1 X10 Y20 E1.5"));
}

void tst_gcodefile::refusesWhatItCannotHold_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mostLines");
    QTest::addColumn<qint64>("mostBytes");
    QTest::addColumn<QByteArray>("appended"); // while the file is read
    QTest::addColumn<QString>("failure"); // empty: read whole
    QTest::addColumn<int>("lines"); // read whole: its lines; refused: the most lines held

    const int tMost = kvGCodeFile::MostLines;
    const qint64 tBytes = kvGCodeFile::MostBytes;
    const int tLongest = kvGCodeFile::LongestLine;
    const QByteArray tMoves = QByteArray("G1 X10 Y20 E1.5\n").repeated(1000);
    const QString tLines
        = QStringLiteral("it is too large: more than 999 lines, at most 999 can be analysed");
    const QString tMoreBytes
        = QStringLiteral("it is too large: more than 15999 bytes, at most 15999 can be analysed");
    const QString tLong
        = QStringLiteral("it holds a line longer than 1048576 bytes, which cannot be analysed");

    QTest::newRow("as many lines as the limit")
        << tMoves << 1000 << tBytes << QByteArray() << QString() << 1000;
    QTest::newRow("one line more than the limit")
        << tMoves << 999 << tBytes << QByteArray() << tLines << 999;
    QTest::newRow("a last line without a line end past the limit")
        << tMoves.left(tMoves.size() - 1) << 999 << tBytes << QByteArray() << tLines << 999;
    QTest::newRow("as many bytes as the limit")
        << tMoves << tMost << qint64(16000) << QByteArray() << QString() << 1000;
    // Refused before anything is read.
    QTest::newRow("one byte more than the limit")
        << tMoves << tMost << qint64(15999) << QByteArray() << tMoreBytes << 0;
    // A file that says no size, or grows while it is read, is held to the limit as it comes.
    QTest::newRow("grows past the limit while read") << tMoves.left(15000) << tMost << qint64(15999)
                                                     << QByteArray(2000, '\n') << tMoreBytes << 937;
    QTest::newRow("the longest line, with a carriage return")
        << "G21\n; " + QByteArray(tLongest - 2, 'x') + "\r\nM84\n"
        << tMost << tBytes << QByteArray() << QString() << 3;
    // As a file of gigabytes with no line feed: no more than a line is read of it.
    QTest::newRow("a line with no end")
        << "G21\n" + QByteArray(3 * tLongest, 'x') << tMost << tBytes << QByteArray() << tLong << 1;
    QTest::newRow("a line one byte too long") << "G21\n; " + QByteArray(tLongest - 1, 'x') + "\n"
                                              << tMost << tBytes << QByteArray() << tLong << 1;
}

// A file past the most lines or bytes the analysis takes, or with a line longer than it
// takes, is refused with the reason, and no more of it is read or held. One at the limits
// is read whole.
void tst_gcodefile::refusesWhatItCannotHold()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mostLines);
    QFETCH(qint64, mostBytes);
    QFETCH(QByteArray, appended);
    QFETCH(QString, failure);
    QFETCH(int, lines);
    QTemporaryDir tDir;
    const QString tPath = writeFile(tDir, QStringLiteral("part.gcode"), content);
    kvGCodeFile tFile;
    tFile.setLimits(mostLines, mostBytes);
    tFile.setFileName(tPath);

    const qint64 tStep = 4096;
    bool tMore = tFile.beginParse();
    if (tMore && !appended.isEmpty()) {
        QVERIFY(tFile.parseStep(tStep));
        QFile tOut(tPath);
        QVERIFY(tOut.open(QIODevice::Append));
        QCOMPARE(tOut.write(appended), qint64(appended.size()));
    }
    for (int tSteps = 0; tMore; ++tSteps) {
        QVERIFY2(tSteps < 1000, "the reading does not end");
        tMore = tFile.parseStep(tStep);
    }
    QCOMPARE(tFile.readFailure(), failure);
    QVERIFY(tFile.vector().capacity() <= mostLines);
    if (failure.isEmpty()) {
        QCOMPARE(tFile.vector().size(), lines);
        return;
    }
    QVERIFY(tFile.vector().size() <= lines);
    QVERIFY(
        tFile.parsedBytes() <= qMin(mostBytes, qint64(kvGCodeFile::LongestLine) + tStep) + tStep);
}

void tst_gcodefile::report()
{
    QTemporaryDir tDir;
    kvGCodeFile tFile;
    tFile.setFileName(writeFile(tDir, QStringLiteral("small.part.gcode"), SmallFile));
    tFile.parse();

    const QString tExpected = QStringLiteral("GCode File:   small\n"
                                             "Parse Time:   00:00:00 seconds\n"
                                             "Analyze Time: 00:00:00 seconds\n"
                                             "Layer Height: 0\n"
                                             "Count:        3\n"
                                             "Queue:        1\n"
                                             "Comments:     1\n"
                                             "XMoves:       1\n"
                                             "YMoves:       1\n"
                                             "ZMoves:       0\n"
                                             "GCommands:    1\n"
                                             "MCommands:    0\n"
                                             "TCommands:    0\n"
                                             "EMoves:       1\n");
    QCOMPARE(tFile.analyze(), tExpected);
    QVERIFY(tFile.parseTime() >= 0);
    QVERIFY(tFile.analyzeTime() >= 0);
}

void tst_gcodefile::analyzeTwiceAddsKindsAgain()
{
    QTemporaryDir tDir;
    kvGCodeFile tFile;
    tFile.setFileName(writeFile(tDir, QStringLiteral("small.gcode"), SmallFile));
    tFile.parse();
    tFile.analyze();
    const QString tReport = tFile.analyze();

    QCOMPARE(countsOf(tFile), Counts({1, 1, 1, 2, 0, 0, 2, 2, 0, 2}));
    QVERIFY(tReport.contains(QStringLiteral("Count:        3\n")));
    QVERIFY(tReport.contains(QStringLiteral("Queue:        1\n")));
    QVERIFY(tReport.contains(QStringLiteral("Comments:     1\n")));
    QVERIFY(tReport.contains(QStringLiteral("GCommands:    2\n")));
}

void tst_gcodefile::clearEmptiesButKeepsNames()
{
    QTemporaryDir tDir;
    const QString tPath = writeFile(tDir, QStringLiteral("small.gcode"), SmallFile);
    kvGCodeFile tFile;
    tFile.setFileName(tPath);
    tFile.parse();
    tFile.analyze();

    tFile.clear();
    QCOMPARE(tFile.vector().size(), 0);
    QCOMPARE(countsOf(tFile), Counts(10, 0));
    QCOMPARE(tFile.parseTime(), 0.0f);
    QCOMPARE(tFile.analyzeTime(), 0.0f);
    QCOMPARE(tFile.FileName(), tPath);
    QCOMPARE(tFile.Name(), QStringLiteral("small"));

    const QString tReport = tFile.analyze();
    QVERIFY(tReport.startsWith(QStringLiteral("GCode File:   small\n")));
    QVERIFY(tReport.contains(QStringLiteral("Count:        0\n")));
    QCOMPARE(countsOf(tFile), Counts(10, 0));

    // The same analyser reads the file again from the start.
    tFile.parse();
    QCOMPARE(tFile.vector().size(), 3);
}

void tst_gcodefile::unreadablePathReadsNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("failure"); // empty: nothing to say
    QTest::newRow("missing file") << QStringLiteral("no/such/file.gcode") << QString();
    QTest::newRow("folder") << QStringLiteral(".")
                            << QStringLiteral("it is a folder, not a regular file");
    QTest::newRow("empty path") << QString() << QString();
    // Never opened: a pipe would hold the dialog in its opening, a device never end.
    QTest::newRow("named pipe") << QStringLiteral("pipe.gcode")
                                << QStringLiteral("it is a named pipe (FIFO), not a regular file");
    QTest::newRow("open denied") << QStringLiteral("denied.gcode")
                                 << QStringLiteral("Permission denied");
}

// Nothing is read of a path that names no file to read; one that exists says why.
void tst_gcodefile::unreadablePathReadsNothing()
{
    QFETCH(QString, path);
    QFETCH(QString, failure);
    QTemporaryDir tDir;
    // Whoever opens the pipe is handed G-code.
    const KvTest::NotAFile tPipe(
        QStringLiteral("pipe"), tDir.filePath(QStringLiteral("pipe.gcode")), "G28\nG1 X1 Y1\n");
    QVERIFY(tPipe.isMade());
    const KvTest::DeniedFile tDenied(
        writeFile(tDir, QStringLiteral("denied.gcode"), "G28\nG1 X1 Y1\n"));
    QVERIFY(tDenied.isActive());
    if (path.endsWith(QLatin1String(".gcode")) && !path.contains(QLatin1Char('/')))
        path = tDir.filePath(path);
    kvGCodeFile tFile;
    tFile.setFileName(path);
    tFile.parse();
    QCOMPARE(tFile.readFailure(), failure);
    QCOMPARE(tFile.vector().size(), 0);
    tFile.analyze();
    QCOMPARE(countsOf(tFile), Counts(10, 0));
    QVERIFY(!tPipe.wasOpened());
}

void tst_gcodefile::nameIsUpToFirstDot_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("/tmp/part.gcode") << QStringLiteral("part");
    QTest::newRow("two dots") << QStringLiteral("/tmp/part.v2.gcode") << QStringLiteral("part");
    QTest::newRow("dotted folder")
        << QStringLiteral("/tmp/a.b/cube.gcode") << QStringLiteral("cube");
    QTest::newRow("resource") << QStringLiteral(":/GCodeAnalysis.gcode")
                              << QStringLiteral("GCodeAnalysis");
    QTest::newRow("empty") << QString() << QString();
}

void tst_gcodefile::nameIsUpToFirstDot()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    kvGCodeFile tFile;
    QVERIFY(tFile.Name().isEmpty());
    tFile.setFileName(path);
    QCOMPARE(tFile.FileName(), path);
    QCOMPARE(tFile.Name(), name);
    tFile.setName(QStringLiteral("other"));
    QCOMPARE(tFile.Name(), QStringLiteral("other"));
}

void tst_gcodefile::slicerOutputAddsUp()
{
    // The analysis dialog's sample file, as the slicer wrote it.
    const QString tPath = QStringLiteral(KV_SOURCE_DIR "/resources/GCodeAnalysis.gcode");
    QFile tRaw(tPath);
    QVERIFY(tRaw.open(QIODevice::ReadOnly));
    const QList<QByteArray> tRawLines = tRaw.readAll().split('\n');
    const int tLineCount = tRawLines.size() - (tRawLines.last().isEmpty() ? 1 : 0);

    kvGCodeFile tFile;
    tFile.setFileName(tPath);
    tFile.parse();
    tFile.analyze();

    QCOMPARE(tFile.vector().size(), tLineCount);
    QCOMPARE(tFile.queue().size() + tFile.comments().size() + tFile.blanks().size(), tLineCount);
    QVERIFY(tFile.gCommands().size() > 1000);
    QVERIFY(tFile.eMoves().size() > 100);
    QCOMPARE(tFile.layerHeight(), 0.0f);
    QCOMPARE(tFile.filamentUsedMM(), 0.0f);
    QCOMPARE(tFile.filamentUsedCM3(), 0.0f);
    QCOMPARE(tFile.layers().size(), 0);
}

void tst_gcodefile::extruderRecord()
{
    kvExtruderData tData(2);
    tData.setTemperature(210);
    tData.setExtrusion(1.5f);
    tData.setMaxExtrusion(3);
    tData.setLastExtrusion(1);
    tData.setExtrusionOffset(0.5f);
    tData.setRetracted(true);
    tData.initalize();

    QCOMPARE(tData.Id(), 2);
    QCOMPARE(tData.Temperature(), 0.0f);
    QCOMPARE(tData.Extrusion(), 0.0f);
    QCOMPARE(tData.MaxExtrusion(), 0.0f);
    QCOMPARE(tData.LastExtrusion(), 0.0f);
    QCOMPARE(tData.ExtrusionOffset(), 0.0f);
    QCOMPARE(tData.Retracted(), false);
    QCOMPARE(kvExtruderData().Id(), 0);
}

KV_TEST_MAIN(tst_gcodefile)
#include "tst_gcodefile.moc"
