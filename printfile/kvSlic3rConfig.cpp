/*
 * Holds the settings for one slicer run: the slicer program path, the input and output files, the
 * names of the print, filament and printer profiles, and the print centre. Each setter and select
 * method emits ConfigChanged. Construction refreshes the shared lists of installed profile names
 * and then picks default profiles. toSlic3rString joins the three chosen profiles from the
 * slicer's data folder into one merged file and returns a quoted command line that loads it; when
 * that fails, it records the reason in m_problem through profileProblem. toSlic3rArguments
 * describes the same run as a list and relies on the merged file already being written.
 * skirtMargin reads the print and printer profiles on its own.
 */
#include "kvSlic3rConfig.h"

#include "kvLogging.h"
#include "kvPaths.h"
#include "kvSlic3rSetting.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QTextStream>

#include <cmath>
#include <limits>

// Static, so every instance shares these lists; each construction refills them from the installed
// profile folders.
QVector<QString> kvSlic3rConfig::PrintInis;
QVector<QString> kvSlic3rConfig::FilamentInis;
QVector<QString> kvSlic3rConfig::PrinterInis;

kvSlic3rConfig::kvSlic3rConfig(QObject *pParent)
    : QObject(pParent)
{
    // The lists are refreshed before the defaults are set. The defaults are set by name without
    // looking them up, so a default that is not installed only fails later, when toSlic3rString
    // tries to open it.
    Kv::loadSlic3rSettings(PrintInis, FilamentInis, PrinterInis);
    setPrintIni(QStringLiteral("Halvarn Low.ini"));
    setFilamentIni(QStringLiteral("Halvarn 1.75mm.ini"));
    setPrinterIni(QStringLiteral("Halvarn 6x6.ini"));
}

void kvSlic3rConfig::setPath(QString pPath)
{
    // The path is stored with native separators; toSlic3rString quotes it again when it builds the
    // command.
    m_path = QDir::toNativeSeparators(pPath);
    emit ConfigChanged();
}

void kvSlic3rConfig::setInput(QString pInput)
{
    m_input = pInput;
    emit ConfigChanged();
}

void kvSlic3rConfig::setOutput(QString pOutput)
{
    m_output = pOutput;
    emit ConfigChanged();
}

void kvSlic3rConfig::setPrintIni(QString pPrintIni)
{
    m_printIni = pPrintIni;
    emit ConfigChanged();
}

void kvSlic3rConfig::setFilamentIni(QString pFilamentIni)
{
    m_filamentIni = pFilamentIni;
    // An empty name keeps the one selectFilament looked for in vain.
    if (!pFilamentIni.isEmpty())
        m_askedFilamentIni.clear();
    emit ConfigChanged();
}

void kvSlic3rConfig::setPrinterIni(QString pPrinterIni)
{
    m_printerIni = pPrinterIni;
    if (!pPrinterIni.isEmpty())
        m_askedPrinterIni.clear();
    emit ConfigChanged();
}

void kvSlic3rConfig::setPrintCenter(kvVector3D pPrintCenter)
{
    m_printCenter = pPrintCenter;
    emit ConfigChanged();
}

// Only the first occurrence of pQuality in each entry is tested. It must have at least one
// character before it and must end right where ".ini" starts. Example: for "Low", the entry
// "Halvarn Low.ini" gives 8, and ".ini" is at 11 = 8 + 3, so it is chosen. "Low.ini" gives 0 and
// is skipped. An empty pQuality or no match leaves the print profile unchanged and emits nothing.
void kvSlic3rConfig::selectQuality(QString pQuality)
{
    for (const QString &tEntry : qAsConst(PrintInis)) {
        const int tAt = tEntry.indexOf(pQuality);
        if (tAt > 0 && tEntry.indexOf(QLatin1String(".ini")) == tAt + pQuality.length()) {
            setPrintIni(tEntry);
            return;
        }
    }
}

// Unlike setPrinterIni, this accepts only an installed name. On a miss it clears the printer
// profile and keeps the trimmed name, so profileProblem can name what is missing.
void kvSlic3rConfig::selectPrinter(QString pName)
{
    const QString tFound = findIni(PrinterInis, pName);
    m_printerIni = tFound;
    m_askedPrinterIni = tFound.isEmpty() ? pName.trimmed() : QString();
    emit ConfigChanged();
}

void kvSlic3rConfig::selectFilament(QString pName)
{
    const QString tFound = findIni(FilamentInis, pName);
    m_filamentIni = tFound;
    m_askedFilamentIni = tFound.isEmpty() ? pName.trimmed() : QString();
    emit ConfigChanged();
}

// The name is trimmed and compared exactly, case-sensitively, with each entry. An empty list or an
// untrimmed empty name returns an empty string at once.
QString kvSlic3rConfig::findIni(QVector<QString> &pList, QString pName)
{
    const QString tName = pName.trimmed();
    if (pList.isEmpty() || pName.isEmpty())
        return QString();
    for (const QString &tEntry : qAsConst(pList)) {
        if (tEntry == tName)
            return tEntry;
    }
    return QString();
}

