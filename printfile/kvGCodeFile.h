#pragma once

#include "kvExtruderData.h"
#include "kvGCode.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <memory>

class QFile;
namespace Kv {
namespace PrinterFile {
class kvFileWatch;
}
} // namespace Kv

// Reads a whole G-code file into memory and sorts its lines by kind, for the
// developer's analysis. Lists hold positions in vector(), not copies of lines.
class kvGCodeFile
{
public:
    // The most a reading takes: lines, bytes, and bytes of one line (which a user may lay out
    // whole). A file past one of them is refused, so that the memory the analysis holds
    // stays bounded.
    static constexpr int MostLines = 5000000;
    static constexpr qint64 MostBytes = qint64(256) << 20;
    static constexpr int LongestLine = 1 << 20;

    kvGCodeFile();
    ~kvGCodeFile();
    kvGCodeFile(const kvGCodeFile &) = delete;
    kvGCodeFile &operator=(const kvGCodeFile &) = delete;

    // Also sets Name, the file name up to its first ".".
    void setFileName(const QString &pFileName);
    QString FileName() const { return m_FileName; }
    QString Name() const { return m_Name; }
    void setName(const QString &pName) { m_Name = pName; }

    // Appends every line of FileName; a missing or unreadable file adds nothing.
    void parse();
    // The same in steps, for a user whose event loop goes on meanwhile: beginParse opens
    // FileName (false when there is nothing to read), each parseStep appends the lines of
    // about pBytes more and says whether any remain. parseTime adds up the steps.
    bool beginParse();
    bool parseStep(qint64 pBytes);
    // Why the last reading did not read FileName whole, for the user: what it is when it is
    // no regular file, the system's reason when it could not be opened, "it changed while it
    // was read; ...", "it could not be read: " and the system's reason, or that it is too
    // large; empty when it was read whole, and when there is no such file. The whole lines
    // read are kept; the last one, which may be cut short, is not added.
    QString readFailure() const { return m_readFailure; }
    // For tests: smaller limits than MostLines and MostBytes.
    void setLimits(int pLines, qint64 pBytes);
    // Bytes of FileName read so far, and its size when its reading began.
    qint64 parsedBytes() const { return m_parsedBytes; }
    qint64 fileSize() const { return m_fileSize; }
    void addGCode(const QString &pLine);
    void addGCode(const kvGCode &pLine);
    // Files the line at pPosition under blanks, comments or queue.
    void enqueue(int pPosition);

    // Adds every line to the kind lists (without emptying them first) and
    // returns the text report.
    QString analyze();
    // The same in steps: beginAnalyze, then analyzeNewLines after each parseStep adds the
    // lines appended since the last call; report() is the text analyze returns.
    void beginAnalyze();
    void analyzeNewLines();
    QString report() const;
    void analyzeSingle(const kvGCode &pLine, int pPosition);
    void analyzeGCommand(const kvGCode *pLine);
    void checkForLayer(const kvGCode *pLine);

    QVector<kvGCode> vector() const { return m_lines; }
    QVector<int> queue() const { return m_queue; }
    QVector<int> comments() const { return m_comments; }
    QVector<int> blanks() const { return m_blanks; }
    QVector<int> xMoves() const { return m_xMoves; }
    QVector<int> yMoves() const { return m_yMoves; }
    QVector<int> zMoves() const { return m_zMoves; }
    QVector<int> gCommands() const { return m_gCommands; }
    QVector<int> mCommands() const { return m_mCommands; }
    QVector<int> tCommands() const { return m_tCommands; }
    QVector<int> eMoves() const { return m_eMoves; }
    QVector<int> layers() const { return m_layers; }

    float filamentUsedMM() const { return m_filamentUsedMM; }
    float filamentUsedCM3() const { return m_filamentUsedCM3; }
    float layerHeight() const { return m_layerHeight; }
    // Milliseconds the last parse and the last analyze took.
    float parseTime() const { return m_parseTime; }
    float analyzeTime() const { return m_analyzeTime; }

    // Empties the lines and lists, freeing their memory, and zeroes the figures; keeps the
    // names, the positioning mode and the extruder table.
    void clear();
    // Filament used, layer height and both times back to 0.
    void initalize();

private:
    void reserveLines(qint64 pLines, qint64 pRest, qint64 pBlock);
    // False, with the reason, when the line is past the limits.
    bool appendLine(const char *pData, qint64 pSize);
    void endParse();

    QVector<kvGCode> m_lines;
    QVector<int> m_comments;
    QVector<int> m_blanks;
    QVector<int> m_queue;
    QVector<int> m_xMoves;
    QVector<int> m_yMoves;
    QVector<int> m_zMoves;
    QVector<int> m_gCommands;
    QVector<int> m_mCommands;
    QVector<int> m_tCommands;
    QVector<int> m_eMoves;
    QVector<int> m_layers;
    QString m_Name;
    QString m_FileName;
    float m_filamentUsedMM = 0;
    float m_filamentUsedCM3 = 0;
    float m_layerHeight = 0;
    float m_parseTime = 0;
    float m_analyzeTime = 0;
    int m_positioning = 0; // 1 relative (G91), 0 absolute (G90)
    int m_currentExtruder = 0;
    QHash<int, kvExtruderData> m_extruders;
    // The file being read in steps, the bytes read of it and the start of a line that goes
    // on past the last step.
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<Kv::PrinterFile::kvFileWatch> m_watch;
    QString m_readFailure;
    qint64 m_parsedBytes = 0;
    qint64 m_fileSize = 0;
    QByteArray m_block;
    QByteArray m_partial;
    // Lines already added to the kind lists by analyzeNewLines.
    int m_analyzed = 0;
    int m_mostLines = MostLines;
    qint64 m_mostBytes = MostBytes;
};
