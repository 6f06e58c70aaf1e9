#include "kvGCodeAnalysis.h"

#include "kvDialogs.h"
#include "kvGCodeLinesModel.h"
#include "kvHelpers.h"
#include "kvPlatform.h"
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
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <limits>
#include <new>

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

    // One row a line, as high as the text, and the column as wide as the widest line drawn.
    // Without kerning a line of plain characters is as wide as they add up to.
    m_lines = new kvGCodeLinesModel(this);
    QTableView *tView = ui->gCodeTextEdit;
    QFont tFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    tFont.setKerning(false);
    tView->setFont(tFont);
    const QFontMetricsF tMetrics(tView->font());
    for (int tChar = 0x20; tChar < 0x7F; ++tChar)
        m_charWidths[tChar] = tMetrics.horizontalAdvance(QChar(tChar));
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
    // Closed by its button, the window's close or Escape.
    connect(this, &QDialog::finished, this, &kvGCodeAnalysis::onClosed);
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
    dropAnalysis();
    m_gCodeFile.setFileName(pFileName);
    m_reading = m_gCodeFile.beginParse();
    m_gCodeFile.beginAnalyze();
    m_analysing = true;
    onAnalysisStep();
}

void kvGCodeAnalysis::dropAnalysis()
{
    m_stepTimer.stop();
    m_analysing = false;
    m_reading = false;
    m_lines->setLines(QVector<kvGCode>());
    ui->analysisTableWidget->clearContents();
    ui->analysisProgressBar->hide();
    ui->analysisProgressBar->setValue(0);
    m_gCodeFile.clear();
    m_widestLine = 0;
    m_linesLookedAt = 0;
}

void kvGCodeAnalysis::onClosed()
{
    // Nothing of a file is held while the dialog is not shown. Its lines were millions of
    // small pieces, whose pages the heap would keep.
    dropAnalysis();
    Kv::Platform::returnFreedMemory();
}

void kvGCodeAnalysis::refuse(const QString &pReason)
{
    dropAnalysis();
    Kv::Platform::returnFreedMemory();
    kvDialogs::warning(QStringLiteral("G-Code Analysis"),
        QStringLiteral("Cannot analyse %1: %2.").arg(m_FileName, pReason), this);
}

void kvGCodeAnalysis::onAnalysisStep()
{
    // The limits keep a file within memory; a machine short of it still leaves the program
    // working.
    try {
        analysisStep();
    } catch (const std::bad_alloc &) {
        refuse(QStringLiteral("there is not enough memory to analyse it"));
    }
}

void kvGCodeAnalysis::analysisStep()
{
    m_reading = m_reading && m_gCodeFile.parseStep(StepBytes);
    m_gCodeFile.analyzeNewLines();
    measureNewLines();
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
    // A file not read whole (not opened, read in part, changed while it was read, too
    // large) gives no analysis.
    const QString tFailure = m_gCodeFile.readFailure();
    if (!tFailure.isEmpty()) {
        refuse(tFailure);
        return;
    }
    updateGCodeTextEdit();
    updateGCodeAnalysis();
}

// While the lines are fresh in memory. A line of printable ASCII characters is added up
// from their widths; any other (a tab, a wide or a combined character) is laid out as the
// view draws it.
void kvGCodeAnalysis::measureNewLines()
{
    const QVector<kvGCode> tLines = m_gCodeFile.vector();
    for (; m_linesLookedAt < tLines.size(); ++m_linesLookedAt) {
        const QString tLine = tLines.at(m_linesLookedAt).Raw();
        qreal tWidth = 0;
        for (const QChar tChar : tLine) {
            const ushort tCode = tChar.unicode();
            if (tCode < 0x20 || tCode >= 0x7F) {
                tWidth = drawnWidth(tLine);
                break;
            }
            tWidth += m_charWidths[tCode];
        }
        m_widestLine = qMax(m_widestLine, tWidth);
    }
}

qreal kvGCodeAnalysis::drawnWidth(const QString &pLine) const
{
    QTextLayout tLayout(pLine, ui->gCodeTextEdit->font());
    tLayout.beginLayout();
    QTextLine tLine = tLayout.createLine();
    qreal tWidth = 0;
    while (tLine.isValid()) {
        tLine.setLineWidth(std::numeric_limits<int>::max() / 256);
        tWidth = qMax(tWidth, tLine.naturalTextWidth());
        tLine = tLayout.createLine();
    }
    tLayout.endLayout();
    return tWidth;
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
    m_lines->setLines(m_gCodeFile.vector());
    QTableView *tView = ui->gCodeTextEdit;
    // With the item's text margins, as the style draws them.
    const int tMargin
        = 2 * (tView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tView) + 1);
    const qreal tWidth = qCeil(m_widestLine) + tMargin;
    tView->horizontalHeader()->resizeSection(
        0, int(qBound(qreal(1), tWidth, qreal(tView->horizontalHeader()->maximumSectionSize()))));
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
