/*
 * Tests how kvPrinterFile saves a part as an STL file, runs an external slicer on it, and reports
 * the result. Each test writes a shell script that acts as the slicer, starts a slice, and waits
 * for GCodeParseComplete or Slic3rError. It then checks the StatusUpdate texts, the log, the lock
 * file, the temporary files and the G-code queue. init gives every test its own temporary data
 * folder and three profiles, and cleanup deletes it and restores PATH. The same program also runs
 * as a second process through runHelper, either holding the lock file or slicing, so the lock
 * tests can meet a real second copy.
 */
#include "kvDialogRecorder.h"
#include "kvFileSizeLimit.h"
#include "kvLogger.h"
#include "kvPaths.h"
#include "kvPlatform.h"
#include "kvPrinterFile.h"
#include "kvSlic3rConfig.h"
#include "kvSliceFixtures.h"
#include "kvTestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <signal.h>

using KvTest::writeFile;

using namespace KvTest;

namespace {

// Stand-in slicers share this start: $out is the path after "-o".
const char *const kPrelude
    = "out=\"\"\n"
      "for a in \"$@\"; do [ \"$prev\" = \"-o\" ] && out=\"$a\"; prev=\"$a\"; done\n"
      "gcode() { printf 'G28\\nG1 X10 Y10 E1\\nG1 X20 Y10 E2\\n' > \"$out\"; }\n";

// Bounds every wait in this file, in milliseconds: waitForEnd, the QTRY timeouts, the helper's
// event loop and its process waits. A run that hangs fails its test after 15 s instead of blocking
// the whole suite.
const int kWaitMs = 15000;
// What a slicer's flood may leave held, in the log or in a status text, at most: a few chunks
// of a pipe, the start and the end of the output.
const qint64 kHeldBytes = 256 * 1024;
// Upper bound for any one status text while a slicer floods its output; floodingSlicerKeepsLittle
// checks every StatusUpdate against it, whatever the stream or the amount printed.
const int kStatusChars = 1024;

// The second process, another copy of the program:
// "hold-lock" path: holds the lock file path (holdLockFile);
// "slice" slicer: slices a 40 mm cube with that slicer, prints its status texts and
// answers 0 when the slice ended in Slic3rError.
int runHelper(const QString &pName, const QStringList &pArguments)
{
    // lockOfAnotherCopy reads "locked\n" from this process before it goes on, so by then the lock
    // file exists and names this process's PID.
    if (pName == QLatin1String("hold-lock") && pArguments.size() == 1)
        return holdLockFile(pArguments.at(0));
    // A separate process starts with nothing set up, so Paths are initialised here before the
    // kvPrinterFile is made, as init does in the test process.
    if (pName == QLatin1String("slice") && pArguments.size() == 1) {
        Kv::Paths::Initalize();
        kvPrinterFile tFile;
        tFile.setSlic3rPath(pArguments.at(0));
        // Each status text is printed and flushed at once, so secondCopyLeavesTheSliceFilesAlone
        // can split the helper's standard output into lines and take the last one as the final
        // status.
        QObject::connect(&tFile, &kvPrinterFile::StatusUpdate, [](const QString &pText) {
            std::printf("%s\n", qPrintable(pText));
            std::fflush(stdout);
        });
        // tFailed records whether the run ended in Slic3rError; the loop quits on that, on
        // GCodeParseComplete, or after kWaitMs, whichever comes first.
        bool tFailed = false;
        QEventLoop tLoop;
        QObject::connect(&tFile, &kvPrinterFile::Slic3rError, [&] {
            tFailed = true;
            tLoop.quit();
        });
        QObject::connect(&tFile, &kvPrinterFile::GCodeParseComplete, &tLoop, &QEventLoop::quit);
        QTimer::singleShot(kWaitMs, &tLoop, &QEventLoop::quit);
        // sliceFile can emit Slic3rError before it returns, as when another copy holds the lock. A
        // quit() sent before exec() has no effect on the later exec(), so the loop runs only when
        // no error came yet; otherwise it would wait the whole kWaitMs.
        tFile.sliceFile(kvVector3D(), cubeModel(40.0f), kvVector3D(), 1.0f);
        if (!tFailed)
            tLoop.exec();
        // Exit code 0 means the slice was refused or failed, which the second-copy test expects. 1
        // means it parsed G-code or timed out. 2 means an unknown helper name or a wrong argument
        // count.
        return tFailed ? 0 : 1;
    }
    return 2;
}

// A log's entries that start with pStart, less it, in order.
QStringList logEntries(const QByteArray &pLog, const QString &pStart)
{
    // Splits the log at every line that starts with a bracketed prefix and a space. An entry's
    // text runs from after its prefix to the start of the next one, so multi-line messages stay
    // whole.
    const QString tLog = QString::fromUtf8(pLog);
    // MultilineOption lets ^ match after each line break. The prefix may hold neither ']' nor a
    // line break, so a bracket later in a message does not start a new entry.
    static const QRegularExpression tEntryStart(
        QStringLiteral("^\\[[^\\]\\n]*\\] "), QRegularExpression::MultilineOption);
    QStringList tEntries;
    QRegularExpressionMatchIterator tAt = tEntryStart.globalMatch(tLog);
    // The iterator is read one match ahead: tEntry is the current prefix and tNext the following
    // one. A default QRegularExpressionMatch has no match, so the loop ends after the last entry.
    QRegularExpressionMatch tEntry = tAt.hasNext() ? tAt.next() : QRegularExpressionMatch();
    while (tEntry.hasMatch()) {
        const QRegularExpressionMatch tNext
            = tAt.hasNext() ? tAt.next() : QRegularExpressionMatch();
        // The last entry runs to the end of the log.
        const int tEnd = tNext.hasMatch() ? tNext.capturedStart() : tLog.size();
        // Without the line end the log gives every entry.
        const QString tText = tLog.mid(tEntry.capturedEnd(), tEnd - tEntry.capturedEnd() - 1);
        // Only entries whose text begins with pStart are kept, with pStart cut off. Callers pass
        // "kvPrinterFile::method: " to pick out one method's messages.
        if (tText.startsWith(pStart))
            tEntries << tText.mid(pStart.size());
        tEntry = tNext;
    }
    return tEntries;
}

// pCount lines of pWidth bytes with their line ends, each numbered from pFirst and led by
// pWords.
QByteArray numberedLines(const QByteArray &pWords, int pFirst, int pCount, int pWidth)
{
    // Every line is exactly pWidth bytes. For "=> Processing triangulated mesh" (31 bytes) at
    // width 50, the words, a space, six digits and a space make 39 bytes. Ten dots pad that to 49,
    // and '\n' makes 50.
    QByteArray tLines;
    for (int i = pFirst; i < pFirst + pCount; ++i) {
        // rightJustified without truncation zero-pads the number to six digits, so 7 becomes
        // 000007; a number with more digits is kept whole.
        QByteArray tLine = pWords + ' ' + QByteArray::number(i).rightJustified(6, '0') + ' ';
        // Passing true to leftJustified cuts a line that would run past pWidth - 1 bytes, so even
        // long words give lines of the set width and the byte sums in the log data hold.
        tLines += tLine.leftJustified(pWidth - 1, '.', true) + '\n';
    }
    return tLines;
}

} // namespace

// Each test function runs between init and cleanup, which make and delete m_dir. Nothing written
// by one test, such as a lock, STL or G-code file, is seen by the next.
class tst_Slice : public QObject
{
    Q_OBJECT

private:
    // Owned here: made in init, deleted in cleanup. Deleting it removes the data folder with every
    // lock, STL and G-code file a test left behind, even after a failed check.
    QTemporaryDir *m_dir = nullptr;
    // PATH as it was before the test. slicerNotFound and slicerLocator point PATH at a temporary
    // folder, and cleanup puts it back so the next scripts find cat, head, sleep and the other
    // tools they call.
    QByteArray m_path;

    // A data folder whose name needs quoting on a command line.
    QString dataHome() const { return m_dir->filePath(QStringLiteral("data dir \"q\"")); }
    // The temporary STL, G-code and lock files are expected in the program's folder under
    // dataHome(). The tests check their presence and content by these paths, so they must match
    // where kvPrinterFile writes.
    QString tempStl() const { return dataHome() + QStringLiteral("/Kestrova/Kestrova.stl"); }
    QString tempGCode() const { return dataHome() + QStringLiteral("/Kestrova/Kestrova.gcode"); }
    QString lockFile() const { return dataHome() + QStringLiteral("/Kestrova/Kestrova.lock"); }
    // The slicer that succeeds: it writes the G-code and prints the "Done." line. Tests use it
    // after a failed or refused run to show the next slice still works.
    QString okSlicer()
    {
        return slicerScript(
            QStringLiteral("ok.sh"), "gcode\necho 'Done. Process took 0.1 seconds'\n");
    }

    // A stand-in slicer: the shared start, then pBody.
    QString slicerScript(const QString &pName, const QByteArray &pBody)
    {
        // Every script gets kPrelude first, so $out holds the path after "-o" and the gcode
        // function is defined; $prev is left holding the last argument.
        return KvTest::writeProgram(*m_dir, pName, kPrelude + pBody);
    }

