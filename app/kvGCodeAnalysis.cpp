#include "kvGCodeAnalysis.h"

#include "kvDialogs.h"
#include "kvGCodeLinesModel.h"
#include "kvHelpers.h"
#include "kvWindowFit.h"
#include "ui_kvGCodeAnalysis.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QStringList>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

const char *const RowLabels[] = {
    "Parse Time",
    "Analyze Time",
    "Layer Height",
    "Vector",
    "Queue",
    "Comments",
    "Blanks",
    "X Moves",
    "Y Moves",
    "Z Moves",
    "G Commands",
    "M Commands",
    "T Commands",
    "Layers",
    "E Moves",
    "Filament Used (mm)",
    "Filament Used (cm3)",
};
constexpr int RowCount = int(sizeof(RowLabels) / sizeof(RowLabels[0]));

// Bytes read between two turns of the event loop: some milliseconds of work.
const qint64 StepBytes = 1 << 20;

} // namespace

kvGCodeAnalysis::kvGCodeAnalysis(QWidget *pParent)
    : QDialog(pParent)
    , ui(new Ui::kvGCodeAnalysis)
{
    ui->setupUi(this);
    Kv::fitWhenShown(this);
    connect(
        ui->fileNameButton, &QPushButton::clicked, this, &kvGCodeAnalysis::onFileNameButtonClicked);
    connect(ui->gcodeAnalysisTestButton, &QPushButton::clicked, this,
        &kvGCodeAnalysis::onGCodeAnalysisTextClicked);

    QStringList tLabels;
    for (const char *tLabel : RowLabels)
        tLabels << QString::fromLatin1(tLabel);
    ui->analysisTableWidget->setColumnCount(1);
    ui->analysisTableWidget->setRowCount(RowCount);
    ui->analysisTableWidget->setVerticalHeaderLabels(tLabels);

    // One row a line, as high as the text; in the fixed-pitch font the line of the most
    // characters is the widest, and sets the width.
    m_lines = new kvGCodeLinesModel(this);
    QTableView *tView = ui->gCodeTextEdit;
    tView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    tView->setModel(m_lines);
    tView->verticalHeader()->setMinimumSectionSize(1);
    tView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tView->verticalHeader()->setDefaultSectionSize(tView->fontMetrics().lineSpacing() + 2);
    // Copy takes every selected line, as a text view's selection would.
    auto *tCopy = new QAction(tView);
    tCopy->setShortcut(QKeySequence::Copy);
    tCopy->setShortcutContext(Qt::WidgetShortcut);
    tView->addAction(tCopy);
    connect(tCopy, &QAction::triggered, this, &kvGCodeAnalysis::onCopyLines);

    ui->analysisProgressBar->hide();
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setInterval(0);
    connect(&m_stepTimer, &QTimer::timeout, this, &kvGCodeAnalysis::onAnalysisStep);
}

kvGCodeAnalysis::~kvGCodeAnalysis()
{
    delete ui;
}

void kvGCodeAnalysis::setFileName(const QString &pFileName)
{
    m_FileName = pFileName;
    ui->fileNameText->setText(pFileName);

    // Nothing of an analysis under way is kept; its lines go before the next are read.
    m_stepTimer.stop();
    m_lines->setLines(QVector<kvGCode>());
    ui->analysisTableWidget->clearContents();
    m_gCodeFile.clear();
    m_gCodeFile.setFileName(pFileName);
    m_longestLine = -1;
    m_linesLookedAt = 0;
    m_reading = m_gCodeFile.beginParse();
    m_gCodeFile.beginAnalyze();
    m_analysing = true;
    onAnalysisStep();
}

