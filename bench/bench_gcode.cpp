// Parsing throughput of kvGCode on slicer-like output: one million lines as
// Debian's slic3r writes them, without and with --gcode-comments, and the same
// from raw file text split into lines.

#include "benchGCode.h"
#include "benchSupport.h"
#include "kvGCode.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QStringList>
#include <QVector>

namespace {

// Times how fast kvGCode objects are built from generated slicer lines. main makes one million
// lines, first without comments and then with them. Each set is parsed once from the list, then
// joined with line feeds into UTF-8 text and parsed again by splitting that text, so both paths
// are measured. With an argument, only the text path runs, on the named file. Timing covers just
// the parsing loop.
const int kLines = 1000000;

QStringList slicerLines(bool pComments)
{
    QStringList tLines;
    tLines.reserve(kLines);
    KvBench::slicerLines(kLines, pComments, [&tLines](const QString &pLine) { tLines << pLine; });
    return tLines;
}

void parseLines(const char *pWhat, const QStringList &pLines)
{
    QVector<kvGCode> tQueue;
    // Reserved before the timer starts, so vector growth stays out of the measured time.
    tQueue.reserve(pLines.size());
    QElapsedTimer tTimer;
    tTimer.start();
    for (const QString &tLine : pLines)
        tQueue.append(kvGCode(tLine));
    KvBench::report(pWhat, tTimer.nsecsElapsed() / 1e9, tQueue.size(), "lines");
}

// From file text, as a loader would: split at line ends, decode, parse.
void parseText(const char *pWhat, const QByteArray &pText)
{
    // The line count is unknown here, so queue growth falls inside the timing.
    QVector<kvGCode> tQueue;
    QElapsedTimer tTimer;
    tTimer.start();
    const char *tAt = pText.constData();
    const char *tEnd = tAt + pText.size();
    while (tAt < tEnd) {
        const char *tLineEnd = static_cast<const char *>(memchr(tAt, '\n', size_t(tEnd - tAt)));
        if (!tLineEnd)
            tLineEnd = tEnd;
        const char *tStop = tLineEnd;
        // Dropping a trailing carriage return makes CRLF text parse like LF text; tStop > tAt
        // keeps an empty line from reading before its start.
        if (tStop > tAt && tStop[-1] == '\r')
            --tStop;
        tQueue.append(kvGCode(QString::fromUtf8(tAt, int(tStop - tAt))));
        // With no line feed left, this steps past tEnd and ends the loop; main's joined text has
        // no final feed, so it still yields kLines lines.
        tAt = tLineEnd + 1;
    }
    KvBench::report(pWhat, tTimer.nsecsElapsed() / 1e9, tQueue.size(), "lines");
}

} // namespace

int main(int argc, char **argv)
{
    // Turns off debug messages of that category so logging does not weigh on the timings.
    QLoggingCategory::setFilterRules(QStringLiteral("kv.printfile.debug=false"));
    if (argc > 1) {
        QFile tFile(QString::fromLocal8Bit(argv[1]));
        if (!tFile.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            return 1;
        }
        parseText("kvGCode from the given file", tFile.readAll());
        return 0;
    }
    const QStringList tPlain = slicerLines(false);
    parseLines("kvGCode, 1M slicer lines", tPlain);
    parseText("kvGCode from text, 1M slicer lines", tPlain.join(QLatin1Char('\n')).toUtf8());
    const QStringList tCommented = slicerLines(true);
    parseLines("kvGCode, 1M slicer lines with comments", tCommented);
    parseText(
        "kvGCode from text, 1M lines with comments", tCommented.join(QLatin1Char('\n')).toUtf8());
    return 0;
}
