// The developer's G-code analysis of a file of 2,000,000 lines as Debian's slic3r writes
// them with --gcode-comments (79 MB): from the click on "Load" (the file chosen through
// the dialog seam) to the table and the text view filled, with the event loop running as
// in the program; the longest time one turn of the loop took meanwhile, that is the longest
// the program did not answer; the peak memory, and what stays resident once the dialog is
// closed. Then the same for files at the analysis' limits: as many lines as it takes in as
// many bytes as it takes, and its longest lines in as many bytes. Then the analyser alone
// reading and analysing the first file in one go. An argument names another G-code file to
// analyse in place of the first.
// Release build; no display needed (QT_QPA_PLATFORM=offscreen).

#include "benchGCode.h"
#include "benchSupport.h"
#include "kvDialogs.h"
#include "kvGCodeAnalysis.h"
#include "kvGCodeFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

const int kLines = 2000000;

// Writes the lines pWrite hands to its sink, each with a line feed.
bool writeLines(const QString &pPath,
    const std::function<void(std::function<void(const QByteArray &)>)> &pWrite)
{
    QFile tFile(pPath);
    if (!tFile.open(QIODevice::WriteOnly))
        return false;
    QByteArray tBuffer;
    bool tWritten = true;
    pWrite([&](const QByteArray &pLine) {
        tBuffer += pLine;
        tBuffer += '\n';
        if (tBuffer.size() >= (1 << 20)) {
            tWritten = tWritten && tFile.write(tBuffer) == tBuffer.size();
            tBuffer.clear();
        }
    });
    return tWritten && tFile.write(tBuffer) == tBuffer.size() && tFile.flush();
}

bool writeSlicerFile(const QString &pPath)
{
    return writeLines(pPath, [](const std::function<void(const QByteArray &)> &pSink) {
        KvBench::slicerLines(kLines, true, [&](const QString &pLine) { pSink(pLine.toLatin1()); });
    });
}

// pCount lines of pLength bytes each, line feed included: slicer moves with a comment
// stretched to the length.
bool writeLinesOf(const QString &pPath, int pCount, int pLength)
{
    return writeLines(pPath, [&](const std::function<void(const QByteArray &)> &pSink) {
        QByteArray tLine = "G1 X104.123 Y98.765 E1.23456 ; perimeter ";
        tLine = (tLine + QByteArray(qMax(0, pLength - 1 - tLine.size()), 'w')).left(pLength - 1);
        for (int i = 0; i < pCount; ++i)
            pSink(tLine);
    });
}

// From /proc/self/status: the resident memory now ("VmRSS") or at its peak ("VmHWM"), in
// MB; the peak starts again from what is resident with resetPeak.
double statusMB(const char *pField)
{
    QFile tStatus(QStringLiteral("/proc/self/status"));
    if (!tStatus.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &tLine : tStatus.readAll().split('\n')) {
        if (tLine.startsWith(pField))
            return tLine.mid(int(qstrlen(pField)) + 1).trimmed().split(' ').value(0).toLongLong()
                / 1024.0;
    }
    return -1;
}

void resetPeak()
{
    QFile tClear(QStringLiteral("/proc/self/clear_refs"));
    if (tClear.open(QIODevice::WriteOnly))
        tClear.write("5");
}

// The dialog analyses pPath from a click on "Load" until its figures are shown, then is
// closed; its time, answer and memory are printed under pWhat.
void analyseInDialog(QApplication &pApp, const QString &pPath, const char *pWhat)
{
    resetPeak();
    const double tBefore = statusMB("VmRSS:");
    kvDialogs::setTestHandler([&pPath](const kvDialogs::Request &) { return pPath; });
    kvGCodeAnalysis tDialog;
    tDialog.show();
    QApplication::processEvents();

    QElapsedTimer tTimer;
    QElapsedTimer tSinceTurn;
    qint64 tLongestTurn = 0;
    int tTurns = 0;
    QTimer tTurn;
    tTurn.setInterval(0);
    QObject::connect(&tTurn, &QTimer::timeout, [&]() {
        tLongestTurn = qMax(tLongestTurn, tSinceTurn.nsecsElapsed());
        tSinceTurn.restart();
        ++tTurns;
        if (!tDialog.isAnalysing())
            pApp.quit();
    });
    tTimer.start();
    tSinceTurn.start();
    tDialog.findChild<QPushButton *>(QStringLiteral("fileNameButton"))->click();
    tTurn.start();
    pApp.exec();
    const double tSeconds = tTimer.nsecsElapsed() / 1e9;
    kvDialogs::setTestHandler(nullptr);

    auto *tTable = tDialog.findChild<QTableWidget *>(QStringLiteral("analysisTableWidget"));
    const QTableWidgetItem *tLines = tTable->item(3, 0);
    std::printf("%s: %.1f MB\n", pWhat, QFileInfo(pPath).size() / 1e6);
    KvBench::report("dialog: Load clicked to table shown", tSeconds,
        tLines ? tLines->text().toLongLong() : 0, "lines");
    std::printf(
        "  longest turn of the event loop %.1f ms of %d turns\n", tLongestTurn / 1e6, tTurns);
    const double tPeak = statusMB("VmHWM:");
    tDialog.close();
    std::printf("  peak memory %.1f MB, %.1f MB above the %.1f MB before; %.1f MB resident once "
                "the dialog is closed\n",
        tPeak, tPeak - tBefore, tBefore, statusMB("VmRSS:"));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication tApp(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kv.*.debug=false"));
    QTemporaryDir tDir;
    const QString tPath
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tDir.filePath("slicer.gcode");
    if (argc <= 1 && !writeSlicerFile(tPath)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(tPath));
        return 1;
    }
    analyseInDialog(
        tApp, tPath, argc > 1 ? "the file given" : "2,000,000 slicer lines; target at most 2 s");

    // Files at the limits, written one at a time.
    const QString tLimitPath = tDir.filePath("limit.gcode");
    const int tDenseLength = int(kvGCodeFile::MostBytes / kvGCodeFile::MostLines);
    if (!writeLinesOf(tLimitPath, kvGCodeFile::MostLines, tDenseLength)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(tLimitPath));
        return 1;
    }
    const QByteArray tDense
        = QStringLiteral("at the limits: %1 lines of %2 bytes; target a peak below 2.2 GB")
              .arg(kvGCodeFile::MostLines)
              .arg(tDenseLength)
              .toLatin1();
    analyseInDialog(tApp, tLimitPath, tDense.constData());
    const int tLongLength = kvGCodeFile::LongestLine + 1;
    if (!writeLinesOf(tLimitPath, int(kvGCodeFile::MostBytes / tLongLength), tLongLength)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(tLimitPath));
        return 1;
    }
    analyseInDialog(
        tApp, tLimitPath, "at the limits: lines of the longest; target a peak below 2.2 GB");
    QFile::remove(tLimitPath);

    kvGCodeFile tFile;
    tFile.setFileName(tPath);
    QElapsedTimer tTimer;
    tTimer.start();
    tFile.parse();
    tFile.analyze();
    KvBench::report("analyser alone: parse, analyze", tTimer.nsecsElapsed() / 1e9,
        tFile.vector().size(), "lines");
    return 0;
}
