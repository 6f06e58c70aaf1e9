/*
 * Checks how kvPrinterFile loads STL and G-code files. It covers which reader a file's name ending
 * and bytes choose, the refusals and statuses of failed or odd loads, and the progress a load
 * signals. It also covers how a file or device that changes or fails while being read yields
 * nothing of itself. Tests write inputs into the shared temporary folder, or hand an in-memory
 * device to parseSTLAscii, parseSTLBinary or parseGCode. They read results from the returned
 * model, the G-code queue, loadRefusal, gcodeRefusal and signal spies.
 */
#include "kvFailingDevice.h"
#include "kvLogger.h"
#include "kvPlatform.h"
#include "kvPrinterFile.h"
#include "kvPrinterFileFixtures.h"
#include "kvProcessTableFile.h"
#include "kvSlic3rConfig.h"
#include "kvTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

using KvTest::readFile;
using KvTest::writeFile;

using namespace Kv::Defines;

using namespace KvPrinterFileTest;

class tst_PrinterFile : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests; the tests that write large files remove them from it once loaded.
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void detection_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("fileType");
        QTest::addColumn<int>("stlType");
        QTest::addColumn<int>("triangles");

        const QByteArray tBinary = readFile(KvTest::dataPath("cube-binary.stl"));
        // 684 = 84 + 12 * 50: the header, the count and 12 facet records, which the rows below
        // copy under new names.
        QCOMPARE(tBinary.size(), 684);
        QTest::newRow("ascii") << KvTest::dataPath("cube-ascii.stl") << int(FileTypeSTL)
                               << int(STLFileTypeASCII) << 12;
        QTest::newRow("binary") << KvTest::dataPath("cube-binary.stl") << int(FileTypeSTL)
                                << int(STLFileTypeBinary) << 12;
        QTest::newRow("binary with solid header")
            << KvTest::dataPath("cube-solid-header.stl") << int(FileTypeSTL)
            << int(STLFileTypeBinary) << 12;
        // The ending is matched whatever its case.
        QTest::newRow("capital suffix") << writeFile(m_dir, "cube.STL", tBinary) << int(FileTypeSTL)
                                        << int(STLFileTypeBinary) << 12;
        // With this row and the txt row below: the first of .stl or .gcode in the name decides,
        // not the last ending, so part.stl.gcode is STL and part.gcode.txt is G-code.
        QTest::newRow("stl before gcode") << writeFile(m_dir, "part.stl.gcode", tBinary)
                                          << int(FileTypeSTL) << int(STLFileTypeBinary) << 12;
        QTest::newRow("ascii shorter than 256 bytes")
            << KvTest::dataPath("triangle-short.stl") << int(FileTypeSTL) << int(STLFileTypeASCII)
            << 1;
        // 8 bytes fall short of an 84-byte header and count, so the ASCII reader runs and finds no
        // facet.
        QTest::newRow("shorter than a header") << writeFile(m_dir, "tiny.stl", "solid x\n")
                                               << int(FileTypeSTL) << int(STLFileTypeASCII) << 0;
        // -1 marks a file that is not STL.
        QTest::newRow("gcode") << KvTest::dataPath("few-lines.gcode") << int(FileTypeGCode) << -1
                               << 0;
        QTest::newRow("gcode before txt")
            << writeFile(m_dir, "part.gcode.txt", "G28\n") << int(FileTypeGCode) << -1 << 0;
    }

    void detection()
    {
        QFETCH(QString, path);
        QFETCH(int, fileType);
        QFETCH(int, stlType);
        QFETCH(int, triangles);

        kvPrinterFile tFile(path);
        QSignalSpy tComplete(&tFile, &kvPrinterFile::STLParseComplete);
        const kvModel tModel = tFile.loadFile();
        QCOMPARE(int(tFile.fileType()), fileType);
        // An STL load ends with one STLParseComplete; a G-code load fires none, queues lines, and
        // names the file itself as the G-code to send.
        if (stlType >= 0) {
            QCOMPARE(int(tFile.stlFileType()), stlType);
            QCOMPARE(tComplete.count(), 1);
        } else {
            QCOMPARE(tComplete.count(), 0);
            QCOMPARE(tFile.tempGCodeFileName(), path);
            QVERIFY(tFile.GCodeQueueCount() > 0);
        }
        QCOMPARE(tModel.triangles().size(), triangles);
        // The model's name is the file name alone, its filename the whole path.
        QCOMPARE(tModel.name(), QFileInfo(path).fileName());
        QCOMPARE(tModel.filename(), path);
    }

    // A file too short to hold a facet count is no binary STL, whatever bytes it holds; one
    // that holds a count it does not match, and no ASCII STL text, is binary when it holds a
    // NUL byte. The type is that of the reader that ran, whatever the print file loaded
    // before.
    void shortFilesWithNulBytes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("stlType");
        QTest::addColumn<int>("triangles");

        // 1, 80 and 83 bytes are all short of the 84 that hold a count, so each goes to the ASCII
        // reader.
        QTest::newRow("one NUL byte") << QByteArray(1, '\0') << int(STLFileTypeASCII) << 0;
        QTest::newRow("a header without its count")
            << QByteArray(80, '\0') << int(STLFileTypeASCII) << 0;
        QTest::newRow("three bytes of a count")
            << QByteArray(83, '\0') << int(STLFileTypeASCII) << 0;
        QTest::newRow("solid and a NUL, no facet")
            << QByteArray("solid x\0\n", 9) << int(STLFileTypeASCII) << 0;
        // 81 bytes: a NUL, then one facet as text, which the ASCII reader takes as one facet.
        const QByteArray tFacet("\0 facet normal outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 "
                                "endloop endfacet",
            81);
        QTest::newRow("a facet after a NUL") << tFacet << int(STLFileTypeASCII) << 1;
        // 84 zero bytes: a header and a count of 0 that the size matches.
        QTest::newRow("a header and a count of no facet")
            << QByteArray(84, '\0') << int(STLFileTypeBinary) << 0;
        // 81 + 3 = 84 bytes reach a count, so the binary reader runs; no bytes follow the count,
        // so it reads no facet.
        QTest::newRow("a facet after a NUL, with a count")
            << tFacet + QByteArray(3, ' ') << int(STLFileTypeBinary) << 0;
    }
    void shortFilesWithNulBytes()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, stlType);
        QFETCH(int, triangles);
        const QString tPath = writeFile(m_dir, "short.stl", data);
        // Each load must begin exactly one parse, and the status of this reader must open it.
        const QString tReader = stlType == STLFileTypeBinary
            ? QStringLiteral("kvPrinterFile::parseSTLBinary: Begin parse")
            : QStringLiteral("kvPrinterFile::parseSTLAscii: Begin parse");

        kvPrinterFile tFile;
        // The file is loaded three times on one object: fresh, after a binary load and after an
        // ASCII load, so its type can only come from the reader that just ran.
        for (const QString &tBefore :
            {QString(), KvTest::dataPath("cube-binary.stl"), KvTest::dataPath("cube-ascii.stl")}) {
            if (!tBefore.isEmpty())
                QCOMPARE(tFile.loadFile(tBefore).triangles().size(), 12);
            // A new spy each round sees only that round's statuses.
            QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
            const kvModel tModel = tFile.loadFile(tPath);
            QCOMPARE(int(tFile.stlFileType()), stlType);
            QCOMPARE(tModel.triangles().size(), triangles);
            const QStringList tBegun = textValues(tStatus).filter("Begin parse");
            QCOMPARE(tBegun.size(), 1);
            QVERIFY2(tBegun.first().startsWith(tReader), qPrintable(tBegun.first()));
        }
    }

    void missingFile()
    {
        const QString tPath = m_dir.filePath("nowhere.stl");
        kvPrinterFile tFile(tPath);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        QSignalSpy tComplete(&tFile, &kvPrinterFile::STLParseComplete);
        const kvModel tModel = tFile.loadFile();
        QCOMPARE(tModel.triangles().size(), 0);
        QCOMPARE(tModel.filename(), tPath);
        QVERIFY(textValues(tStatus).contains("kvPrinterFile::loadFile: Failed to open file!"));
        QCOMPARE(tComplete.count(), 1);
        // The refusal gives the system's reason the open failed.
        QCOMPARE(tFile.loadRefusal(), QStringLiteral("No such file or directory"));

        kvPrinterFile tOther(m_dir.filePath("nowhere.txt"));
        // A type set by hand survives a load of a file that cannot be opened.
        tOther.setFileType(FileTypeGCode);
        QCOMPARE(tOther.loadFile().triangles().size(), 0);
        QCOMPARE(tOther.fileType(), FileTypeGCode);
    }

    // Only the name's ending tells what a file is; without one nothing is read.
    void nameWithoutEndingIsRefused()
    {
        kvPrinterFile tFile(
            writeFile(m_dir, "part-without-ending", readFile(KvTest::dataPath("cube-ascii.stl"))));
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        QSignalSpy tSTL(&tFile, &kvPrinterFile::STLParseComplete);
        QSignalSpy tGCode(&tFile, &kvPrinterFile::GCodeParseComplete);
        QCOMPARE(tFile.loadFile().triangles().size(), 0);
        // No parse starts, so neither completion signal fires.
        QCOMPARE(tSTL.count() + tGCode.count(), 0);
        QCOMPARE(tFile.loadRefusal(), QStringLiteral("its name has no .stl or .gcode ending"));
        QCOMPARE(textValues(tStatus).last(),
            QStringLiteral(
                "kvPrinterFile::determineFileType: The file name has no .stl or .gcode ending."));
    }

    void loadProgress_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<int>>("progress");
        // The share of the text up to each facet's end, each value once; then the rest of
        // the file, and the closing 100.
        QTest::newRow("ascii") << KvTest::dataPath("cube-ascii.stl")
                               << QList<int>({8, 16, 25, 33, 41, 49, 58, 66, 74, 83, 91, 99, 100});
        // For the binary cube, facet k gives k * 100 / 12 rounded down: 5 gives 41 and 6 gives 50.
        // The twelfth gives 100, and the closing 100 follows.
        QTest::newRow("binary") << KvTest::dataPath(
            "cube-binary.stl") << QList<int>({8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91, 100, 100});
        // One facet, ending at 88% of the text; the rest of the text brings 96, and the load
        // closes at 100.
        QTest::newRow("short text")
            << KvTest::dataPath("triangle-short.stl") << QList<int>({88, 96, 100});
    }

    void loadProgress()
    {
        QFETCH(QString, path);
        QFETCH(QList<int>, progress);
        kvPrinterFile tFile(path);
        QSignalSpy tSpy(&tFile, &kvPrinterFile::LoadFileProgress);
        tFile.loadFile();
        QCOMPARE(intValues(tSpy), progress);
    }

    void loadWarningsStayOnScreen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("warnings");

        const QByteArray tCube = readFile(KvTest::dataPath("cube-binary.stl"));
        const float tNan = std::numeric_limits<float>::quiet_NaN();
        // 1000 is the count set below; the cube's bytes hold only 12 facets.
        const QString tTruncated
            = QStringLiteral("parseSTLBinary: File is truncated: 12 of 1000 facets present.");
        const QString tBinaryDropped = QStringLiteral(
            "parseSTLBinary: 1 facets with coordinates that are not finite numbers dropped.");
        QTest::newRow("binary count beyond its facets")
            << "short.stl" << withCount(tCube, 1000) << QStringList {tTruncated};
        // withCorner puts NaN into facet 4, so one facet is dropped.
        QTest::newRow("binary non-finite corner")
            << "nan.stl" << withCorner(tCube, 4, 7, tNan) << QStringList {tBinaryDropped};
        // Both warnings are expected, in this order, in the one last status.
        QTest::newRow("binary cut short with a non-finite corner")
            << "both.stl" << withCorner(withCount(tCube, 1000), 2, 0, tNan)
            << QStringList {tTruncated, tBinaryDropped};

        const QByteArray tFacet(tOneFacet);
        QTest::newRow("ascii non-finite corner")
            << "nan-ascii.stl"
            << "solid part\n" + tFacet
                + QByteArray(tOneFacet).replace("vertex 1 0 0", "vertex inf 0 0")
                + "endsolid part\n"
            << QStringList {QStringLiteral("parseSTLAscii: 1 facets with coordinates that are not "
                                           "finite numbers dropped.")};
        // The text stops just before the second facet's "vertex 1" line, so one whole facet is
        // read.
        QTest::newRow("ascii cut inside a facet")
            << "cut.stl"
            << "solid part\n" + tFacet + tFacet.left(tFacet.indexOf("vertex 1"))
            << QStringList {
                   QStringLiteral("parseSTLAscii: File ends inside a facet; 1 facets read.")};
        // (1 << 20) + 1 = 1048577 bytes, one over the 1048576-byte limit the status names.
        QTest::newRow("G-code line too long")
            << "long.gcode"
            << "G28\n" + QByteArray((1 << 20) + 1, 'X') + "\nG1 X1\n"
            << QStringList {
                   QStringLiteral("parseGCode: 1 lines longer than 1048576 bytes skipped.")};
        // No name: the load points at a path that is never written.
        QTest::newRow("missing file")
            << QString() << QByteArray()
            << QStringList {QStringLiteral("loadFile: Failed to open file!")};
    }

    // What went wrong in a load is said once, as its last status: its clean end must not
    // replace it on the screen.
    void loadWarningsStayOnScreen()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(QStringList, warnings);

        kvPrinterFile tFile(
            name.isEmpty() ? m_dir.filePath("gone.stl") : writeFile(m_dir, name, data));
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        tFile.loadFile();
        const QStringList tTexts = textValues(tStatus);
        // The load's end is still reported, once, and comes before the warnings.
        QCOMPARE(tTexts.filter("kvPrinterFile::loadFile: end [").size(), 1);
        // Several warnings come joined by a space in one last status.
        QCOMPARE(tTexts.last(), "kvPrinterFile::" + warnings.join(' '));
        // Each warning shows in exactly one status, which must be that last one.
        for (const QString &tWarning : warnings)
            QCOMPARE(tTexts.filter(tWarning).size(), 1);
    }

    // A reader used on its own ends with its refusal too; nothing of a part cut by a read
    // error is kept.
    void readErrorSaidLast()
    {
        const QByteArray tCube = readFile(KvTest::dataPath("cube-binary.stl"));
        // The device fails after 84 + 5 * 50 + 10 = 344 bytes, 10 bytes into the sixth facet.
        KvTest::FailingDevice tDevice(tCube, 84 + 5 * 50 + 10);
        QVERIFY(tDevice.open(QIODevice::ReadOnly));
        kvPrinterFile tFile;
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        // Five whole facets were read before the error, yet none is returned.
        QCOMPARE(tFile.parseSTLBinary(&tDevice).triangles().size(), 0);
        QCOMPARE(textValues(tStatus).last(),
            QStringLiteral("kvPrinterFile::parseSTLBinary: Read error after 5 facets: "
                           "Input/output error; nothing of the file was loaded."));
        QCOMPARE(tFile.loadRefusal(), QStringLiteral("it could not be read: Input/output error"));
    }

    // A file that changes while it is read, or whose disk fails, gives nothing of it: no
    // part cut short, no lines of two files. Its last status and the refusal say why; loaded
    // again once it holds still, it loads whole. A file that holds still, or that grew
    // before its load began, loads whole. The act comes between two reads, when the first
    // progress is shown. A file whose size the system says is 0 (procfs, some FUSE mounts) is
    // read to its end and held against what the system does say: the time of its change and
    // which file it is.
    void changedOrFailedWhileRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("reason"); // empty: loaded whole
        QTest::addColumn<bool>("sizeless");

        const QString tChanged = QStringLiteral("it changed while it was read; load it again");
        const QString tFailed = QStringLiteral("it could not be read: Input/output error");
        // Each kind gets every act with the real size; with a size of 0 it gets only the acts the
        // system can still tell, and holding still.
        for (const QString tKind : {"ascii", "binary", "gcode"}) {
            const auto tRow = [&](const char *pAct, const QString &pReason) {
                QTest::addRow("%s, %s", qPrintable(tKind), pAct)
                    << tKind << pAct << pReason << false;
            };
            tRow("held still", QString());
            tRow("appended before the load", QString());
            tRow("appended", tChanged);
            tRow("cut", tChanged);
            tRow("replaced", tChanged);
            tRow("touched", tChanged);
            tRow("touched within its second", tChanged);
            tRow("disk fails", tFailed);
            // Without a size, a file appended to or cut while its time of change is kept
            // shows nothing the system can tell.
            for (const char *tAct : {"held still", "replaced", "touched", "disk fails"}) {
                QTest::addRow("%s, %s, size said 0", qPrintable(tKind), tAct)
                    << tKind << tAct
                    << (tAct == QByteArray("held still")          ? QString()
                               : tAct == QByteArray("disk fails") ? tFailed
                                                                  : tChanged)
                    << true;
            }
        }
    }
    void changedOrFailedWhileRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, act);
        QFETCH(QString, reason);
        QFETCH(bool, sizeless);

        // Every size the platform reports reads 0 until the guard below resets the filter.
        if (sizeless)
            Kv::Platform::setFileStateFilter(
                [](Kv::Platform::FileState &pState) { pState.size = 0; });
        // Reset on every return, also after a failed check, so later rows see real sizes.
        const auto tRestore = qScopeGuard([] { Kv::Platform::setFileStateFilter(nullptr); });

        // Each a few blocks of the readers long; pCount facets or lines.
        const auto tContent = [&](int pCount) {
            QByteArray tData;
            if (kind == QLatin1String("ascii")) {
                tData = "solid part\n" + QByteArray(tOneFacet).repeated(pCount) + "endsolid\n";
            } else if (kind == QLatin1String("binary")) {
                const QByteArray tFacet = readFile(KvTest::dataPath("cube-binary.stl")).mid(84, 50);
                // 84 zero bytes with the count set to pCount, then pCount copies of the cube's
                // first facet record.
                tData = withCount(QByteArray(84, '\0') + tFacet.repeated(pCount), pCount);
            } else {
                // pCount G1 lines with X going round from 0 to 199.
                for (int i = 0; i < pCount; ++i)
                    tData += "G1 X" + QByteArray::number(i % 200) + " Y10\n";
            }
            return tData;
        };
        // 10000 binary facets make 500,084 bytes; the text kinds get 30000 facets or lines.
        const int tCount = kind == QLatin1String("binary") ? 10000 : 30000;
        const QString tPath = writeFile(m_dir,
            kind == QLatin1String("gcode") ? QStringLiteral("part.gcode")
                                           : QStringLiteral("part.stl"),
            tContent(tCount));
        // What the file holds when the load begins; a replacing file is as long.
        int tHeld = tCount;
        // The file grows by one before the object is made, so the load finds the new count and
        // loads it whole.
        if (act == QLatin1String("appended before the load")) {
            tHeld = tCount + 1;
            QVERIFY(writeFile(tPath, tContent(tHeld)) == tPath);
        }
        const auto tLoaded = [&](kvPrinterFile &pFile, const kvModel &pModel) {
            // The queue holds the file's lines and three closing lines, as the G-code rows of
            // oddFilesAreReadAsTheyStand show; hence the 3 taken off.
            return kind == QLatin1String("gcode") ? pFile.GCodeQueueCount() - 3
                                                  : pModel.triangles().size();
        };

        kvPrinterFile tFile(tPath);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        // Holds the act to the first signal that triggers it; later signals, and the status
        // handler, find it done.
        bool tActed = false;
        const auto tAct = [&] {
            if (tActed || act == QLatin1String("held still")
                || act == QLatin1String("appended before the load"))
                return;
            tActed = true;
            QFile tOut(tPath);
            // A file appended to or cut keeps its time of change here: its size tells.
            struct stat tBefore;
            QVERIFY(::stat(QFile::encodeName(tPath).constData(), &tBefore) == 0);
            // UTIME_OMIT leaves the access time as it is; the change time is set back to what it
            // was before the act.
            const timespec tTimes[2] = {{0, UTIME_OMIT}, tBefore.st_mtim};
            if (act == QLatin1String("appended")) {
                QVERIFY(tOut.open(QIODevice::Append));
                // For binary the 84-byte header is cut off, so one 50-byte facet record is added
                // and the header's count stays tCount.
                QVERIFY(tOut.write(tContent(1).mid(kind == QLatin1String("binary") ? 84 : 0)) > 0);
                QVERIFY(tOut.flush());
                QVERIFY(futimens(tOut.handle(), tTimes) == 0);
            } else if (act == QLatin1String("cut")) {
                QVERIFY(tOut.open(QIODevice::ReadWrite));
                // Half of the bytes are cut away while the load is under way.
                QVERIFY(tOut.resize(tOut.size() / 2));
                QVERIFY(futimens(tOut.handle(), tTimes) == 0);
            } else if (act == QLatin1String("replaced")) {
                // Another file of the same length takes its name.
                const QString tOther = writeFile(m_dir, "other.part", tContent(tCount));
                // rename puts a different file of the same length and content under the path.
                QVERIFY(::rename(QFile::encodeName(tOther).constData(),
                            QFile::encodeName(tPath).constData())
                    == 0);
            } else if (act == QLatin1String("touched")) {
                // Written again in place, as long as it was: only its time of change tells.
                QVERIFY(tOut.open(QIODevice::ReadWrite));
                QVERIFY(tOut.write(tContent(tCount).left(100)) == 100);
                QVERIFY(tOut.flush());
                // The change time goes an hour back, so it differs from the one the load began
                // with.
                timespec tTimes[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
                QVERIFY(futimens(tOut.handle(), tTimes) == 0);
            } else if (act == QLatin1String("touched within its second")) {
                // The same, within the second of its last change: only the nanoseconds of its
                // time of change tell.
                QVERIFY(tOut.open(QIODevice::ReadWrite));
                QVERIFY(tOut.write(tContent(tCount).left(100)) == 100);
                QVERIFY(tOut.flush());
                timespec tTimes[2] = {{0, UTIME_OMIT}, tBefore.st_mtim};
                // One nanosecond later, wrapping 999999999 round to 0, within the same second.
                tTimes[1].tv_nsec = (tTimes[1].tv_nsec + 1) % 1000000000;
                QVERIFY(futimens(tOut.handle(), tTimes) == 0);
                struct stat tAfter;
                // These checks confirm that the change time now differs only in its nanoseconds.
                QVERIFY(fstat(tOut.handle(), &tAfter) == 0);
                QCOMPARE(tAfter.st_mtim.tv_sec, tBefore.st_mtim.tv_sec);
                QCOMPARE(tAfter.st_mtim.tv_nsec, tTimes[1].tv_nsec);
            } else {
                QVERIFY(KvTest::failOpenFile(tPath) > 0);
            }
        };
        connect(&tFile, &kvPrinterFile::LoadFileProgress, this, tAct);
        // Without a size the ASCII reader shows no progress before its end: the act comes as
        // its reading begins, after the load opened the file.
        if (sizeless && kind == QLatin1String("ascii")) {
            connect(&tFile, &kvPrinterFile::StatusUpdate, this, [&](const QString &pText) {
                if (pText.contains(QLatin1String("parseSTLAscii: Begin parse")))
                    tAct();
            });
        }
        const kvModel tModel = tFile.loadFile();
        if (reason.isEmpty()) {
            // A whole load gives tHeld facets or lines, no refusal of either kind, and ends on the
            // load's end status.
            QCOMPARE(tLoaded(tFile, tModel), tHeld);
            QVERIFY(tFile.loadRefusal().isEmpty());
            QVERIFY(tFile.gcodeRefusal().isEmpty());
            QVERIFY2(textValues(tStatus).last().startsWith("kvPrinterFile::loadFile: end ["),
                qPrintable(textValues(tStatus).last()));
            return;
        }
        // The refusal must follow the act, not come from the load alone.
        QVERIFY(tActed);
        QCOMPARE(tModel.triangles().size(), 0);
        // The G-code queue is left empty as well, so no lines of two files remain.
        QCOMPARE(tFile.GCodeQueueCount(), 0);
        QVERIFY(tFile.isGCodeQueueEmpty());
        // A G-code load reports through gcodeRefusal, an STL load through loadRefusal.
        QCOMPARE(
            kind == QLatin1String("gcode") ? tFile.gcodeRefusal() : tFile.loadRefusal(), reason);
        const QString tReader = kind == QLatin1String("ascii") ? QStringLiteral("parseSTLAscii")
            : kind == QLatin1String("binary")                  ? QStringLiteral("parseSTLBinary")
                                                               : QStringLiteral("parseGCode");
        const QString tLast = textValues(tStatus).last();
        QVERIFY2(tLast.startsWith("kvPrinterFile::" + tReader + ": "), qPrintable(tLast));
        QVERIFY2(tLast.contains(act == QLatin1String("disk fails")
                         ? QStringLiteral("Read error")
                         : QStringLiteral("The file changed while it was read")),
            qPrintable(tLast));
        QVERIFY2(tLast.contains("nothing of"), qPrintable(tLast));

        // Once it holds still it loads whole.
        disconnect(&tFile, nullptr, this, nullptr);
        // With both handlers disconnected, this load reads the file as the act left it.
        const kvModel tAgain = tFile.loadFile();
        QVERIFY(tFile.loadRefusal().isEmpty());
        QVERIFY(tFile.gcodeRefusal().isEmpty());
        // Facets past a binary STL's count are not read.
        if (act == QLatin1String("appended") && kind != QLatin1String("binary"))
            QCOMPARE(tLoaded(tFile, tAgain), tCount + 1);
        else if (act != QLatin1String("cut"))
            QCOMPARE(tLoaded(tFile, tAgain), tCount);
    }

    // A device that is no file is held against its size alone: one that grows while it is
    // read, or ends sooner than it said, is refused as changed; one read as long as it said
    // it was is taken.
    void deviceThatChangesWhileRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("changes");
        QTest::newRow("ascii, grows") << "ascii" << true;
        QTest::newRow("ascii, holds still") << "ascii" << false;
        QTest::newRow("binary, cut") << "binary" << true;
        QTest::newRow("binary, holds still") << "binary" << false;
        QTest::newRow("gcode, grows") << "gcode" << true;
        QTest::newRow("gcode, holds still") << "gcode" << false;
    }
    void deviceThatChangesWhileRead()
    {
        QFETCH(QString, kind);
        QFETCH(bool, changes);
        const QString tChanged = QStringLiteral("it changed while it was read; load it again");
        const QByteArray tFacet = readFile(KvTest::dataPath("cube-binary.stl")).mid(84, 50);
        const QByteArray tMore = kind == QLatin1String("ascii") ? QByteArray(tOneFacet)
            : kind == QLatin1String("binary")                   ? tFacet
                                                                : QByteArray("G1 X5\n");
        // Large enough for the check below: 60000 binary facets make 3,000,084 bytes, and 400000
        // lines of 6 bytes make 2,400,000.
        const int tCount = kind == QLatin1String("ascii") ? 20000
            : kind == QLatin1String("binary")             ? 60000
                                                          : 400000;
        QBuffer tDevice;
        tDevice.setData(kind == QLatin1String("ascii") ? "solid part\n" + tMore.repeated(tCount)
                : kind == QLatin1String("binary")
                ? withCount(QByteArray(84, '\0') + tMore.repeated(tCount), tCount)
                : tMore.repeated(tCount));
        QVERIFY(tDevice.size() > 2 << 20);
        QVERIFY(tDevice.open(QIODevice::ReadOnly));
        kvPrinterFile tFile;
        bool tChangedYet = false;
        // On the first progress the binary buffer is cut in half and a text buffer grows by one
        // facet or line; tChangedYet keeps it to one change.
        connect(&tFile, &kvPrinterFile::LoadFileProgress, this, [&] {
            if (changes && !tChangedYet) {
                if (kind == QLatin1String("binary"))
                    tDevice.buffer().truncate(tDevice.buffer().size() / 2);
                else
                    tDevice.buffer().append(tMore);
            }
            tChangedYet = true;
        });
        if (kind == QLatin1String("ascii")) {
            QCOMPARE(tFile.parseSTLAscii(&tDevice).triangles().size(), changes ? 0 : tCount);
            QCOMPARE(tFile.loadRefusal(), changes ? tChanged : QString());
        } else if (kind == QLatin1String("binary")) {
            QCOMPARE(tFile.parseSTLBinary(&tDevice).triangles().size(), changes ? 0 : tCount);
            QCOMPARE(tFile.loadRefusal(), changes ? tChanged : QString());
        } else {
            tFile.parseGCode(&tDevice);
            // A whole load queues tCount lines plus the three closing ones.
            QCOMPARE(tFile.GCodeQueueCount(), changes ? 0 : tCount + 3);
            QCOMPARE(tFile.gcodeRefusal(), changes ? tChanged : QString());
        }
    }

    void fileOfTheProcessTable_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("stlType");

        const QByteArray tFacet = readFile(KvTest::dataPath("cube-binary.stl")).mid(84, 50);
        QTest::newRow("ascii") << "solid part\n" + QByteArray(tOneFacet).repeated(1000)
                + "endsolid part\n"
                               << int(STLFileTypeASCII);
        QTest::newRow("binary") << withCount(QByteArray(84, '\0') + tFacet.repeated(1000), 1000)
                                << int(STLFileTypeBinary);
    }

    // A real file whose size the system says is 0 is read to its end, whole and without a
    // word.
    void fileOfTheProcessTable()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, stlType);
        // The data tag names the file: ascii.stl or binary.stl.
        const QString tPath = m_dir.filePath(QStringLiteral("%1.stl").arg(QTest::currentDataTag()));
        const KvTest::ProcessTableFile tTableFile(tPath, data);
        // Skipped where no such file can be made.
        if (!tTableFile.isReady())
            QSKIP("no file of the process table can be made here");
        kvPrinterFile tFile(tPath);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        const kvModel tModel = tFile.loadFile();
        QCOMPARE(int(tFile.stlFileType()), stlType);
        QCOMPARE(tModel.triangles().size(), 1000);
        QVERIFY(tFile.loadRefusal().isEmpty());
        QVERIFY2(textValues(tStatus).last().startsWith("kvPrinterFile::loadFile: end ["),
            qPrintable(textValues(tStatus).last()));
    }

    // The progress of a load follows the bytes read from the first read on: no read of the
    // whole file comes before the first facet or line is taken, and no value runs ahead of
    // what was read.
    void progressFollowsTheBytesRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("ascii") << "ascii";
        QTest::newRow("binary") << "binary";
        QTest::newRow("gcode") << "gcode";
    }
    void progressFollowsTheBytesRead()
    {
        QFETCH(QString, kind);
        QByteArray tData;
        if (kind == QLatin1String("ascii")) {
            tData = "solid part\n" + QByteArray(tOneFacet).repeated(70000) + "endsolid\n";
        } else if (kind == QLatin1String("binary")) {
            const QByteArray tFacet = readFile(KvTest::dataPath("cube-binary.stl")).mid(84, 50);
            tData = withCount(QByteArray(84, '\0') + tFacet.repeated(160000), 160000);
        } else {
            // 160000 binary facets make 8,000,084 bytes; the G-code is 16 + 400000 * 21 =
            // 8,400,016 bytes.
            tData = "; slicer header\n" + QByteArray("G1 X10.5 Y20.25 E0.5\n").repeated(400000);
        }
        QVERIFY(tData.size() > 8000000);
        // reached() is taken with each progress value, to hold the value against the bytes read so
        // far.
        KvTest::CountingDevice tDevice(tData);
        QVERIFY(tDevice.open(QIODevice::ReadOnly));
        kvPrinterFile tFile;
        QList<QPair<int, qint64>> tSeen;
        connect(&tFile, &kvPrinterFile::LoadFileProgress, this, [&](int pProgress) {
            tSeen.append({pProgress, tDevice.reached()});
        });
        int tTaken = 0;
        if (kind == QLatin1String("ascii"))
            tTaken = tFile.parseSTLAscii(&tDevice).triangles().size();
        else if (kind == QLatin1String("binary"))
            tTaken = tFile.parseSTLBinary(&tDevice).triangles().size();
        else
            tFile.parseGCode(&tDevice);
        if (kind == QLatin1String("gcode"))
            tTaken = tFile.GCodeQueueCount() - 3;
        QCOMPARE(tTaken,
            kind == QLatin1String("ascii")        ? 70000
                : kind == QLatin1String("binary") ? 160000
                                                  : 400000);

        // More than 50 values show that progress is signalled throughout, not just at the end.
        QVERIFY(tSeen.size() > 50);
        // Each bound below allows two blocks of 1 << 20 bytes of slack.
        const qint64 tBlock = 1 << 20;
        // The first value comes within 2 MiB of reading, so nothing read the whole file before it.
        QVERIFY2(
            tSeen.first().second <= 2 * tBlock, qPrintable(QString::number(tSeen.first().second)));
        for (int i = 0; i < tSeen.size(); ++i) {
            const int tValue = tSeen.at(i).first;
            const qint64 tRead = tSeen.at(i).second;
            const QString tWhere = QStringLiteral("%1%% at %2 bytes").arg(tValue).arg(tRead);
            // No value exceeds the share read: at 4,000,000 of 8,000,084 bytes it may be at most
            // 49.
            QVERIFY2(tValue <= tRead * 100 / tData.size(), qPrintable(tWhere));
            // Nor may it trail by more than 2 MiB: at 4,000,000 bytes it must be at least
            // (4,000,000 - 2,097,152) * 100 / 8,000,084, which is 23 rounded down.
            QVERIFY2(tValue >= (tRead - 2 * tBlock) * 100 / tData.size(), qPrintable(tWhere));
            // Values never fall.
            QVERIFY2(i == 0 || tValue >= tSeen.at(i - 1).first, qPrintable(tWhere));
        }
        QCOMPARE(tSeen.last().first, 100);
    }

    void readersOnMemory()
    {
        QBuffer tBuffer;
        tBuffer.setData(readFile(KvTest::dataPath("cube-binary.stl")));
        QVERIFY(tBuffer.open(QIODevice::ReadOnly));
        kvPrinterFile tFile;
        QCOMPARE(tFile.parseSTLBinary(&tBuffer).triangles().size(), 12);
        QCOMPARE(tFile.parseSTLAscii(&tBuffer).triangles().size(), 0);

        QBuffer tClosed;
        // A device that was never opened gives empty models from both readers.
        QCOMPARE(tFile.parseSTLBinary(&tClosed).triangles().size(), 0);
        QCOMPARE(tFile.parseSTLAscii(&tClosed).triangles().size(), 0);
    }

    void statusTextsOfALoad()
    {
        kvPrinterFile tFile(KvTest::dataPath("cube-binary.stl"));
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        QSignalSpy tComplete(&tFile, &kvPrinterFile::STLParseComplete);
        tFile.loadFile();
        const QStringList tTexts = textValues(tStatus);
        // Exactly four statuses: the load's start and end around the begin and end of the binary
        // parse.
        QCOMPARE(tTexts.size(), 4);
        // Two, two and four digits of the date, then hours, minutes, seconds and three digits, all
        // joined by colons.
        const QString tTime = "\\[\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d:\\d{3}\\]";
        QVERIFY(QRegularExpression("^kvPrinterFile::loadFile: start " + tTime + "\\.$")
                    .match(tTexts.at(0))
                    .hasMatch());
        QVERIFY(QRegularExpression(
            "^kvPrinterFile::parseSTLBinary: Begin parse STL Binary " + tTime + "\\.$")
                    .match(tTexts.at(1))
                    .hasMatch());
        QVERIFY(QRegularExpression("^kvPrinterFile::parseSTLBinary: End parse STL Binary " + tTime
            + "\\. Elapsed time: \\d+ seconds\\.$")
                    .match(tTexts.at(2))
                    .hasMatch());
        QVERIFY(QRegularExpression(
            "^kvPrinterFile::loadFile: end " + tTime + "\\. Elapsed time: \\d+ seconds\\.$")
                    .match(tTexts.at(3))
                    .hasMatch());
        QCOMPARE(tComplete.count(), 1);
    }

    void statusTextsGoToTheLog()
    {
        kvLogger tLogger;
        tLogger.setLogLevel(LoggerLevelAll);
        kvPrinterFile tFile(KvTest::dataPath("cube-binary.stl"));
        tFile.setLogger(&tLogger);
        // Not created yet: nothing is written, the signal still carries the text.
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        tFile.loadFile();
        // The signal fires four times even though the logger has no file yet.
        QCOMPARE(tStatus.count(), 4);

        // The application data folder must exist, as the log file is read from it below.
        QVERIFY(QDir().mkpath(Kv::Platform::appDataLocation()));
        tLogger.create();
        QVERIFY(tLogger.isCreated());
        tFile.loadFile();
        const QString tLog = readFile(Kv::Platform::appDataLocation() + "/" + tLogger.fileName());
        // Four entries, all from the second load: the first load wrote nothing.
        QCOMPARE(tLog.count("kvPrinterFile::"), 4);
        QVERIFY(tLog.contains("] kvPrinterFile::parseSTLBinary: Begin parse STL Binary ["));
    }

    // Files that other programs write in ways of their own, read as what they hold: no
    // corner or line made up, none run together, no byte changed, and a refusal that says
    // why.
    void oddFilesAreReadAsTheyStand_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("triangles"); // -1: a G-code file
        QTest::addColumn<QByteArrayList>("lines"); // the queued lines as they are sent
        QTest::addColumn<QString>("status"); // the last status; empty: the load's end
        QTest::addColumn<QString>("refusal");

        const QByteArray tFacet(tOneFacet);
        const auto tAscii = [&](const QByteArray &pOdd) {
            return "solid part\n" + tFacet + pOdd + "endsolid part\n";
        };
        const QString tNotFinite = QStringLiteral(
            "parseSTLAscii: 1 facets with coordinates that are not finite numbers dropped.");
        // 1e400 overflows a float to infinity, so the facet is dropped like any other that is not
        // finite.
        QTest::newRow("coordinate too large for a float")
            << "huge.stl"
            << tAscii(QByteArray(tOneFacet).replace("vertex 1 0 0", "vertex 1e400 0 0")) << 1
            << QByteArrayList() << tNotFinite << QString();
        // -3.5e38 lies past the float's largest magnitude, about 3.4e38, so it is not finite
        // either.
        QTest::newRow("coordinate just above the float range")
            << "above.stl"
            << tAscii(QByteArray(tOneFacet).replace("vertex 0 1 0", "vertex 0 -3.5e38 0")) << 1
            << QByteArrayList() << tNotFinite << QString();
        // 1e-400 underflows to 0, which is finite, so both facets are kept.
        QTest::newRow("coordinate too close to 0 for a float reads as 0")
            << "tiny.stl"
            << tAscii(QByteArray(tOneFacet).replace("vertex 1 0 0", "vertex 1 1e-400 0")) << 2
            << QByteArrayList() << QString() << QString();

        const QString tMisshapen
            = QStringLiteral("parseSTLAscii: 1 facets without a loop of three vertices dropped.");
        // The z of 5 in this four-vertex loop would fail the corner check below if the facet were
        // kept.
        QTest::newRow("loop of four vertices")
            << "four.stl"
            << tAscii(
                   QByteArray(tOneFacet).replace("vertex 0 1 0\n", "vertex 0 1 5\n vertex 1 1 5\n"))
            << 1 << QByteArrayList() << tMisshapen << QString();
        QTest::newRow("loop of two vertices")
            << "two.stl" << tAscii(QByteArray(tOneFacet).replace("vertex 0 1 0\n", "")) << 1
            << QByteArrayList() << tMisshapen << QString();
        // The misshapen facet comes first, to show that the whole one after it is still read.
        QTest::newRow("loop of two vertices before a whole facet")
            << "two-first.stl"
            << "solid part\n" + QByteArray(tOneFacet).replace("vertex 0 1 0\n", "") + tFacet
                + "endsolid part\n"
            << 1 << QByteArrayList() << tMisshapen << QString();

        // An editor's "Unicode": UTF-16, with its byte order mark or without.
        const QString tCube = QString::fromLatin1(readFile(KvTest::dataPath("cube-ascii.stl")));
        // Little-endian, after its mark FF FE, puts each character's low byte first; the
        // big-endian copy puts the high byte first and has no mark.
        QByteArray tLittle("\xFF\xFE");
        QByteArray tBig;
        for (const QChar tChar : tCube) {
            tLittle.append(char(tChar.unicode() & 0xFF)).append(char(tChar.unicode() >> 8));
            tBig.append(char(tChar.unicode() >> 8)).append(char(tChar.unicode() & 0xFF));
        }
        const QString tUtf16
            = QStringLiteral("determineSTLType: The file is UTF-16 text; an "
                             "ASCII STL file must be saved as ASCII or UTF-8 text.");
        const QString tUtf16Reason = QStringLiteral("it is UTF-16 text, not ASCII STL text");
        QTest::newRow("UTF-16 ASCII STL")
            << "unicode.stl" << tLittle << 0 << QByteArrayList() << tUtf16 << tUtf16Reason;
        QTest::newRow("UTF-16 ASCII STL, big-endian without a mark")
            << "unicode-be.stl" << tBig << 0 << QByteArrayList() << tUtf16 << tUtf16Reason;

        // A count of -1 is 4294967295 unsigned; the reader reports it and takes the 12 facets the
        // bytes hold.
        QTest::newRow("facet count with its top bit set")
            << "count.stl" << withCount(readFile(KvTest::dataPath("cube-binary.stl")), -1) << 12
            << QByteArrayList()
            << QStringLiteral("parseSTLBinary: Invalid facet count 4294967295, reading 12 facets.")
            << QString();

        // The closing lines that each G-code row expects after the file's own.
        const QByteArrayList tClosing {"G28 X159 Y150", "G91", "G90"};
        // A CR alone ends a line, and the comment line is not queued.
        QTest::newRow("G-code with CR line ends")
            << "mac.gcode" << QByteArray("G28\rG1 X10 Y10\r;comment\rG1 X20\r") << -1
            << QByteArrayList {"G28", "G1 X10 Y10", "G1 X20"} + tClosing << QString() << QString();
        // Each of CR, LF and CR LF ends a line, and no empty line is queued.
        QTest::newRow("G-code with CR, LF and CR LF line ends")
            << "mixed.gcode" << QByteArray("G28\r\nG1 X10\rG1 X20\n\rG1 X30\r\n") << -1
            << QByteArrayList {"G28", "G1 X10", "G1 X20", "G1 X30"} + tClosing << QString()
            << QString();
        // Bytes that are not UTF-8 reach the queue unchanged; only the comment after ';' goes.
        QTest::newRow("G-code bytes that are not UTF-8")
            << "latin1.gcode"
            << QByteArray("M117 Gr\xFC\xDF"
                          "e\nG1 X1 ; \xE9t\xE9\nM117 \xF0\x9F\x96\xA8 \xED\xA0\x80\xC0\xAF\n")
            << -1
            << QByteArrayList {"M117 Gr\xFC\xDF"
                               "e",
                   "G1 X1", "M117 \xF0\x9F\x96\xA8 \xED\xA0\x80\xC0\xAF"}
                + tClosing
            << QString() << QString();
        // 8 + 1048576 bytes before the line end exceed the limit; with its only line skipped the
        // file is refused.
        QTest::newRow("G-code of one over-long line")
            << "long.gcode"
            << "G1 X1 ; " + QByteArray(1 << 20, 'x') + "\n"
            << -1 << QByteArrayList()
            << QStringLiteral("parseGCode: 1 lines longer than 1048576 bytes skipped. parseGCode: "
                              "Nothing is left to print once the lines longer than 1048576 bytes "
                              "are skipped; nothing was queued.")
            << QStringLiteral("it holds lines longer than 1048576 bytes, which cannot be sent, "
                              "and no other G, M or T command");
    }
    void oddFilesAreReadAsTheyStand()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(int, triangles);
        QFETCH(QByteArrayList, lines);
        QFETCH(QString, status);
        QFETCH(QString, refusal);

        kvPrinterFile tFile(writeFile(m_dir, name, data));
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        const kvModel tModel = tFile.loadFile();
        const QStringList tTexts = textValues(tStatus);
        // An empty expected status means the load ended cleanly.
        if (status.isEmpty())
            QVERIFY2(tTexts.last().startsWith("kvPrinterFile::loadFile: end ["),
                qPrintable(tTexts.last()));
        else
            QCOMPARE(tTexts.last(), "kvPrinterFile::" + status);
        if (triangles >= 0) {
            QCOMPARE(tFile.fileType(), FileTypeSTL);
            QCOMPARE(tModel.triangles().size(), triangles);
            QCOMPARE(tFile.loadRefusal(), refusal);
            // No corner that the file does not hold.
            if (tFile.stlFileType() == STLFileTypeASCII)
                for (const kvTriangle &tTriangle : tModel.triangles())
                    for (const kvVertex &tCorner : tTriangle.vertices())
                        QCOMPARE(tCorner.position().z(), 0.0f);
        } else {
            QCOMPARE(tFile.fileType(), FileTypeGCode);
            QCOMPARE(tFile.gcodeRefusal(), refusal);
            QByteArrayList tSent;
            // Lines are compared as the bytes that would be sent after Cleaned().
            for (const kvGCode &tLine : tFile.gcodeQueue())
                tSent << kvGCode::lineBytes(tLine.Cleaned());
            QCOMPARE(tSent, lines);
        }
    }

    // Anything but a regular file is refused before it is opened: a pipe would block the
    // opening for good, a device never end.
    void notAFileIsNotOpened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("named pipe")
            << "pipe" << QStringLiteral("it is a named pipe (FIFO), not a regular file");
        QTest::newRow("named pipe, G-code")
            << "pipe.gcode" << QStringLiteral("it is a named pipe (FIFO), not a regular file");
        QTest::newRow("socket") << "socket" << QStringLiteral("it is a socket, not a regular file");
        QTest::newRow("device") << "device" << QStringLiteral("it is a device, not a regular file");
        QTest::newRow("folder") << "folder" << QStringLiteral("it is a folder, not a regular file");
    }
    void notAFileIsNotOpened()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // A folder of its own for each row, since each row makes its odd file under the same name.
        QTemporaryDir tDir;
        // The kind before any '.' picks the odd file; pipe.gcode makes a pipe named part.gcode,
        // and every other kind a part.stl.
        const QString tPath
            = tDir.filePath(kind == QLatin1String("pipe.gcode") ? "part.gcode" : "part.stl");
        // Whoever opens the pipe gets a whole part: a reader that opens it loads that part.
        const KvTest::NotAFile tOdd(kind.section(QLatin1Char('.'), 0, 0), tPath,
            kind.endsWith(QLatin1String(".gcode")) ? QByteArray("G28\nG1 X1\n")
                                                   : readFile(KvTest::dataPath("cube-ascii.stl")));
        QVERIFY(tOdd.isMade());

        kvPrinterFile tFile(tPath);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        const kvModel tModel = tFile.loadFile();
        QCOMPARE(tFile.loadRefusal(), reason);
        QCOMPARE(textValues(tStatus).last(),
            QStringLiteral("kvPrinterFile::loadFile: The file is not read: ") + reason + ".");
        QCOMPARE(tModel.triangles().size(), 0);
        QCOMPARE(tFile.GCodeQueueCount(), 0);
        // The refusal came from the kind of file alone: nothing opened it.
        QVERIFY(!tOdd.wasOpened());
    }

    // A file loaded after a refused one is judged by itself.
    void noStaleRefusal_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("loaded");
        const QString tCube = KvTest::dataPath("cube-ascii.stl");
        const QString tGCode = KvTest::dataPath("few-lines.gcode");
        QTest::newRow("no ending, then G-code") << "part-without-ending" << tGCode;
        QTest::newRow("no ending, then STL") << "part-without-ending" << tCube;
        QTest::newRow("not G-code text, then STL") << "binary.gcode" << tCube;
        QTest::newRow("not G-code text, then G-code") << "binary.gcode" << tGCode;
        QTest::newRow("UTF-16 STL, then G-code") << "unicode.stl" << tGCode;
    }
    void noStaleRefusal()
    {
        QFETCH(QString, refused);
        QFETCH(QString, loaded);
        QByteArray tData = readFile(KvTest::dataPath("cube-ascii.stl"));
        // A .gcode name gets the binary cube, not G-code text. A .stl name gets a UTF-16 mark and
        // "solid x" in UTF-16, 16 bytes given whole since they hold NULs. The name without an
        // ending keeps the ASCII cube.
        if (refused.endsWith(QLatin1String(".gcode")))
            tData = readFile(KvTest::dataPath("cube-binary.stl"));
        else if (refused.endsWith(QLatin1String(".stl")))
            tData = "\xFF\xFE" + QByteArray("s\0o\0l\0i\0d\0 \0x\0\n\0", 16);
        kvPrinterFile tFile(writeFile(m_dir, refused, tData));
        tFile.loadFile();
        // The first load must be refused on one side or the other.
        QVERIFY(!tFile.loadRefusal().isEmpty() || !tFile.gcodeRefusal().isEmpty());

        tFile.loadFile(loaded);
        QCOMPARE(tFile.loadRefusal(), QString());
        QCOMPARE(tFile.gcodeRefusal(), QString());
    }

    void fileNamesReachTheSlicingJob()
    {
        kvPrinterFile tFile(KvTest::dataPath("cube-ascii.stl"));
        // The slicing configuration exists from construction and takes the file as its input.
        QVERIFY(tFile.slic3rConfig());
        QCOMPARE(tFile.slic3rConfig()->Input(), KvTest::dataPath("cube-ascii.stl"));
        // The temporary G-code name becomes the slicing job's output.
        tFile.setTempGCodeFileName("/tmp/Kestrova.gcode");
        QCOMPARE(tFile.slic3rConfig()->Output(), QString("/tmp/Kestrova.gcode"));
        tFile.loadFile(KvTest::dataPath("cube-binary.stl"));
        // Loading another file moves the input to it.
        QCOMPARE(tFile.slic3rConfig()->Input(), KvTest::dataPath("cube-binary.stl"));
        QCOMPARE(tFile.fileName(), KvTest::dataPath("cube-binary.stl"));
        // A loaded file starts unsliced and not slicing, at scale 1 and without raw G-code.
        QVERIFY(!tFile.isSliced());
        QVERIFY(!tFile.isSlicing());
        QCOMPARE(tFile.scale(), 1.0f);
        QVERIFY(!tFile.useRawGCode());
    }
};

KV_TEST_MAIN(tst_PrinterFile)
#include "tst_printerfile.moc"