    // Waits until the run has ended one way or the other.
    static bool waitForEnd(kvPrinterFile &pFile, QSignalSpy &pParsed, QSignalSpy &pError)
    {
        // Polls every 10 ms until the run is over, and returns false after kWaitMs so callers can
        // fail it with QVERIFY.
        QElapsedTimer tTimer;
        tTimer.start();
        while (tTimer.elapsed() < kWaitMs) {
            // Both conditions are needed: a signal alone could come while the file still counts as
            // slicing. The spies only count, so a spy that caught an earlier run lets this return
            // as soon as slicing stops; tests that slice twice therefore also wait on the count
            // itself.
            if (!pFile.isSlicing() && (pParsed.count() > 0 || pError.count() > 0))
                return true;
            QTest::qWait(10);
        }
        return false;
    }

    // Slices a 10 mm cube at scale 1, moved by pOffset. slicedFileIsNotSlicedAgain relies on an
    // equal offset meaning the same part.
    static void slice(kvPrinterFile &pFile, kvVector3D pOffset = kvVector3D())
    {
        pFile.sliceFile(kvVector3D(), cubeModel(10.0f), pOffset, 1.0f);
    }

private slots:
    // Runs before each test row with a fresh temporary folder.
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_path = qgetenv("PATH");
        // The program's data paths come from XDG_DATA_HOME, read again by Initalize. The QCOMPARE
        // confirms the program folder now lies inside the temporary one, so no test touches the
        // user's real data.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        Kv::Paths::Initalize();
        QCOMPARE(Kv::Paths::KestrovaAppData, dataHome() + QStringLiteral("/Kestrova/"));
        // Three profiles, each holding only a print_center line. slicerGetsSafeArguments expects
        // one line per profile in the merged file, and missingProfileIsNamed deletes them one at a
        // time.
        for (const char *tProfile :
            {"print/Halvarn Low.ini", "filament/Halvarn 1.75mm.ini", "printer/Halvarn 6x6.ini"})
            writeFile(Kv::Paths::Slic3rAppData + tProfile, "print_center = 75,75\n");
    }

    // Runs after each row, even one that failed.
    void cleanup()
    {
        qputenv("PATH", m_path);
        delete m_dir;
        m_dir = nullptr;
    }

    // On Print, the slice that cannot have its STL file says why and starts no slicer.
    void partTooLargeIsNotSliced()
    {
        // Scaling x = 3.5e36 by 100 gives 3.5e38, above the largest finite float (about 3.4e38).
        // The part therefore cannot be saved, and the status says so with the scale.
        kvPrinterFile tFile;
        tFile.setSlic3rPath(slicerScript(
            QStringLiteral("ok.sh"), "gcode\necho 'Done. Process took 0.1 seconds'\n"));
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        tFile.sliceFile(kvVector3D(),
            oneTriangle(
                kvVector3D(3.5e36f, 0, 0), kvVector3D(3.5e36f, 1, 0), kvVector3D(3.5e36f, 0, 1)),
            kvVector3D(), 100.0f);
        // The wait gives queued signals time to arrive; Slic3rError must be the only error, and no
        // process start may be reported.
        QTest::qWait(50);
        QCOMPARE(tError.count(), 1);
        QVERIFY(!tFile.isSlicing());
        QVERIFY(!QFile::exists(tempStl()));
        QCOMPARE(textValues(tStatus).filter(QStringLiteral("onSlic3rProcessStarted")).size(), 0);
        QVERIFY2(textValues(tStatus).last().startsWith(
                     QStringLiteral("kvPrinterFile::sliceFile: No STL file to slice. The part is "
                                    "too large to save at scale 100")),
            qPrintable(textValues(tStatus).last()));
    }

    void saveSTLWritesTheTemporaryFile()
    {
        // saveSTL must write the file even with no slicer set.
        kvPrinterFile tFile;
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        QVERIFY(tFile.saveSTL(kvVector3D(), cubeModel(10.0f)));
        QCOMPARE(tFile.tempSTLFileName(), tempStl());
        QCOMPARE(textValues(tStatus).last(),
            QStringLiteral("kvPrinterFile::saveFile: Saved the temporary STL file ")
                + QDir::toNativeSeparators(tempStl()) + QStringLiteral("."));
        // The temporary STL file is text with one "endfacet" line per facet; reading it back must
        // give the same 12 triangles.
        QCOMPARE(fileBytes(tempStl()).count("endfacet\n"), 12);
        // The written file reads back as the same mesh.
        kvPrinterFile tReader(tempStl());
        QCOMPARE(tReader.loadFile().triangles().size(), 12);
    }

    // Columns: the script body, whether G-code is parsed, a status fragment that must appear
    // exactly once, and whether the error dialog is requested.
    void slicerRunEnds_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("dialog");

        QTest::newRow("success") << QByteArray("echo '=> Processing triangulated mesh'\n"
                                               "gcode\n"
                                               "echo 'Done. Process took 0.1 seconds'\n")
                                 << true << "onSlicerProcessFinished" << false;
        // Output holding none of the progress words counts as unexpected even though G-code was
        // written; this is the only row that asks for a dialog.
        QTest::newRow("no progress word")
            << QByteArray("gcode\necho 'Warning: odd mesh'\n") << false
            << "onSlic3rProcessRead: Slic3r failed with unexpected output: Warning: odd mesh"
            << true;
        // A non-zero exit is reported with its code and the error output, without a dialog.
        QTest::newRow("exit code with error output")
            << QByteArray("echo 'Cannot read the STL file' >&2\nexit 22\n") << false
            << "exit code 22: Cannot read the STL file" << false;
        // The script writes G-code and then sends itself SIGSEGV after a progress word, so G-code
        // on disk does not make a crashed run a success.
        QTest::newRow("crash") << QByteArray("echo '=> Processing triangulated mesh'\n"
                                             "gcode\nkill -SEGV $$\n")
                               << false << "onSlicerProcessError: Crashed" << false;
        // "Done." on standard output without a G-code file is still a failure, named as such.
        QTest::newRow("no G-code written") << QByteArray("echo 'Done. Process took 0.1 seconds'\n")
                                           << false << "wrote no G-code file" << false;
    }

    // Every run ends in GCodeParseComplete or in one Slic3rError, and never prints the
    // G-code of the part sliced before.
    void slicerRunEnds()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, parsed);
        QFETCH(QString, status);
        QFETCH(bool, dialog);

        DialogRecorder tDialogs;
        // Leaves the G-code of a "previous part", marked by X99, where the slicer writes. The loop
        // below fails if any run queues a line of it.
        writeFile(tempGCode(), "G1 X99 Y99 E9 ; previous part\n");
        kvPrinterFile tFile;
        tFile.setBedCenter(QVector2D(75, 75));
        tFile.setSlic3rPath(slicerScript(QStringLiteral("slicer.sh"), script));
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        // The main window stops the print on an error, which kills a running slice.
        connect(&tFile, &kvPrinterFile::Slic3rError, &tFile, &kvPrinterFile::killSlice);

        // The qWait after the end lets a second, late signal show, so the counts of exactly one
        // also rule out duplicates.
        slice(tFile);
        QVERIFY(waitForEnd(tFile, tParsed, tError));
        QTest::qWait(50);

        QCOMPARE(tParsed.count(), parsed ? 1 : 0);
        QCOMPARE(tError.count(), parsed ? 0 : 1);
        QCOMPARE(tFile.isSliced(), parsed);
        QVERIFY(!tFile.isSlicing());
        if (!status.isEmpty())
            QVERIFY2(textValues(tStatus).filter(status).size() == 1,
                qPrintable(textValues(tStatus).join('\n')));
        for (const kvGCode &tLine : tFile.gcodeQueue())
            QVERIFY(!tLine.Raw().contains(QLatin1String("X99")));
        // The print queue fills only when the G-code was parsed; a failed run leaves it empty.
        QCOMPARE(tFile.PrintQueueCount() > 0, parsed);
        // The next copy may slice.
        QVERIFY(!QFile::exists(lockFile()));

        // DialogRecorder keeps each dialog request's title and text, so the test can check the box
        // without a user.
        QCOMPARE(tDialogs.requests.size(), dialog ? 1 : 0);
        if (dialog) {
            QCOMPARE(tDialogs.requests.first().title, QStringLiteral("Slic3r Error"));
            QCOMPARE(tDialogs.requests.first().text,
                QStringLiteral("Unknown Slic3r error has occurred:\nWarning: odd mesh\n"));
        }
    }

    // Columns: script run before the flood; stream 1 (standard output) or 2 (error output) for the
    // flood; the line repeated; the script after the gate; the words expected in the last status.
    void floodingSlicerKeepsLittle_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("stream");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<QString>("words"); // in the last status; empty: the slice succeeds

        const QByteArray tInvalid = "echo 'Invalid value for --layer-height' >&2\nexit 2\n";
        const QByteArray tNoLayers = "No layers were detected. You might want to repair your STL "
                                     "file(s) or check their size or thickness and retry.";
        const QByteArray tWarning = "Warning: the part has a hole";
        const QByteArray tProgress = "=> Generating perimeters";
        // The flood is warnings on error output; the slicer's own error still ends the status.
        QTest::newRow("error output, then Slic3r's words")
            << QByteArray() << 2 << tWarning << tInvalid << "Invalid value for --layer-height";
        // The slicer's message comes first, then megabytes of warnings. The last status must still
        // name the first message, not the flood.
        QTest::newRow("Slic3r's words, then error output")
            << "echo '" + tNoLayers + "' >&2\n"
            << 2 << tWarning << QByteArray("exit 2\n") << QString::fromLatin1(tNoLayers);
        // The flood is a progress line on standard output, followed by a failing exit.
        QTest::newRow("progress, then Slic3r's words")
            << QByteArray() << 1 << tProgress << tInvalid << "Invalid value for --layer-height";
        // A progress flood followed by success: no error, and the "Done." line is shown.
        QTest::newRow("progress, then G-code")
            << QByteArray() << 1 << tProgress
            << QByteArray("gcode\necho 'Done. Process took 0.1 seconds'\n") << QString();
        // Its last line comes in one write with a line of an earlier step, right after the
        // flood: the status line still ends with it.
        QTest::newRow("progress, then G-code, the last line beside another")
            << QByteArray() << 1 << tProgress
            << QByteArray("gcode\nprintf '%s\\n%s\\n' '" + tProgress
                   + "' 'Done. Process took 0.1 seconds'\n")
            << QString();
    }

    // However much a slicer prints on either stream, what is kept of it stays small: what
    // waits to be read, the status texts and the log; Slic3r's own words still end the slice
    // and the next slice runs as ever.
    void floodingSlicerKeepsLittle()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, stream);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, end);
        QFETCH(QString, words);

        // The logger writes under appDataLocation, which must exist before create().
        QVERIFY(QDir().mkpath(Kv::Platform::appDataLocation()));
        kvLogger tLogger;
        tLogger.setLogLevel(Kv::Defines::LoggerLevelAll);
        tLogger.create();
        QVERIFY(tLogger.isCreated());
        const QString tLog = Kv::Platform::appDataLocation() + '/' + tLogger.fileName();

        // An 8 MiB flood, 32 times kHeldBytes, so keeping any sizeable share of it would fail the
        // checks below.
        const qint64 tFlood = 8 * 1024 * 1024;
        // The test waits until tFlooded exists, checks what is held while the slicer is still
        // alive, then makes tGate to let it go on to `end`.
        const QString tFlooded = m_dir->filePath(QStringLiteral("flooded"));
        const QString tGate = m_dir->filePath(QStringLiteral("gate"));
        kvPrinterFile tFile;
        tFile.setLogger(&tLogger);
        tFile.setSlic3rPath(slicerScript(QStringLiteral("flood.sh"),
            floodingSlicer(before, stream, line, tFlood, tFlooded, tGate, end)));
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        connect(&tFile, &kvPrinterFile::Slic3rError, &tFile, &kvPrinterFile::killSlice);
        slice(tFile);

        // The slicer gets past its flood only once nearly all of it has been read.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tFlooded), kWaitMs);
        // Measured mid-run: heldSlicerOutput counts what the reader still holds, which must stay
        // under 256 KiB however much was written.
        QVERIFY(tFile.isSlicing());
        QVERIFY2(tFile.heldSlicerOutput() < kHeldBytes,
            qPrintable(QString::number(tFile.heldSlicerOutput())));
        writeFile(tGate, QByteArray());
        QVERIFY(waitForEnd(tFile, tParsed, tError));

        // An empty `words` means the row expects success.
        QCOMPARE(tParsed.count(), words.isEmpty() ? 1 : 0);
        QCOMPARE(tError.count(), words.isEmpty() ? 0 : 1);
        const QStringList tTexts = textValues(tStatus);
        for (const QString &tText : tTexts)
            QVERIFY2(tText.size() <= kStatusChars, qPrintable(tText.left(200)));
        if (words.isEmpty()) {
            QVERIFY(tTexts.contains(QStringLiteral(
                "kvPrinterFile::onSlic3rProcessRead: Done. Process took 0.1 seconds")));
        } else {
            QVERIFY2(tTexts.last().contains(words), qPrintable(tTexts.last()));
        }
        // The whole log stays under 256 KiB though 8 MiB passed through.
        const QByteArray tLogged = fileBytes(tLog);
        QVERIFY2(tLogged.size() < kHeldBytes, qPrintable(QString::number(tLogged.size())));
        // The log says how much of the output it left out.
        QVERIFY(tLogged.contains(stream == 1 ? "bytes of Slic3r's output are left out of the log"
                                             : "bytes left out ...]"));
        // For the success rows `words` is empty, so only the error rows look for real text here.
        QVERIFY(tLogged.contains(words.toUtf8()));

        // A slice after the flood must run normally. Parsed counts go up by one, and the error
        // count from the first run stays as it was.
        tFile.setSlic3rPath(okSlicer());
        tStatus.clear();
        slice(tFile);
        QTRY_COMPARE_WITH_TIMEOUT(tParsed.count(), words.isEmpty() ? 2 : 1, kWaitMs);
        QVERIFY(tFile.isSliced());
        QCOMPARE(tError.count(), words.isEmpty() ? 0 : 1);
    }

    // Output without a progress word ends the slice; its box shows the start and the end of
    // what came, however much that was.
    void unexpectedOutputIsShownInPart()
    {
        // Writes 1 MiB (1048576 bytes) of the same warning, then `exec sleep 30` keeps the same
        // process alive. waitForEnd can pass only if the output is judged unexpected and killSlice
        // ends the process.
        DialogRecorder tDialogs;
        kvPrinterFile tFile;
        tFile.setSlic3rPath(slicerScript(QStringLiteral("odd.sh"),
            "yes 'Warning: odd mesh' | head -c 1048576\nexec sleep 30\n"));
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        connect(&tFile, &kvPrinterFile::Slic3rError, &tFile, &kvPrinterFile::killSlice);
        slice(tFile);
        QVERIFY(waitForEnd(tFile, tParsed, tError));

        QCOMPARE(tError.count(), 1);
        QCOMPARE(tDialogs.requests.size(), 1);
        const QString tText = tDialogs.requests.first().text;
        // The box starts with the first lines of output, whole.
        QVERIFY2(tText.startsWith(QStringLiteral("Unknown Slic3r error has occurred:\nWarning: "
                                                 "odd mesh\nWarning: odd mesh\n")),
            qPrintable(tText.left(200)));
        // The first chunk read is a pipe's worth, far more than the box shows.
        QVERIFY2(tText.size() <= 2048, qPrintable(QString::number(tText.size())));
        // The marker tells how many bytes the box leaves out between start and end.
        QVERIFY2(tText.contains(QStringLiteral(" bytes left out ...]\n")), qPrintable(tText));
    }

    // The script writes each argument on its own line. A path split at its space or broken by the
    // quotes in the data folder's name would change the list compared below.
    void slicerGetsSafeArguments()
    {
        const QString tArgsFile = m_dir->filePath(QStringLiteral("args.txt"));
        const QString tScript = slicerScript(QStringLiteral("record.sh"),
            "printf '%s\\n' \"$@\" > '" + tArgsFile.toUtf8()
                + "'\ngcode\necho 'Done. Process took 0.1 seconds'\n");
        kvPrinterFile tFile;
        tFile.setBedCenter(QVector2D(100, 80));
        tFile.setSlic3rPath(tScript);
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        slice(tFile, kvVector3D(12.5f, 3.0f, 5.0f));
        QVERIFY(waitForEnd(tFile, tParsed, tError));
        QCOMPARE(tParsed.count(), 1);

        // The merged profiles file sits in the program's data folder; the argument list, its
        // content and the status text all name it.
        const QString tMerged = Kv::Paths::KestrovaAppData + QStringLiteral("Kestrova.ini");
        // Exact order: --load with the merged file, -o with the G-code path, --print-center and
        // its value, then the STL path last. That is also why $prev in kPrelude ends as the STL
        // path.
        QCOMPARE(QString::fromUtf8(fileBytes(tArgsFile)).split('\n', Qt::SkipEmptyParts),
            QStringList(
                {"--load", tMerged, "-o", tempGCode(), "--print-center", "112.5,75", tempStl()}));
        // Each of the three profiles' print_center lines is rewritten to the centre passed on the
        // command line.
        QCOMPARE(fileBytes(tMerged), QByteArray("print_center = 112.5,75\n").repeated(3));
        // The status line shows the command line text.
        QVERIFY(textValues(tStatus).contains(QStringLiteral("kvPrinterFile::sliceSTL: \"") + tScript
            + "\" --load \"" + tMerged + "\" -o \"" + tempGCode() + "\" \"" + tempStl() + "\""));
    }

    // A second slice of the same part at the same offset reuses the kept G-code instead of running
    // the slicer.
    void slicedFileIsNotSlicedAgain()
    {
        kvPrinterFile tFile;
        tFile.setSlic3rPath(slicerScript(
            QStringLiteral("ok.sh"), "gcode\necho 'Done. Process took 0.1 seconds'\n"));
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        slice(tFile);
        QVERIFY(waitForEnd(tFile, tParsed, tError));
        QVERIFY(tFile.isSliced());
        const int tLines = tFile.GCodeQueueCount();
        // Two lines are taken off the G-code queue. Below, the print queue of the repeated slice
        // still holds all tLines, so the kept G-code is used whole.
        tFile.dequeueGCode();
        tFile.dequeueGCode();

        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        QSignalSpy tSaved(&tFile, &kvPrinterFile::SaveFileProgress);
        // No "sliceSTL" status and no new GCodeParseComplete show that no slicer ran, while
        // SaveFileProgress shows the STL was still saved.
        slice(tFile);
        QVERIFY(!tFile.isSlicing());
        QVERIFY(tFile.isSliced());
        QCOMPARE(tFile.PrintQueueCount(), tLines);
        QCOMPARE(tParsed.count(), 1);
        QCOMPARE(textValues(tStatus).filter(QStringLiteral("sliceSTL")).size(), 0);
        QVERIFY(!tSaved.isEmpty()); // the STL file is written all the same

        // A moved part is sliced again.
        tFile.resetSliced();
        // resetSliced and a moved part force a real slice. tParsed already holds one signal, so
        // waitForEnd may return at once and the count is awaited as well.
        slice(tFile, kvVector3D(1.0f, 0.0f, 0.0f));
        QVERIFY(waitForEnd(tFile, tParsed, tError));
        QTRY_COMPARE_WITH_TIMEOUT(tParsed.count(), 2, kWaitMs);
        // The script's G-code does not depend on the part, so the count matches the first run.
        QCOMPARE(tFile.GCodeQueueCount(), tLines);
    }

    void killSliceEndsTheSlicer()
    {
        kvPrinterFile tFile;
        // exec keeps the sleeping process under the same PID after printing the progress word, so
        // the slice is still running when killSlice is called.
        tFile.setSlic3rPath(slicerScript(QStringLiteral("sleep.sh"),
            "gcode\necho '=> Processing triangulated mesh'\nexec sleep 30\n"));
        QSignalSpy tProgress(&tFile, &kvPrinterFile::Slic3rProcessingProgress);
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        slice(tFile);
        QVERIFY(tFile.isSlicing());
        // 14 is the progress for "Processing triangulated mesh", as in progressWords; seeing it
        // shows the output was read.
        QTRY_COMPARE_WITH_TIMEOUT(intValues(tProgress), QList<int> {14}, kWaitMs);
        // The lock file exists for as long as a slice runs.
        QVERIFY(QFile::exists(lockFile()));

        // Both checks right after the call run before any event loop turns, so killSlice ends the
        // slice and removes the lock at once.
        tFile.killSlice();
        QVERIFY(!tFile.isSlicing());
        QVERIFY(!tFile.isSliced());
        QVERIFY(!QFile::exists(lockFile()));
        // A killed slice is silent afterwards: no error, no parse, no queue, though the script had
        // already written G-code.
        QTest::qWait(50);
        QCOMPARE(tError.count(), 0);
        QCOMPARE(tParsed.count(), 0);
        QCOMPARE(tFile.PrintQueueCount(), 0);

        // Print right after Stop starts a new slicer.
        tFile.setSlic3rPath(slicerScript(
            QStringLiteral("ok.sh"), "gcode\necho 'Done. Process took 0.1 seconds'\n"));
        slice(tFile);
        QVERIFY(waitForEnd(tFile, tParsed, tError));
        QCOMPARE(tParsed.count(), 1);
        QCOMPARE(tError.count(), 0);
        QVERIFY(tFile.isSliced());
    }

    // A slicer that ends on a signal (the out-of-memory killer's SIGKILL, a crash) is said to
    // have sliced nothing, as the last status, and leaves no part of its G-code behind.
    void slicerEndedBySignal_data()
    {
        // For the empty row the test sends SIGKILL itself, by the PID taken from the status.
        QTest::addColumn<QByteArray>("end"); // how the stand-in ends; empty: the test kills it
        QTest::newRow("killed from outside") << QByteArray();
        QTest::newRow("killed") << QByteArray("kill -KILL $$\n");
        QTest::newRow("crashed") << QByteArray("kill -SEGV $$\n");
    }
    // In every row the script leaves partial G-code in "$out.tmp". After a run ended by a signal,
    // neither that file nor a G-code file may remain.
    void slicerEndedBySignal()
    {
        QFETCH(QByteArray, end);
        // As Slic3r does: the G-code goes to a part file first, renamed when it is whole.
        kvPrinterFile tFile;
        tFile.setSlic3rPath(slicerScript(QStringLiteral("dies.sh"),
            "printf 'G28\\nG1 X10 Y10 E1\\n' > \"$out.tmp\"\n"
            "echo '=> Processing triangulated mesh'\n"
                + (end.isEmpty() ? QByteArray("exec sleep 30\n") : end)));
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        connect(&tFile, &kvPrinterFile::Slic3rError, &tFile, &kvPrinterFile::killSlice);
        slice(tFile);
        if (end.isEmpty()) {
            // Waiting for the progress status makes sure the script has written the .tmp file and
            // printed its PID status before it is killed.
            QTRY_VERIFY_WITH_TIMEOUT(
                !textValues(tStatus).filter(QStringLiteral("triangulated")).isEmpty(), kWaitMs);
            QVERIFY(QFile::exists(tempGCode() + QStringLiteral(".tmp")));
            const QString tStarted
                = textValues(tStatus).filter(QStringLiteral("process start with PID: ")).value(0);
            // The PID is the last space-separated word of the "process start with PID: " status.
            const qint64 tPid = tStarted.section(QLatin1Char(' '), -1).toLongLong();
            QVERIFY2(tPid > 0, qPrintable(tStarted));
            QCOMPARE(::kill(pid_t(tPid), SIGKILL), 0);
        }
        QVERIFY(waitForEnd(tFile, tParsed, tError));
        QTest::qWait(50);

        QCOMPARE(tError.count(), 1);
        QCOMPARE(tParsed.count(), 0);
        QVERIFY(!tFile.isSliced());
        // The last status is the fixed crash text, whichever signal ended the process.
        QCOMPARE(textValues(tStatus).last(),
            QStringLiteral("kvPrinterFile::onSlicerProcessFinished: Slic3r crashed or was "
                           "killed; nothing was sliced."));
        QVERIFY(!QFile::exists(tempGCode() + QStringLiteral(".tmp")));
        QVERIFY(!QFile::exists(tempGCode()));
        QVERIFY(!QFile::exists(lockFile()));
    }

    // A second copy that prints while the first one's slicer has not read its STL file yet
    // neither writes the slicing files nor slices, and the first slicer gets its own part.
    void secondCopyLeavesTheSliceFilesAlone()
    {
        const QByteArray tGo = QFile::encodeName(m_dir->filePath(QStringLiteral("go")));
        const QByteArray tRecord = QFile::encodeName(m_dir->filePath(QStringLiteral("read.stl")));
        // The first copy's slicer reads its part only when told to.
        const QByteArray tSlow = "i=0; while [ ! -e '" + tGo
            + "' ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done\n"
              "cp \"$prev\" '"
            + tRecord + "'\ngcode\necho 'Done. Process took 0.1 seconds'\n";
        kvPrinterFile tFirst;
        tFirst.setSlic3rPath(slicerScript(QStringLiteral("slow.sh"), tSlow));
        QSignalSpy tParsed(&tFirst, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFirst, &kvPrinterFile::Slic3rError);
        // A 20 mm cube, unlike the helper's 40 mm one, so the file the first slicer reads shows
        // whose part it is.
        tFirst.sliceFile(kvVector3D(), cubeModel(20.0f), kvVector3D(), 1.0f);
        QVERIFY(tFirst.isSlicing());

        QProcess tSecond;
        // The helper slices a 40 mm cube with okSlicer while this process holds the lock; exit
        // code 0 means it ended in Slic3rError.
        QVERIFY(startHelper(tSecond, QStringLiteral("slice"), {okSlicer()}));
        QVERIFY(tSecond.waitForFinished(kWaitMs));
        const QStringList tStatus
            = QString::fromUtf8(tSecond.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(tSecond.exitCode(), 0);
        QCOMPARE(tStatus.filter(QStringLiteral("onSlic3rProcessStarted")).size(), 0);
        // The refusal names this test process as the lock holder, by PID and name, and gives the
        // lock file's path.
        QCOMPARE(tStatus.value(tStatus.size() - 1),
            QStringLiteral("kvPrinterFile::sliceFile: Another Kestrova is slicing; try again when "
                           "it has finished. Process %1 (tst_slice) holds %2.")
                .arg(QCoreApplication::applicationPid())
                .arg(QDir::toNativeSeparators(lockFile())));

        writeFile(QString::fromUtf8(tGo), QByteArray());
        QVERIFY(waitForEnd(tFirst, tParsed, tError));
        QCOMPARE(tParsed.count(), 1);
        // The STL the first slicer read equals a fresh save of the same 20 mm cube, so the refused
        // helper never wrote over it.
        kvPrinterFile tReference;
        const QString tShown = m_dir->filePath(QStringLiteral("shown.stl"));
        QVERIFY(tReference.saveFile(tShown, kvVector3D(), cubeModel(20.0f)));
        QCOMPARE(fileBytes(QString::fromUtf8(tRecord)), fileBytes(tShown));
    }

    void lockOfAnotherCopy_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("print");
        QTest::addColumn<bool>("refused");
        // The lock file's modification time is set this many seconds in the past; -3600 puts it an
        // hour in the future.
        QTest::addColumn<int>("age"); // of the lock file, in seconds

        // "alive": a helper process holds the lock. "died": the helper is killed after taking it,
        // leaving the file. "empty": an empty lock file with no holder. Only a live holder
        // refuses.
        QTest::newRow("Print while it slices") << "alive" << true << true << 60;
        QTest::newRow("Save STL while it slices") << "alive" << false << true << 60;
        QTest::newRow("Print after it died") << "died" << true << false << 60;
        QTest::newRow("Save STL after it died") << "died" << false << false << 60;
        QTest::newRow("Print after it died taking the lock") << "empty" << true << false << 60;
        // The computer's clock was set back an hour since the lock file was written.
        QTest::newRow("Print while it slices, clock set back") << "alive" << true << true << -3600;
        QTest::newRow("Print after it died, clock set back") << "died" << true << false << -3600;
        QTest::newRow("Print after it died taking the lock, clock set back")
            << "empty" << true << false << -3600;
    }

    // Files in use by another copy are never written; a lock its dead holder left does not
    // block.
    void lockOfAnotherCopy()
    {
        QFETCH(QString, holder);
        QFETCH(bool, print);
        QFETCH(bool, refused);
        QFETCH(int, age);

        // Marks the temporary STL as another copy's, so a refused attempt can be shown to have
        // left it untouched.
        writeFile(tempStl(), "another copy's part\n");
        QProcess tHolder;
        if (holder == QLatin1String("empty")) {
            writeFile(lockFile(), QByteArray());
        } else {
            QVERIFY(startHelper(tHolder, QStringLiteral("hold-lock"), {lockFile()}));
            // Reading "locked\n" ensures the helper holds the lock before the test goes on.
            QVERIFY(tHolder.waitForReadyRead(kWaitMs));
            QCOMPARE(tHolder.readAll(), QByteArray("locked\n"));
        }
        // Taken before any kill so the refusal text can be checked against it. For "empty" no
        // helper was started, and the value is never used, since those rows are not refused.
        const qint64 tHolderPid = tHolder.processId();
        if (holder == QLatin1String("died")) {
            tHolder.kill();
            QVERIFY(tHolder.waitForFinished(kWaitMs));
        }
        QVERIFY(QFile::exists(lockFile()));
        // Old enough that the holder has long finished taking it.
        QFile tLock(lockFile());
        // The file is opened for writing because setFileTime needs an open file; this only changes
        // the time, not the content.
        QVERIFY(tLock.open(QIODevice::ReadWrite));
        QVERIFY(tLock.setFileTime(
            QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
        tLock.close();

        kvPrinterFile tFile;
        tFile.setSlic3rPath(okSlicer());
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        if (print) {
            slice(tFile);
            if (!refused)
                QVERIFY(waitForEnd(tFile, tParsed, tError));
        } else {
            // Save STL returns false when refused and emits no Slic3rError; Print emits one.
            QCOMPARE(tFile.saveSTL(kvVector3D(), cubeModel(10.0f)), !refused);
        }
        QTest::qWait(50);

        // Refused: the status names the method and the holder's PID, the STL keeps the other
        // copy's text, and the lock stays with its holder.
        if (refused) {
            QCOMPARE(textValues(tStatus).last(),
                QStringLiteral("kvPrinterFile::%1: Another Kestrova is slicing; try again when it "
                               "has finished. Process %2 (tst_slice) holds %3.")
                    .arg(print ? "sliceFile" : "saveFile")
                    .arg(tHolderPid)
                    .arg(QDir::toNativeSeparators(lockFile())));
            QCOMPARE(tError.count(), print ? 1 : 0);
            QCOMPARE(fileBytes(tempStl()), QByteArray("another copy's part\n"));
            QVERIFY(QFile::exists(lockFile()));
        } else {
            // Not refused: the stale lock is taken over, a fresh 12-facet STL is written, and the
            // lock is gone once done.
            QCOMPARE(tError.count(), 0);
            QCOMPARE(tParsed.count(), print ? 1 : 0);
            QCOMPARE(fileBytes(tempStl()).count("endfacet\n"), 12);
            QVERIFY(!QFile::exists(lockFile()));
        }
        QVERIFY(!tFile.isSlicing());
        QCOMPARE(textValues(tStatus).filter(QStringLiteral("onSlic3rProcessStarted")).size(),
            print && !refused ? 1 : 0);
        // Closing the helper's write channel comes before the wait; a helper that is no longer
        // running is not waited for.
        tHolder.closeWriteChannel();
        if (tHolder.state() != QProcess::NotRunning)
            QVERIFY(tHolder.waitForFinished(kWaitMs));
    }

    // A print file closed while it slices lets the next one slice.
    void destroyedWhileSlicing()
    {
        // Deleting the file while its slicer sleeps must remove the lock in the destructor, so the
        // next slice is not refused.
        auto *tFile = new kvPrinterFile;
        tFile->setSlic3rPath(slicerScript(
            QStringLiteral("sleep.sh"), "echo '=> Processing triangulated mesh'\nexec sleep 30\n"));
        slice(*tFile);
        QVERIFY(tFile->isSlicing());
        delete tFile;
        QVERIFY(!QFile::exists(lockFile()));

        kvPrinterFile tNext;
        tNext.setSlic3rPath(okSlicer());
        QSignalSpy tParsed(&tNext, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tNext, &kvPrinterFile::Slic3rError);
        slice(tNext);
        QVERIFY(waitForEnd(tNext, tParsed, tError));
        QCOMPARE(tParsed.count(), 1);
    }

    void progressWords_data()
    {
        // Columns: chunks, each printed in one write; the progress values expected, one per chunk;
        // and the final slic3rProgress as a float.
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<int>>("progress");
        QTest::addColumn<float>("stage");

        QTest::newRow("stages") << QList<QByteArray> {"Processing triangulated mesh",
            "Generating perimeters", "Done. Process took 12 seconds"}
                                << QList<int> {14, 28, 100} << 100.0f;
        // One chunk holding two words gives one value. Perimeters' 28 (200/7 ≈ 28.57, cut to an
        // integer) is reported, though "Infilling" comes first in the text.
        QTest::newRow("first word of the table wins")
            << QList<QByteArray> {"Infilling layers; perimeters"} << QList<int> {28}
            << 200.0f / 7.0f;
        // A "Filament required" line gives the last value again: 85 twice, from 600/7 ≈ 85.71.
        QTest::newRow("filament repeats the previous value")
            << QList<QByteArray> {"=> Exporting G-code to x.gcode",
                   "Filament required: 512.3mm (3.7cm3)"}
            << QList<int> {85, 85} << 600.0f / 7.0f;
        // Multi-line chunks give one value each, by the same rule: the first chunk gives 14 though
        // "Infilling" comes first, and skirt and brim both give 71.
        QTest::newRow("Debian 1.3.0")
            << QList<QByteArray> {"=> Infilling layers\n=> Processing triangulated mesh\n",
                   "=> Preparing infill\n", "=> Generating skirt\n", "=> Generating brim\n",
                   "=> Exporting G-code to /tmp/Kestrova.gcode\n",
                   "Done. Process took 0 minutes and 0.063 seconds\n"
                   "Filament required: 987.3mm (2.4cm3)\n"}
            << QList<int> {14, 42, 71, 71, 85, 100} << 100.0f;
        // The chunk is 21 bytes: "Preparing infill" (16), the NUL, then "Done" (4). Only the text
        // before the NUL is read, so the run ends at 42, not 100.
        QTest::newRow("text after a NUL is not read")
            << QList<QByteArray> {QByteArray("Preparing infill\0Done", 21)} << QList<int> {42}
            << 300.0f / 7.0f;
    }

    void progressWords()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<int>, progress);
        QFETCH(float, stage);

        // The stand-in prints one chunk, then waits for the test to have seen it.
        for (int i = 0; i < chunks.size(); ++i)
            writeFile(m_dir->filePath(QStringLiteral("chunk%1").arg(i + 1)), chunks.at(i));
        const QByteArray tDir = QFile::encodeName(m_dir->path());
        // The script prints chunk k and waits up to 10 s for go k. The test writes go k only after
        // k progress signals, so no two chunks reach the reader together.
        const QString tScript = slicerScript(QStringLiteral("chunks.sh"),
            "k=1\n"
            "while [ -e '"
                + tDir
                + "/chunk'$k ]; do\n"
                  "  cat '"
                + tDir
                + "/chunk'$k\n"
                  "  i=0; while [ ! -e '"
                + tDir
                + "/go'$k ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done\n"
                  "  k=$((k+1))\n"
                  "done\n"
                  "gcode\n");
        kvPrinterFile tFile;
        tFile.setSlic3rPath(tScript);
        QSignalSpy tProgress(&tFile, &kvPrinterFile::Slic3rProcessingProgress);
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        slice(tFile);
        for (int i = 0; i < chunks.size(); ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(tProgress.count(), i + 1, kWaitMs);
            writeFile(m_dir->filePath(QStringLiteral("go%1").arg(i + 1)), QByteArray());
        }
        QVERIFY(waitForEnd(tFile, tParsed, tError));
        QCOMPARE(intValues(tProgress), progress);
        QCOMPARE(tError.count(), 0);
        // The float stage is compared exactly, so the progress kept must be the very value the
        // table gives, not the rounded integer.
        QCOMPARE(tFile.slic3rProgress(), stage);
    }

    void slicerNotFound()
    {
        // With PATH holding only the empty temporary folder and no program at the configured path,
        // nothing can be found. The error comes at once, with no process started.
        qputenv("PATH", QFile::encodeName(m_dir->path()));
        kvPrinterFile tFile;
        tFile.setSlic3rPath(m_dir->filePath(QStringLiteral("Slic3r.app")));
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        slice(tFile);
        QCOMPARE(tError.count(), 1);
        QVERIFY(!tFile.isSlicing());
        QCOMPARE(textValues(tStatus).filter(QStringLiteral("Slic3r not found")).size(), 1);
        QCOMPARE(textValues(tStatus).filter(QStringLiteral("onSlic3rProcessStarted")).size(), 0);
    }

    void nothingToSlice_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<bool>("print");
        QTest::addColumn<QString>("status");
        // A folder below a plain file can never be made, so the data folder cannot be created; the
        // texts carry the path of the blocking file.
        const QString tFolder
            = QStringLiteral("{blocker}/data/Kestrova: {blocker} is a file, not a folder");
        const QString tStl = QStringLiteral("{stl}: Filename refers to a directory");
        QTest::newRow("Print, data folder below a file")
            << "data folder" << true
            << "kvPrinterFile::sliceFile: No STL file to slice. Failed to open file! " + tFolder;
        QTest::newRow("Save STL, data folder below a file")
            << "data folder" << false << "kvPrinterFile::saveFile: Failed to open file! " + tFolder;
        QTest::newRow("Print, a folder in the STL file's place")
            << "STL file" << true
            << "kvPrinterFile::sliceFile: No STL file to slice. Failed to open file! " + tStl;
        QTest::newRow("Save STL, a folder in the STL file's place")
            << "STL file" << false << "kvPrinterFile::saveFile: Failed to open file! " + tStl;
        // When the merged profiles cannot be written, the slice fails to start instead of lacking
        // its STL file.
        QTest::newRow("merged profiles cannot be written")
            << "merged profiles" << true << "onSlicerProcessError: Failed To Start";
        // A full disk, as the system tells it: the lock is no missing STL file.
        const QString tLock = QStringLiteral("{lock}: Cannot create the lock file: ")
            + QString::fromLocal8Bit(strerror(EFBIG));
        QTest::newRow("Print, no room for the lock file")
            << "lock file" << true << "kvPrinterFile::sliceFile: Failed to open file! " + tLock;
        QTest::newRow("Save STL, no room for the lock file")
            << "lock file" << false << "kvPrinterFile::saveFile: Failed to open file! " + tLock;
    }

    // Each attempt says what stands in the way, with its path, and starts no slicer.
    void nothingToSlice()
    {
        QFETCH(QString, blocked);
        QFETCH(bool, print);
        QFETCH(QString, status);

        kvPrinterFile tFile;
        tFile.setSlic3rPath(okSlicer());
        // A folder below a plain file can never be made.
        const QString tBlocker = m_dir->filePath(QStringLiteral("blocker"));
        writeFile(tBlocker, "x");
        // Three ways to block: the merged profiles' folder below a file; the data folder below a
        // file; or a folder made at the STL file's own path.
        if (blocked == QLatin1String("merged profiles"))
            Kv::Paths::KestrovaAppData = tBlocker + QStringLiteral("/Kestrova/");
        else if (blocked == QLatin1String("data folder"))
            qputenv("XDG_DATA_HOME", QFile::encodeName(tBlocker) + "/data");
        else
            QVERIFY(QDir().mkpath(tempStl()));
        // The placeholders become paths with native separators, as the status texts give them.
        status.replace(QStringLiteral("{blocker}"), QDir::toNativeSeparators(tBlocker));
        status.replace(QStringLiteral("{stl}"), QDir::toNativeSeparators(tempStl()));
        status.replace(QStringLiteral("{lock}"), QDir::toNativeSeparators(lockFile()));
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        {
            std::unique_ptr<FileSizeLimit> tFull;
            if (blocked == QLatin1String("lock file")) {
                // The lock's folder is made first, so only writing the lock file itself meets the
                // size limit.
                QVERIFY(QDir().mkpath(QFileInfo(lockFile()).path()));
                // While tFull lives, writing the lock file is expected to fail with EFBIG, the
                // error the rows quote. The block ends it before the checks run.
                tFull.reset(new FileSizeLimit(0));
                QVERIFY(tFull->isActive());
            }
            // Two tries: the first failure must leave nothing behind, such as a lock, that changes
            // the second. Hence counts of 2 below.
            for (int i = 0; i < 2; ++i) {
                if (print)
                    slice(tFile);
                else
                    QVERIFY(!tFile.saveSTL(kvVector3D(), cubeModel(10.0f)));
            }
        }
        QTest::qWait(50);
        QCOMPARE(tError.count(), print ? 2 : 0);
        QVERIFY(!tFile.isSlicing());
        QVERIFY(!tFile.isSliced());
        QVERIFY2(textValues(tStatus).filter(status).size() == 2,
            qPrintable(textValues(tStatus).join('\n')));
        QCOMPARE(textValues(tStatus).filter(QStringLiteral("onSlic3rProcessStarted")).size(), 0);
        QVERIFY(!QFile::exists(lockFile()));
        // A lock that cannot be written is reported as such, never as a missing STL file.
        if (blocked == QLatin1String("lock file"))
            QCOMPARE(textValues(tStatus).filter(QStringLiteral("No STL file")).size(), 0);
    }

    void sliceWithoutSTLFile()
    {
        // A file named "gcode" is put in the working folder and removed at the end; sliceFile
        // without a part must still fail before any process starts.
        writeFile(QDir::current().filePath(QStringLiteral("gcode")), "G28\n");
        kvPrinterFile tFile;
        tFile.setSlic3rPath(slicerScript(
            QStringLiteral("ok.sh"), "gcode\necho 'Done. Process took 0.1 seconds'\n"));
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        tFile.sliceFile();
        QCOMPARE(tError.count(), 1);
        QVERIFY(!tFile.isSlicing());
        QCOMPARE(textValues(tStatus).filter(QStringLiteral("onSlic3rProcessStarted")).size(), 0);
        QVERIFY(QFile::remove(QDir::current().filePath(QStringLiteral("gcode"))));
    }

    void slicerLocator_data()
    {
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("expected");

        // A path with '/' is made under m_dir, and a bare name in the folder "path" that PATH
        // points to. An empty expected value means no slicer is found.
        QTest::newRow("configured program")
            << QStringList {"bin/my-slicer", "slic3r"} << "bin/my-slicer"
            << "bin/my-slicer";
        // The rows show the search order: the configured program itself, then the program inside a
        // configured bundle, then "slic3r" beside the bundle, then "slic3r" on the PATH.
        QTest::newRow("bundle") << QStringList {"app/Slic3r.app/Contents/MacOS/Slic3r", "slic3r"}
                                << "app/Slic3r.app"
                                << "app/Slic3r.app/Contents/MacOS/Slic3r";
        QTest::newRow("beside the executable")
            << QStringList {"app/slic3r", "slic3r"} << "app/Slic3r.app"
            << "app/slic3r";
        QTest::newRow("on the PATH") << QStringList {"slic3r"} << "app/Slic3r.app"
                                     << "slic3r";
        QTest::newRow("on the PATH when nothing is configured")
            << QStringList {"slic3r"} << QString() << "slic3r";
        QTest::newRow("none") << QStringList {} << "app/Slic3r.app" << QString();
    }

    void slicerLocator()
    {
        QFETCH(QStringList, programs);
        QFETCH(QString, configured);
        QFETCH(QString, expected);

        // A folder named like the program is no program.
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("app/Slic3r"))));
        qputenv("PATH", QFile::encodeName(m_dir->filePath(QStringLiteral("path"))));
        for (const QString &tProgram : programs) {
            const QString tPath = tProgram.contains('/') ? m_dir->filePath(tProgram)
                                                         : m_dir->filePath("path/" + tProgram);
            writeFile(tPath, "#!/bin/sh\n");
            // Owner read and execute only, enough to count as a program.
            QFile(tPath).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        }
        const QString tConfigured = configured.isEmpty() ? QString() : m_dir->filePath(configured);
        const QString tExpected = expected.isEmpty()
            ? QString()
            : (expected.contains('/') ? m_dir->filePath(expected)
                                      : m_dir->filePath("path/" + expected));
        QCOMPARE(Kv::Platform::slicerProgram(tConfigured), tExpected);
    }

    // A stand-in slicer that prints each part in one write and waits, but after the last,
    // until the file "gate" plus the part's number exists; then writes its G-code.
    QString partsSlicer(const QList<QByteArray> &pParts)
    {
        // Each part is written to its own file and printed by one cat. Before the next part the
        // script waits for "gate" plus the part's index, with no time limit.
        QByteArray tBody;
        for (int i = 0; i < pParts.size(); ++i) {
            const QString tPart = writeFile(*m_dir, QStringLiteral("part%1").arg(i), pParts.at(i));
            tBody += "cat '" + QFile::encodeName(tPart) + "'\n";
            if (i + 1 < pParts.size())
                tBody += "while [ ! -e '"
                    + QFile::encodeName(m_dir->filePath(QStringLiteral("gate%1").arg(i)))
                    + "' ]; do sleep 0.02; done\n";
        }
        return slicerScript(QStringLiteral("parts.sh"), tBody + "gcode\n");
    }

    // Runs pSlicer, letting it on to each next part once the last has been read (its
    // progress reported); a logger on. The log's text.
    QByteArray sliceWithLog(kvPrinterFile &pFile, const QString &pSlicer, int pParts,
        QSignalSpy &pParsed, QSignalSpy &pError)
    {
        // Any setup failure or timeout returns an empty QByteArray, which callers treat as a
        // failure with QVERIFY(!tLog.isEmpty()).
        if (!QDir().mkpath(Kv::Platform::appDataLocation()))
            return QByteArray();
        kvLogger tLogger;
        tLogger.setLogLevel(Kv::Defines::LoggerLevelAll);
        tLogger.create();
        if (!tLogger.isCreated())
            return QByteArray();
        pFile.setLogger(&tLogger);
        pFile.setSlic3rPath(pSlicer);
        QSignalSpy tProgress(&pFile, &kvPrinterFile::Slic3rProcessingProgress);
        slice(pFile);
        // Gate i opens only after part i was read and reported as progress, so each part reaches
        // the reader in a read of its own.
        for (int i = 0; i + 1 < pParts; ++i) {
            if (!QTest::qWaitFor([&] { return tProgress.count() > i; }, kWaitMs))
                return QByteArray();
            writeFile(m_dir->filePath(QStringLiteral("gate%1").arg(i)), QByteArray());
        }
        const bool tEnded = waitForEnd(pFile, pParsed, pError);
        // The logger is detached before tLogger, a local, is destroyed, so the file keeps no
        // pointer to it.
        pFile.setLogger(nullptr);
        return tEnded ? fileBytes(Kv::Platform::appDataLocation() + '/' + tLogger.fileName())
                      : QByteArray();
    }

    void logKeepsTheStartOfTheOutput_data()
    {
        QTest::addColumn<QList<QByteArray>>("parts");

        const QByteArray tMesh = "=> Processing triangulated mesh";
        const QByteArray tDone = "Done. Process took 0.1 seconds\n";
        // 1310 lines of 50 bytes fill the log's 64 KB but for 36 bytes.
        const QByteArray tFull = numberedLines(tMesh, 0, 1310, 50);
        // tDoneOf(n) is exactly n bytes: 21 for "Done. Process took 0.", n - 30 ones, and 9 for "
        // seconds\n". After 65500 bytes, 36 fill 65536 exactly, and 37 go one byte over.
        const auto tDoneOf = [](int pBytes) {
            return "Done. Process took 0." + QByteArray(pBytes - 30, '1') + " seconds\n";
        };
        // A short line, then 6000 lines of 50 bytes: 300,000 bytes, far past the share.
        QTest::newRow("a line, then a flood")
            << QList<QByteArray> {tMesh + '\n', numberedLines(tMesh, 0, 6000, 50)};
        // 64,000 bytes, then 10,000 more: 1310 whole lines (65500 bytes) fit, so 30 lines of the
        // second part are kept.
        QTest::newRow("64,000 bytes, then 10,000, then a short line") << QList<QByteArray> {
            numberedLines(tMesh, 0, 1280, 50), numberedLines(tMesh, 1280, 200, 50), tDone};
        QTest::newRow("just the log's share") << QList<QByteArray> {tFull, tDoneOf(36)};
        QTest::newRow("a byte more than the log's share") << QList<QByteArray> {tFull, tDoneOf(37)};
        // No line is cut: one longer than the share is left out whole.
        QTest::newRow("a line longer than the log's share") << QList<QByteArray> {
            tMesh + '\n', QByteArray(tMesh + ' ').repeated(2200) + '\n', tDone};
        // The output ends without a line end; the last line is still logged.
        QTest::newRow("a last line without its end")
            << QList<QByteArray> {tMesh + '\n', tDone.trimmed()};
    }

    // The log keeps the output's first 64 KB in whole lines, however it came, then says how
    // many bytes it left out and names the last line; nothing follows a gap it does not say.
    void logKeepsTheStartOfTheOutput()
    {
        QFETCH(QList<QByteArray>, parts);
        DialogRecorder tDialogs;
        const QByteArray tOutput = parts.join();
        // The kept length is the whole output up to 65536 bytes. Past that, it is cut after the
        // last '\n' at or before index 65535. With a 32-byte first line and a 70,401-byte second
        // one, only 32 bytes are kept.
        qint64 tKept = tOutput.size();
        if (tKept > 64 * 1024)
            tKept = tOutput.lastIndexOf('\n', 64 * 1024 - 1) + 1;
        const qint64 tLeftOut = tOutput.size() - tKept;

        kvPrinterFile tFile;
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        const QByteArray tLog
            = sliceWithLog(tFile, partsSlicer(parts), parts.size(), tParsed, tError);
        QVERIFY(!tLog.isEmpty());
        QCOMPARE(tParsed.count(), 1);
        QCOMPARE(tDialogs.requests.size(), 0);

        // The kept output must come back line for line from the read entries; the log's entries
        // drop the line ends, so the kept text is trimmed.
        const QString tLogged
            = logEntries(tLog, QStringLiteral("kvPrinterFile::onSlic3rProcessRead: ")).join('\n');
        // Comparing sizes first gives a short failure message before the full text comparison.
        QCOMPARE(tLogged.size(), QString::fromUtf8(tOutput.left(tKept)).trimmed().size());
        QCOMPARE(tLogged, QString::fromUtf8(tOutput.left(tKept)).trimmed());
        const QStringList tGap
            = logEntries(tLog, QStringLiteral("kvPrinterFile::onSlicerProcessFinished: "))
                  .filter(QStringLiteral(" left out of the log"));
        if (tLeftOut == 0) {
            QCOMPARE(tGap, QStringList());
        } else {
            // The gap is stated once, at the end of the run, with the exact byte count and the
            // output's last line as kvOutputExcerpt gives it within 300 characters.
            QCOMPARE(tGap,
                QStringList(
                    QStringLiteral("%1 bytes of Slic3r's output are left out of the log; "
                                   "its last line was: %2")
                        .arg(tLeftOut)
                        .arg(kvOutputExcerpt::lastLineOf(QString::fromUtf8(tOutput), 300))));
        }
    }

    void statusShowsALineWhole_data()
    {
        QTest::addColumn<int>("characters");
        QTest::addColumn<int>("shown"); // of them, before "..."
        QTest::newRow("299 characters") << 299 << 299;
        QTest::newRow("300 characters") << 300 << 300;
        QTest::newRow("301 characters") << 301 << 300;
        QTest::newRow("5000 characters") << 5000 << 300;
    }

    // A line of the slicer's output is shown whole on the status line up to 300 characters.
    void statusShowsALineWhole()
    {
        QFETCH(int, characters);
        QFETCH(int, shown);
        // The line is padded with 'x' or cut to exactly `characters` bytes, and it starts with a
        // progress word, so the slice succeeds.
        const QByteArray tLine
            = QByteArray("=> Processing triangulated mesh ").leftJustified(characters, 'x', true);
        kvPrinterFile tFile;
        tFile.setSlic3rPath(
            slicerScript(QStringLiteral("long.sh"), "printf '%s\\n' '" + tLine + "'\ngcode\n"));
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        slice(tFile);
        QVERIFY(waitForEnd(tFile, tParsed, tError));
        QCOMPARE(tParsed.count(), 1);
        const QStringList tShown
            = textValues(tStatus).filter(QStringLiteral("kvPrinterFile::onSlic3rProcessRead: "));
        // One status for the line: whole up to 300 characters, else the first 300 followed by
        // "...".
        QCOMPARE(tShown,
            QStringList(QStringLiteral("kvPrinterFile::onSlic3rProcessRead: ")
                + QString::fromLatin1(tLine.left(shown))
                + (shown < characters ? QStringLiteral("...") : QString())));
    }

    void errorOutputReachesTheLog_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("parsed");
        // The blank-error-output row shows that whitespace alone is not logged as error output.
        QTest::addColumn<QString>("logged"); // empty: no error output is logged
        QTest::newRow("a slice that succeeds with a warning") << QByteArray(
            "echo 'Warning: the part has a hole' >&2\ngcode\n"
            "echo 'Done. Process took 0.1 seconds'\n") << true << "Warning: the part has a hole";
        QTest::newRow("a slice that fails")
            << QByteArray("echo 'Cannot read the STL file' >&2\nexit 22\n") << false
            << "Cannot read the STL file";
        QTest::newRow("a slice that succeeds quietly")
            << QByteArray("gcode\necho 'Done. Process took 0.1 seconds'\n") << true << QString();
        QTest::newRow("a slice whose error output is blank")
            << QByteArray("echo ' ' >&2\ngcode\necho 'Done. Process took 0.1 seconds'\n") << true
            << QString();
    }

    // The log keeps the error output of every run, as the README says.
    void errorOutputReachesTheLog()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, parsed);
        QFETCH(QString, logged);
        kvPrinterFile tFile;
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        const QByteArray tLog = sliceWithLog(
            tFile, slicerScript(QStringLiteral("slicer.sh"), script), 1, tParsed, tError);
        QVERIFY(!tLog.isEmpty());
        QCOMPARE(tParsed.count(), parsed ? 1 : 0);
        // Every entry of the error output's log message is collected, so a row with a logged line
        // must give exactly one.
        const QStringList tErrors = logEntries(tLog,
            QStringLiteral("kvPrinterFile::onSlicerProcessFinished: Slic3r's error output: "));
        QCOMPARE(tErrors, logged.isEmpty() ? QStringList() : QStringList(logged));
    }

    void secondFailureSaysOnlyItsOwn_data()
    {
        QTest::addColumn<QByteArray>("script"); // of the second slice
        QTest::addColumn<QString>("status");
        QTest::newRow("an exit code")
            << QByteArray("echo 'Invalid value for --layer-height' >&2\nexit 2\n")
            << "kvPrinterFile::onSlicerProcessFinished: Slic3r failed with exit code 2: Invalid "
               "value for --layer-height";
        QTest::newRow("no G-code written")
            << QByteArray("echo 'No layers were detected.' >&2\n"
                          "echo 'Done. Process took 0.1 seconds'\n")
            << "kvPrinterFile::onSlicerProcessFinished: Slic3r wrote no G-code file "
               "{gcode}. No layers were detected.";
        QTest::newRow("a crash") << QByteArray("echo 'Segmentation fault' >&2\nkill -SEGV $$\n")
                                 << "kvPrinterFile::onSlicerProcessFinished: Slic3r crashed or was "
                                    "killed; nothing was sliced. Segmentation fault";
    }

    // Of two failing slices in a row, the second says its own error only.
    void secondFailureSaysOnlyItsOwn()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, status);
        // The G-code path is put into the expected text as the status gives it.
        status.replace(QStringLiteral("{gcode}"), tempGCode());
        kvPrinterFile tFile;
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        tFile.setSlic3rPath(slicerScript(
            QStringLiteral("first.sh"), "echo 'Cannot read the STL file' >&2\nexit 22\n"));
        slice(tFile);
        QVERIFY(waitForEnd(tFile, tParsed, tError));
        QCOMPARE(tError.count(), 1);

        // Created after the first run, so the spy holds only the second run's texts.
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        tFile.setSlic3rPath(slicerScript(QStringLiteral("second.sh"), script));
        slice(tFile);
        // tError already counts the first run, so waitForEnd would return at once; the second
        // error and the end of slicing are awaited instead.
        QVERIFY(
            QTest::qWaitFor([&] { return tError.count() == 2 && !tFile.isSlicing(); }, kWaitMs));
        QCOMPARE(textValues(tStatus).last(), status);
        // No status of the second run repeats the first run's error output.
        for (const QString &tText : textValues(tStatus))
            QVERIFY2(
                !tText.contains(QStringLiteral("Cannot read the STL file")), qPrintable(tText));
    }

    // Past the log's share the status line follows the output once a second, but a new step
    // is shown at once.
    void progressAfterAFloodIsShownAtOnce()
    {
        // 2000 filament lines fall between two progress words. Perimeters is printed after the
        // flood, and the script waits on the gate so the run is still going when the step is seen.
        const QByteArray tGate = QFile::encodeName(m_dir->filePath(QStringLiteral("gate")));
        kvPrinterFile tFile;
        tFile.setSlic3rPath(slicerScript(QStringLiteral("flood.sh"),
            "echo '=> Processing triangulated mesh'\n"
            "yes 'Filament required: 512.3mm (3.7cm3)' | head -n 2000\n"
            "echo '=> Generating perimeters'\n"
            "while [ ! -e '"
                + tGate
                + "' ]; do sleep 0.02; done\n"
                  "gcode\necho 'Done. Process took 0.1 seconds'\n"));
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        QString tLastStatus;
        connect(&tFile, &kvPrinterFile::StatusUpdate, this,
            [&](const QString &pText) { tLastStatus = pText; });
        QString tShownWithTheStep;
        // Records the last status at the moment progress 28 is signalled. It must already be the
        // perimeters line, so a step's status comes no later than its progress signal.
        connect(&tFile, &kvPrinterFile::Slic3rProcessingProgress, this, [&](int pProgress) {
            if (pProgress == 28 && tShownWithTheStep.isEmpty())
                tShownWithTheStep = tLastStatus;
        });
        slice(tFile);
        QVERIFY(QTest::qWaitFor([&] { return !tShownWithTheStep.isEmpty(); }, kWaitMs));
        QCOMPARE(tShownWithTheStep,
            QStringLiteral("kvPrinterFile::onSlic3rProcessRead: => Generating perimeters"));
        writeFile(QString::fromUtf8(tGate), QByteArray());
        QVERIFY(waitForEnd(tFile, tParsed, tError));
        QCOMPARE(tParsed.count(), 1);
    }

    void missingProfileIsNamed_data()
    {
        // A "folder:" prefix swaps the profile for a folder of the same name. An empty status
        // means the slice succeeds.
        QTest::addColumn<QString>("missing"); // below the slicer's folder
        QTest::addColumn<QString>("printer"); // the printer type's profile, selected
        QTest::addColumn<QString>("status"); // after "Failed To Start. "; empty: it slices
        QTest::newRow("the printer profile gone")
            << "printer/Halvarn 6x6.ini" << QString()
            << "The printer profile \"Halvarn 6x6.ini\" is missing from {slicer}printer.";
        QTest::newRow("the filament profile gone")
            << "filament/Halvarn 1.75mm.ini" << QString()
            << "The filament profile \"Halvarn 1.75mm.ini\" is missing from {slicer}filament.";
        QTest::newRow("the print profile gone")
            << "print/Halvarn Low.ini" << QString()
            << "The print profile \"Halvarn Low.ini\" is missing from {slicer}print.";
        QTest::newRow("the printer type's profile not installed")
            << QString() << "Halvarn 8x8.ini"
            << "The printer profile \"Halvarn 8x8.ini\" is missing from {slicer}printer.";
        QTest::newRow("a folder in the printer profile's place")
            << "folder:printer/Halvarn 6x6.ini" << QString()
            << "Cannot read the printer profile {slicer}printer/Halvarn 6x6.ini: it is a folder.";
        QTest::newRow("every profile there") << QString() << QString() << QString();
        QTest::newRow("the printer type's profile installed")
            << QString() << " Halvarn 6x6.ini" << QString();
    }

    // A slice that cannot have a profile names it, and starts no slicer.
    void missingProfileIsNamed()
    {
        QFETCH(QString, missing);
        QFETCH(QString, printer);
        QFETCH(QString, status);
        kvPrinterFile tFile;
        tFile.setSlic3rPath(okSlicer());
        // Selecting a printer type whose profile is not installed makes that profile the missing
        // one.
        if (!printer.isEmpty())
            tFile.slic3rConfig()->selectPrinter(printer);
        if (missing.startsWith(QStringLiteral("folder:"))) {
            missing = missing.mid(7);
            QVERIFY(QFile::remove(Kv::Paths::Slic3rAppData + missing));
            QVERIFY(QDir().mkpath(Kv::Paths::Slic3rAppData + missing));
        } else if (!missing.isEmpty()) {
            QVERIFY(QFile::remove(Kv::Paths::Slic3rAppData + missing));
        }
        status.replace(
            QStringLiteral("{slicer}"), QDir::toNativeSeparators(Kv::Paths::Slic3rAppData));
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        slice(tFile);
        QVERIFY(waitForEnd(tFile, tParsed, tError));
        // All profiles present: the slice runs to the end.
        if (status.isEmpty()) {
            QCOMPARE(tParsed.count(), 1);
            QCOMPARE(tError.count(), 0);
            return;
        }
        QCOMPARE(tError.count(), 1);
        // The missing or unreadable profile is named with its folder in the start failure, and no
        // slicer process is started.
        QCOMPARE(textValues(tStatus).last(),
            QStringLiteral("kvPrinterFile::onSlicerProcessError: Failed To Start. ") + status);
        QCOMPARE(textValues(tStatus).filter(QStringLiteral("onSlic3rProcessStarted")).size(), 0);
    }

    void problemGoesWithTheFailure_data()
    {
        QTest::addColumn<bool>("merged"); // a folder in the merged file's place, else the profile's
        QTest::newRow("a profile that cannot be read") << false;
        QTest::newRow("a merged file that cannot be written") << true;
    }
    // A conversion that failed, then one that succeeds: nothing is left of the failure.
    void problemGoesWithTheFailure()
    {
        QFETCH(bool, merged);
        // The file to block: the merged profiles file, or the selected printer profile.
        const QString tPath = merged
            ? kvSlic3rConfig::mergedFilePath()
            : Kv::Paths::Slic3rAppData + QStringLiteral("printer/Halvarn 6x6.ini");
        // The profile's content is kept so it can be put back after the failure.
        const QByteArray tHeld = readFile(tPath);
        QFile::remove(tPath);
        QVERIFY(QDir().mkpath(tPath));
        kvSlic3rConfig tConfig;
        // With a folder in the file's place the conversion gives no text, and problem() names the
        // path.
        QVERIFY(tConfig.toSlic3rString().isEmpty());
        QVERIFY(tConfig.problem().contains(QDir::toNativeSeparators(tPath)));

        // The folder goes and the profile comes back; the merged file stays absent, to be written
        // by the next conversion.
        QVERIFY(QDir().rmdir(tPath));
        if (!merged)
            writeFile(tPath, tHeld);
        // The same object converts again, and problem() is empty: nothing of the failed conversion
        // is kept.
        QVERIFY(!tConfig.toSlic3rString().isEmpty());
        QCOMPARE(tConfig.problem(), QString());
    }
};

KV_TEST_MAIN_WITH_HELPER(tst_Slice, runHelper)
#include "tst_slice.moc"
