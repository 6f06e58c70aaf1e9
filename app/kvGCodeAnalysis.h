#pragma once

#include "kvGCodeFile.h"

#include <QDialog>
#include <QString>
#include <QTimer>

class kvGCodeLinesModel;

namespace Ui {
class kvGCodeAnalysis;
}

// Developer's window: analyses one G-code file and shows its figures and lines. The file
// is read a step at a time between turns of the event loop, its progress shown, so the
// program answers while a large one is analysed.
class kvGCodeAnalysis : public QDialog
{
    Q_OBJECT

public:
    explicit kvGCodeAnalysis(QWidget *pParent = nullptr);
    ~kvGCodeAnalysis() override;

    // The path last analysed.
    QString FileName() const { return m_FileName; }
    // Analyses pFileName and shows the results; a missing file shows none, one that cannot
    // be analysed says why. An analysis under way is dropped; closing the dialog drops the
    // analysis and what it read, under way or done. A file of one step is done when this
    // returns.
    void setFileName(const QString &pFileName);
    bool isAnalysing() const { return m_analysing; }
    // What the analysis holds of the file.
    const kvGCodeFile &gCodeFile() const { return m_gCodeFile; }
    // For tests: smaller limits of what the analysis reads.
    void setLimits(int pLines, qint64 pBytes) { m_gCodeFile.setLimits(pLines, pBytes); }

    void updateGCodeTextEdit();
    void updateGCodeAnalysis();

private slots:
    void onFileNameButtonClicked();
    void onGCodeAnalysisTextClicked();
    void onAnalysisStep();
    void onCopyLines();
    void onClosed();

private:
    // Drops the analysis under way and what it read; the memory stays for the next one.
    void dropAnalysis();
    void analysisStep();
    // Ends the analysis with no figures and no lines, and says why.
    void refuse(const QString &pReason);
    // Among the lines read since the last look, the widest as the lines view draws it.
    void measureNewLines();
    qreal drawnWidth(const QString &pLine) const;

    Ui::kvGCodeAnalysis *ui;
    QString m_FileName;
    kvGCodeFile m_gCodeFile;
    kvGCodeLinesModel *m_lines = nullptr;
    QTimer m_stepTimer;
    bool m_analysing = false;
    bool m_reading = false;
    // The width of the widest line drawn, and the lines looked at for it so far.
    qreal m_widestLine = 0;
    int m_linesLookedAt = 0;
    // The drawn width of each printable ASCII character, which a plain line adds up.
    qreal m_charWidths[128] = {};
};