// The message is chosen in order: no name at all; no chosen name or no file there; a folder; any
// other read failure. Example: after selectFilament("PLA") finds nothing, the name is empty and
// pAsked is "PLA", giving "The filament profile "PLA" is missing from …filament."
QString kvSlic3rConfig::profileProblem(
    const QString &pKind, const QString &pPath, const QString &pName, const QString &pAsked)
{
    const QString tName = pName.isEmpty() ? pAsked : pName;
    if (tName.isEmpty())
        return QStringLiteral("No %1 profile is chosen.").arg(pKind);
    const QFileInfo tInfo(pPath);
    if (pName.isEmpty() || !tInfo.exists())
        return QStringLiteral("The %1 profile \"%2\" is missing from %3.")
            .arg(pKind, tName, QDir::toNativeSeparators(Kv::Paths::Slic3rAppData + pKind));
    if (tInfo.isDir())
        return QStringLiteral("Cannot read the %1 profile %2: it is a folder.")
            .arg(pKind, QDir::toNativeSeparators(pPath));
    QFile tFile(pPath);
    // The file is opened only so that errorString reports why it cannot be read.
    tFile.open(QIODevice::ReadOnly);
    return QStringLiteral("Cannot read the %1 profile %2: %3.")
        .arg(pKind, QDir::toNativeSeparators(pPath), tFile.errorString());
}

QString kvSlic3rConfig::toSlic3rString()
{
    // Cleared first so that a call that succeeds leaves no reason behind.
    m_problem.clear();
    const QString tMergedPath = mergedFilePath();
    // The application's data folder may not exist yet on a fresh account.
    QDir().mkpath(QFileInfo(tMergedPath).absolutePath());
    QFile tMerged(tMergedPath);
    if (!tMerged.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCDebug(lcPrintFile) << "toSlic3rString:: not open!";
        m_problem = QStringLiteral("Cannot write the merged profile file %1: %2.")
                        .arg(QDir::toNativeSeparators(tMergedPath), tMerged.errorString());
        return QString();
    }
    QTextStream tOut(&tMerged);
    tOut.setCodec("UTF-8");

    const QString tSep = QDir::separator();
    const struct
    {
        QString kind;
        QString name;
        // The print profile has no asked name, because selectQuality records none.
        QString asked;
    } tProfiles[] = {{QStringLiteral("print"), m_printIni, QString()},
        {QStringLiteral("filament"), m_filamentIni, m_askedFilamentIni},
        {QStringLiteral("printer"), m_printerIni, m_askedPrinterIni}};
    const QString tCenter = QStringLiteral("print_center = ") + printCenterText();

    // Profiles are written in the order print, filament, printer. If one cannot be opened, the
    // merged file keeps the lines already written and no command is returned.
    for (const auto &tKind : tProfiles) {
        const QString tPath = Kv::Paths::Slic3rAppData + tKind.kind + tSep + tKind.name;
        QFile tProfile(tPath);
        // An empty name names the kind folder itself, which is no profile.
        if (QFileInfo(tPath).isDir() || !tProfile.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qCDebug(lcPrintFile).noquote() << "failed to open: " + tPath;
            m_problem = profileProblem(tKind.kind, tPath, tKind.name, tKind.asked);
            return QString();
        }
        QTextStream tIn(&tProfile);
        tIn.setCodec("UTF-8");
        QString tLine;
        while (tIn.readLineInto(&tLine)) {
            // Only lines whose first character is '#' are dropped. Any line that contains
            // print_center anywhere is replaced by the configured centre.
            if (tLine.startsWith(QLatin1Char('#')))
                continue;
            if (tLine.contains(QLatin1String("print_center")))
                tOut << tCenter << '\n';
            else
                tOut << tLine << '\n';
        }
    }
    tOut.flush();
    tMerged.close();

    const auto tQuoted = [](const QString &pText) {
        return QLatin1Char('"') + QDir::toNativeSeparators(pText) + QLatin1Char('"');
    };
    // Each path is wrapped in double quotes, for example "…slic3r" --load "…Kestrova.ini" -o
    // "out.gcode" "in.stl". The trailing space is then trimmed.
    const QString tCommand = tQuoted(m_path) + QLatin1Char(' ') + QStringLiteral("--load ")
        + tQuoted(tMergedPath) + QLatin1Char(' ') + QStringLiteral("-o ") + tQuoted(m_output)
        + QLatin1Char(' ') + tQuoted(m_input) + QLatin1Char(' ');
    return tCommand.trimmed();
}

// This only names the merged file, so it needs toSlic3rString to have written it. Each argument is
// a separate list element, so nothing is quoted.
QStringList kvSlic3rConfig::toSlic3rArguments() const
{
    // Slic3r 1.3 ignores print_center in a loaded profile; the option is obeyed.
    return {QStringLiteral("--load"), QDir::toNativeSeparators(mergedFilePath()),
        QStringLiteral("-o"), QDir::toNativeSeparators(m_output), QStringLiteral("--print-center"),
        printCenterText(), QDir::toNativeSeparators(m_input)};
}

