// Our own side of one slice (writing the placed STL, merging the profiles, parsing the
// G-code into the queue) against the slicer's own run, for a 200,000-triangle part; first, a
// stand-in slicer that floods its error output, then its standard output, with 500 MB
// (--flood-mb N for another size): the time to the end of the slice, the longest the event
// loop did not turn, the memory at its peak and after, the longest status text, and the
// time of the next slice.
#include "benchSupport.h"

#include "kvPaths.h"
#include "kvPlatform.h"
#include "kvPrinterFile.h"
#include "kvSlic3rConfig.h"
#include "kvSlic3rSetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>

namespace {

// Closed sphere of 2 * pSlices * (pStacks - 1) triangles.
kvModel sphere(float pRadius, int pSlices, int pStacks)
{
    // Stack 0 and stack pStacks are the poles (theta 0 and pi). Slice pSlices lands on slice 0
    // again, because phi reaches 2 pi there.
    auto tPoint = [&](int pStack, int pSlice) {
        const double tTheta = M_PI * pStack / pStacks;
        const double tPhi = 2.0 * M_PI * pSlice / pSlices;
        return kvVertex(float(pRadius * std::sin(tTheta) * std::cos(tPhi)),
            float(pRadius * std::sin(tTheta) * std::sin(tPhi)), float(pRadius * std::cos(tTheta)));
    };
    kvModel tModel;
    for (int i = 0; i < pStacks; ++i) {
        for (int j = 0; j < pSlices; ++j) {
            const kvVertex tA = tPoint(i, j), tB = tPoint(i + 1, j);
            const kvVertex tC = tPoint(i + 1, j + 1), tD = tPoint(i, j + 1);
            // In the top row tA and tD are both the north pole, and in the bottom row tB and tC
            // are both the south pole. Those rows each skip their degenerate triangle. So
            // sphere(10, 16, 9) gives 2 * 16 * 8 = 256 triangles.
            if (i > 0)
                tModel.addTriangle(tA, tB, tD, kvVector3D());
            if (i < pStacks - 1)
                tModel.addTriangle(tD, tB, tC, kvVector3D());
        }
    }
    return tModel;
}

// A field of /proc/self/status ("VmHWM", "VmRSS") in MB.
double statusMB(const char *pField)
{
    // Gives -1 when the file cannot be opened or the field is absent. A line such as "VmRSS:
    // 12345 kB" reads as 12345 / 1024 = 12.06 MB.
    QFile tStatus(QStringLiteral("/proc/self/status"));
    if (!tStatus.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray tPrefix = QByteArray(pField) + ':';
    for (const QByteArray &tLine : tStatus.readAll().split('\n'))
        if (tLine.startsWith(tPrefix))
            return tLine.mid(tPrefix.size()).simplified().split(' ').value(0).toDouble() / 1024.0;
    return -1.0;
}

// The peak resident size starts again from the present one.
void resetPeakMemory()
{
    // Writing "5" to clear_refs sets VmHWM back to the present resident size. If the open fails,
    // the peak read later also covers earlier runs.
    QFile tRefs(QStringLiteral("/proc/self/clear_refs"));
    if (tRefs.open(QIODevice::WriteOnly))
        tRefs.write("5");
}

struct SliceRun
{
    double seconds = 0.0;
    double longestStallMs = 0.0; // the longest the event loop did not turn
    // The length in characters of the longest StatusUpdate text seen during the run.
    int longestStatus = 0;
    QString lastStatus;
    bool failed = false;
};

// One slice of a small cube with the slicer pSlicer, to its end.
SliceRun runSlice(kvPrinterFile &pFile, const QString &pSlicer)
{
    SliceRun tRun;
    pFile.setSlic3rPath(pSlicer);
    pFile.resetSliced();
    QElapsedTimer tClock;
    QElapsedTimer tTick;
    QTimer tTimer;
    // The timer can only fire when the loop turns. A gap between timeouts well over 10 ms is
    // therefore time the loop was held up: a 250 ms gap makes longestStallMs 250.
    tTimer.setInterval(10);
    QObject::connect(&tTimer, &QTimer::timeout, [&] {
        tRun.longestStallMs = qMax(tRun.longestStallMs, tTick.nsecsElapsed() / 1e6);
        tTick.start();
    });
    QEventLoop tLoop;
    const QMetaObject::Connection tStatus
        = QObject::connect(&pFile, &kvPrinterFile::StatusUpdate, [&](const QString &pText) {
              tRun.longestStatus = qMax(tRun.longestStatus, int(pText.size()));
              tRun.lastStatus = pText;
          });
    // The run counts as finished only once the G-code has been parsed, so seconds includes parsing
    // as well as the slicer's own run.
    const QMetaObject::Connection tParsed
        = QObject::connect(&pFile, &kvPrinterFile::GCodeParseComplete, &tLoop, &QEventLoop::quit);
    const QMetaObject::Connection tError
        = QObject::connect(&pFile, &kvPrinterFile::Slic3rError, [&] {
              tRun.failed = true;
              tLoop.quit();
          });
    tClock.start();
    tTick.start();
    tTimer.start();
    // A 256-triangle sphere of radius 10, with zero vectors and scale 1.
    pFile.sliceFile(kvVector3D(), sphere(10.0f, 16, 9), kvVector3D(), 1.0f);
    // sliceFile may already have failed or finished before this point, and then no signal would
    // come to quit the loop. Nothing else here stops it either, since runSlice has no time limit.
    if (!tRun.failed && (pFile.isSlicing() || !pFile.isSliced()))
        tLoop.exec();
    // The end of the slice is a stretch the loop does not turn in too.
    tRun.longestStallMs = qMax(tRun.longestStallMs, tTick.nsecsElapsed() / 1e6);
    tRun.seconds = tClock.nsecsElapsed() / 1e9;
    // pFile is reused for later runs, and these lambdas hold references to this call's locals.
    // Left connected, later signals would write into a finished stack frame. The timer's
    // connection goes with tTimer.
    for (const QMetaObject::Connection &tConnection : {tStatus, tParsed, tError})
        QObject::disconnect(tConnection);
    return tRun;
}

void floodFigures(qint64 pMegabytes)
{
    // The scripts are deleted with tDir when floodFigures returns.
    QTemporaryDir tDir;
    const auto tScript = [&](const QString &pName, const QByteArray &pBody) {
        const QString tPath = tDir.filePath(pName);
        QFile tFile(tPath);
        tFile.open(QIODevice::WriteOnly);
        // Each script first takes the argument after -o as out, so that ok.sh writes its G-code
        // where the caller asked.
        tFile.write("#!/bin/sh\nout=\nfor a in \"$@\"; do [ \"$prev\" = -o ] && out=\"$a\"; "
                    "prev=\"$a\"; done\n"
            + pBody);
        tFile.close();
        tFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return tPath;
    };
    // For 500 MB this is 524,288,000 bytes, passed to head -c.
    const QByteArray tBytes = QByteArray::number(pMegabytes * 1024 * 1024);
    const QString tOk = tScript(QStringLiteral("ok.sh"),
        "printf 'G28\\nG1 X10 Y10 E1\\n' > \"$out\"\necho 'Done. Process took 0 seconds'\n");
    // Both flood scripts end with an error line and exit status 2, so a run that does not report
    // failure is flagged as "did not fail".
    const QString tErrors = tScript(QStringLiteral("errors.sh"),
        "yes 'Warning: the part has a hole' | head -c " + tBytes
            + " >&2\necho >&2\necho 'Invalid value for --layer-height' >&2\nexit 2\n");
    const QString tOutput = tScript(QStringLiteral("output.sh"),
        "yes '=> Generating perimeters' | head -c " + tBytes
            + "\necho 'Invalid value for --layer-height' >&2\nexit 2\n");

    kvPrinterFile tFile;
    // One kvPrinterFile serves every run, so the slice after each flood shows whether the flood
    // left lasting cost on it.
    const SliceRun tUsual = runSlice(tFile, tOk);
    std::printf("usual slice (stand-in)                           %9.3f s  loop stalled at most "
                "%.0f ms\n",
        tUsual.seconds, tUsual.longestStallMs);
    for (const auto &tFlood : {qMakePair(QStringLiteral("error output"), tErrors),
             qMakePair(QStringLiteral("standard output"), tOutput)}) {
        // VmRSS and VmHWM are both read before the follow-up slice, so the peak and the after
        // figure cover only the flood run.
        resetPeakMemory();
        const double tBefore = statusMB("VmRSS");
        const SliceRun tRun = runSlice(tFile, tFlood.second);
        const double tPeak = statusMB("VmHWM");
        const double tAfter = statusMB("VmRSS");
        // This is the follow-up slice with ok.sh, timed to show whether the flood left lasting
        // cost.
        const SliceRun tNext = runSlice(tFile, tOk);
        std::printf("%lld MB on its %s: %.3f s to its end, loop stalled at most %.0f ms, "
                    "memory %.1f MB before, peak %.1f MB (+%.1f), %.1f MB after, longest status "
                    "%d characters, %s; next slice %.3f s\n",
            pMegabytes, qPrintable(tFlood.first), tRun.seconds, tRun.longestStallMs, tBefore, tPeak,
            tPeak - tBefore, tAfter, tRun.longestStatus,
            tRun.failed ? "failed as it should" : "did not fail", tNext.seconds);
        std::printf("  its last status (%d characters): %s\n", int(tRun.lastStatus.size()),
            qPrintable(tRun.lastStatus.left(300)));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir tHome;
    // Set before QCoreApplication exists, so data-path lookups through XDG land in a throwaway
    // folder, not the user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(tHome.path()));
    QCoreApplication tApp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    Kv::Paths::Initalize();
    Kv::validateSlic3rSettings();
    if (!Kv::copySlic3rSettings(false)) {
        std::printf("the slicer profiles cannot be installed\n");
        return 1;
    }
    // Index 0 is the program itself, so only a later position counts. If no value follows the
    // flag, value() gives empty text and toLongLong gives 0.
    const int tFloodArg = tApp.arguments().indexOf(QStringLiteral("--flood-mb"));
    // The flood figures come first, so they are printed even when no slicer is installed.
    floodFigures(tFloodArg > 0 ? tApp.arguments().value(tFloodArg + 1).toLongLong() : 500);
    if (Kv::Platform::slicerProgram(Kv::Paths::Slic3rExe).isEmpty()) {
        std::printf("slic3r is missing\n");
        return 1;
    }

    // 2 * 500 * 200 = 200,000 triangles.
    const kvModel tModel = sphere(30.0f, 500, 201);
    std::printf("part: %d triangles\n", tModel.triangleCount());

    kvPrinterFile tFile;
    tFile.setBedCenter(QVector2D(75, 75));
    QElapsedTimer tClock;
    // Each stamp is the clock reading at one phase boundary. tParsed stays -1 unless parsing
    // completes, and that is how a failed slice is detected below.
    qint64 tWriteEnd = 0, tCommand = 0, tStarted = 0, tFinished = 0, tParsed = -1;
    QObject::connect(&tFile, &kvPrinterFile::SaveFileProgress, [&](int pProgress) {
        if (pProgress == 100)
            tWriteEnd = tClock.nsecsElapsed();
    });
    QObject::connect(&tFile, &kvPrinterFile::StatusUpdate, [&](const QString &pText) {
        if (pText.startsWith(QLatin1String("kvPrinterFile::sliceSTL:")))
            tCommand = tClock.nsecsElapsed();
        else if (pText.startsWith(QLatin1String("kvPrinterFile::onSlic3rProcessStarted")))
            tStarted = tClock.nsecsElapsed();
        else if (pText == QLatin1String("kvPrinterFile::onSlicerProcessFinished"))
            tFinished = tClock.nsecsElapsed();
    });
    QEventLoop tLoop;
    QObject::connect(&tFile, &kvPrinterFile::GCodeParseComplete, [&] {
        tParsed = tClock.nsecsElapsed();
        tLoop.quit();
    });
    QObject::connect(&tFile, &kvPrinterFile::Slic3rError, &tLoop, &QEventLoop::quit);
    // After 10 minutes the wait ends whatever happens, leaving tParsed at -1.
    QTimer::singleShot(600000, &tLoop, &QEventLoop::quit);

    tClock.start();
    tFile.sliceFile(kvVector3D(0, 0, 45), tModel, kvVector3D(5, 0, 5), 1.0f);
    tLoop.exec();
    if (tParsed < 0) {
        std::printf("the slice failed\n");
        return 1;
    }

    const double tWrite = tWriteEnd / 1e9;
    const double tMerge = (tCommand - tWriteEnd) / 1e9;
    const double tLaunch = (tStarted - tCommand) / 1e9;
    const double tSlicer = (tFinished - tStarted) / 1e9;
    const double tParse = (tParsed - tFinished) / 1e9;
    // Starting the process and the slicer's run are left out. Write 0.4 s + merge 0.05 s + parse
    // 0.3 s = 0.75 s against a slicer run of 10 s gives 0.075.
    const double tOurs = tWrite + tMerge + tParse;
    KvBench::report("write placed STL (ASCII)", tWrite, tModel.triangleCount(), "triangles");
    KvBench::report("merge profiles + command line", tMerge, 1, "merges");
    KvBench::report("start slicer process", tLaunch, 1, "starts");
    KvBench::report("slicer run (external)", tSlicer, 1, "slices");
    KvBench::report("parse G-code into the queue", tParse, tFile.GCodeQueueCount(), "lines");
    std::printf("our side %.3f s / slicer %.3f s = %.3f (target <= 0.15)\n", tOurs, tSlicer,
        tSlicer > 0 ? tOurs / tSlicer : 0.0);
    return 0;
}