void kvGCodeAnalysis::onAnalysisStep()
{
    m_reading = m_reading && m_gCodeFile.parseStep(StepBytes);
    m_gCodeFile.analyzeNewLines();
    findLongestLine();
    if (m_reading) {
        const qint64 tSize = m_gCodeFile.fileSize();
        const qint64 tRead = m_gCodeFile.parsedBytes();
        ui->analysisProgressBar->setValue(
            tSize > 0 ? int(qMin(qint64(99), tRead * 100 / tSize)) : 0);
        ui->analysisProgressBar->show();
        m_stepTimer.start();
        return;
    }
    m_analysing = false;
    ui->analysisProgressBar->hide();
    ui->analysisProgressBar->setValue(0);
    // A file read in part, or one that changed while it was read, gives no analysis.
    const QString tFailure = m_gCodeFile.readFailure();
    if (!tFailure.isEmpty()) {
        m_gCodeFile.clear();
        m_longestLine = -1;
        m_linesLookedAt = 0;
        kvDialogs::warning(QStringLiteral("G-Code Analysis"),
            QStringLiteral("Cannot analyse %1: %2.").arg(m_FileName, tFailure), this);
        return;
    }
    updateGCodeTextEdit();
    updateGCodeAnalysis();
}

// Among the lines read since the last look, while they are fresh in memory.
void kvGCodeAnalysis::findLongestLine()
{
    const QVector<kvGCode> tLines = m_gCodeFile.vector();
    int tMost = m_longestLine < 0 ? -1 : tLines.at(m_longestLine).Raw().size();
    for (; m_linesLookedAt < tLines.size(); ++m_linesLookedAt) {
        const int tSize = tLines.at(m_linesLookedAt).Raw().size();
        if (tSize > tMost) {
            tMost = tSize;
            m_longestLine = m_linesLookedAt;
        }
    }
}

void kvGCodeAnalysis::onCopyLines()
{
    QModelIndexList tRows = ui->gCodeTextEdit->selectionModel()->selectedRows();
    if (tRows.isEmpty())
        return;
    std::sort(tRows.begin(), tRows.end());
    QStringList tLines;
    tLines.reserve(tRows.size());
    for (const QModelIndex &tRow : qAsConst(tRows))
        tLines << tRow.data().toString();
    QGuiApplication::clipboard()->setText(tLines.join(QLatin1Char('\n')));
}

void kvGCodeAnalysis::updateGCodeTextEdit()
{
    const QVector<kvGCode> tLines = m_gCodeFile.vector();
    m_lines->setLines(tLines);
    if (m_longestLine < 0 || m_longestLine >= tLines.size())
        return;
    QTableView *tView = ui->gCodeTextEdit;
    // With the item's text margins, as the style draws them.
    const int tMargin
        = 2 * (tView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tView) + 1);
    const int tWidth
        = tView->fontMetrics().horizontalAdvance(tLines.at(m_longestLine).Raw()) + tMargin;
    tView->horizontalHeader()->resizeSection(
        0, qBound(1, tWidth, tView->horizontalHeader()->maximumSectionSize()));
}

void kvGCodeAnalysis::updateGCodeAnalysis()
{
    const kvGCodeFile &tFile = m_gCodeFile;
    const QString tValues[RowCount] = {
        Kv::millisecondsToTime(tFile.parseTime()),
        Kv::millisecondsToTime(tFile.analyzeTime()),
        QString::number(double(tFile.layerHeight()), 'g', 6),
        QString::number(tFile.vector().size()),
        QString::number(tFile.queue().size()),
        QString::number(tFile.comments().size()),
        QString::number(tFile.blanks().size()),
        QString::number(tFile.xMoves().size()),
        QString::number(tFile.yMoves().size()),
        QString::number(tFile.zMoves().size()),
        QString::number(tFile.gCommands().size()),
        QString::number(tFile.mCommands().size()),
        QString::number(tFile.tCommands().size()),
        QString::number(tFile.layers().size()),
        QString::number(tFile.eMoves().size()),
        QString::number(double(tFile.filamentUsedMM()), 'f', 1),
        QString::number(double(tFile.filamentUsedCM3()), 'f', 1),
    };
    for (int tRow = 0; tRow < RowCount; ++tRow)
        ui->analysisTableWidget->setItem(tRow, 0, new QTableWidgetItem(tValues[tRow]));
}

void kvGCodeAnalysis::onFileNameButtonClicked()
{
    const QString tPath = kvDialogs::openFileName(QStringLiteral("Select GCode File"),
        QDir::homePath(), QStringLiteral("Slic3r.exe (*.gcode)"), this);
    setFileName(QDir::toNativeSeparators(tPath));
}

void kvGCodeAnalysis::onGCodeAnalysisTextClicked()
{
    setFileName(QDir::toNativeSeparators(QStringLiteral(":/GCodeAnalysis.gcode")));
}
