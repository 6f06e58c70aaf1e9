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
    // Analyses pFileName and shows the results; a missing file shows none. An analysis
    // under way is dropped. A file of one step is done when this returns.
    void setFileName(const QString &pFileName);
    bool isAnalysing() const { return m_analysing; }

    void updateGCodeTextEdit();
    void updateGCodeAnalysis();

private slots:
    void onFileNameButtonClicked();
    void onGCodeAnalysisTextClicked();
    void onAnalysisStep();
    void onCopyLines();

private:
    void findLongestLine();

    Ui::kvGCodeAnalysis *ui;
    QString m_FileName;
    kvGCodeFile m_gCodeFile;
    kvGCodeLinesModel *m_lines = nullptr;
    QTimer m_stepTimer;
    bool m_analysing = false;
    bool m_reading = false;
    // The row of the line of the most characters, and the lines looked at for it so far.
    int m_longestLine = -1;
    int m_linesLookedAt = 0;
};