QString kvSlic3rConfig::mergedFilePath()
{
    // Joined without a separator of its own, so the path depends on KestrovaAppData ending in one.
    return Kv::Paths::KestrovaAppData + QStringLiteral("Kestrova.ini");
}

namespace {

// The "key = value" lines of a slicer profile; empty when it cannot be read.
QHash<QString, QString> profileValues(const QString &pPath)
{
    // Only lines with '=' after their first character and not starting with '#' are kept, with key
    // and value trimmed. A later duplicate key replaces an earlier one. Example: "layer_height =
    // 0.2" gives "layer_height" → "0.2".
    QHash<QString, QString> tValues;
    QFile tFile(pPath);
    if (QFileInfo(pPath).isDir() || !tFile.open(QIODevice::ReadOnly | QIODevice::Text))
        return tValues;
    QTextStream tIn(&tFile);
    tIn.setCodec("UTF-8");
    QString tLine;
    while (tIn.readLineInto(&tLine)) {
        const int tEquals = tLine.indexOf(QLatin1Char('='));
        if (tEquals > 0 && !tLine.startsWith(QLatin1Char('#')))
            tValues.insert(tLine.left(tEquals).trimmed(), tLine.mid(tEquals + 1).trimmed());
    }
    return tValues;
}

// A length in millimetres, or a percentage of pWhole; pDefault when the text is neither, or
// below pLeast (a width of 0 leaves it to the slicer).
double profileLength(const QString &pText, double pWhole, double pDefault, double pLeast)
{
    bool tOk = false;
    const bool tPercent = pText.endsWith(QLatin1Char('%'));
    // The C locale always reads '.' as the decimal point, whatever the user's locale. Empty or
    // unreadable text fails and gives pDefault. Example: "150%" with pWhole 0.2 gives 0.3.
    double tValue = QLocale::c().toDouble(tPercent ? pText.chopped(1) : pText, &tOk);
    if (tPercent)
        tValue = tValue * pWhole / 100.0;
    return tOk && std::isfinite(tValue) && tValue >= pLeast ? tValue : pDefault;
}

} // namespace

float kvSlic3rConfig::skirtMargin() const
{
    const QString tSep = QDir::separator();
    const QHash<QString, QString> tPrint
        = profileValues(Kv::Paths::Slic3rAppData + QStringLiteral("print") + tSep + m_printIni);
    // No print profile name, or an unreadable or empty file, gives a margin of 0.
    if (m_printIni.isEmpty() || tPrint.isEmpty())
        return 0.0f;
    const QHash<QString, QString> tPrinter
        = profileValues(Kv::Paths::Slic3rAppData + QStringLiteral("printer") + tSep + m_printerIni);
    // Slic3r's own defaults stand for what a profile leaves out; a width of 0 is its own.
    const double tLine = std::numeric_limits<double>::min();
    const double tNozzle = profileLength(
        tPrinter.value(QStringLiteral("nozzle_diameter")).section(QLatin1Char(','), 0, 0), 0.0, 0.4,
        tLine);
    const double tLayer
        = profileLength(tPrint.value(QStringLiteral("layer_height")), 0.0, 0.3, tLine);
    const double tFirstLayer
        = profileLength(tPrint.value(QStringLiteral("first_layer_height")), tLayer, 0.35, tLine);
    const double tWidth = profileLength(tPrint.value(QStringLiteral("first_layer_extrusion_width")),
        tFirstLayer, 2.0 * tNozzle, tLine);
    // Text that is not a number reads as 0, a negative count is raised to 0, and an absent key
    // counts as 1 loop.
    const int tLoops = qMax(0, tPrint.value(QStringLiteral("skirts"), QStringLiteral("1")).toInt());
    const double tSkirt
        = profileLength(tPrint.value(QStringLiteral("skirt_distance")), 0.0, 6.0, 0.0);
    const double tBrim = profileLength(tPrint.value(QStringLiteral("brim_width")), 0.0, 0.0, 0.0);
    // Slic3r lays the skirt's first loop one line beyond the distance (or the brim), every
    // further loop one line further out.
    double tReach = tBrim;
    // Example with only skirts = 1 and skirt_distance = 6 set: the width falls back to 2 × 0.4 =
    // 0.8, the reach is max(0, 6 + 0.8) = 6.8, and 6.8 + 0.4 = 7.2 is returned. With no loops and
    // no brim, the reach is 0 and so is the margin.
    if (tLoops > 0)
        tReach = qMax(tReach, qMax(tSkirt, tBrim) + tLoops * tWidth);
    return tReach > 0.0 ? float(tReach + tWidth / 2.0) : 0.0f;
}

QString kvSlic3rConfig::printCenterText() const
{
    // Written as "x,y" with up to six significant digits; z is not used. Example: a centre of
    // (100, 100) gives "100,100".
    return QString::number(double(m_printCenter.x()), 'g', 6) + QLatin1Char(',')
        + QString::number(double(m_printCenter.y()), 'g', 6);
}
