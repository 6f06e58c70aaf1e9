/*
 * Keeps a static table that records, for each profile kind (print, printer, filament), the
 * profiles embedded as resources and whether each is already installed in the slicer's data
 * folder. validateSlic3rSettings rebuilds that table. copySlic3rSettings then writes the missing
 * embedded profiles, or all of them when overwriting, into the per-kind folders. It reads the
 * table as it stands, so validateSlic3rSettings must run first for anything to be copied. The
 * loadSlic3rSettings overloads list the installed .ini names into combo boxes or into name lists.
 */
#include "kvSlic3rSetting.h"

#include "kvLogging.h"
#include "kvPaths.h"
#include "kvPlatform.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSaveFile>

using namespace Kv::Defines;

// Keyed by kind; only validateSlic3rSettings fills it.
QHash<kvSlic3rSettingType, QVector<kvSlic3rSetting>> kvSlic3rSetting::InstalledSlic3rSettings;

kvSlic3rSetting::kvSlic3rSetting()
    : m_type(Slic3rSettingTypeNone)
    , m_found(false)
{ }

kvSlic3rSetting::kvSlic3rSetting(kvSlic3rSettingType pType, QFileInfo pResourceInfo, bool pFound)
    : m_type(pType)
    , m_found(pFound)
{
    // Also caches the file name that installed files are matched against.
    setResourceInfo(pResourceInfo);
}

void kvSlic3rSetting::setResourceInfo(QFileInfo pInfo)
{
    m_resourceInfo = pInfo;
    m_resourceName = pInfo.fileName();
}

void kvSlic3rSetting::setInstalledInfo(QFileInfo pInfo)
{
    m_installedInfo = pInfo;
    m_installedName = pInfo.fileName();
}

namespace {

// The kinds that are scanned and installed; None is not among them.
const kvSlic3rSettingType tKinds[]
    = {Slic3rSettingTypePrint, Slic3rSettingTypePrinter, Slic3rSettingTypeFilament};

QString kindFolder(kvSlic3rSettingType pType)
{
    // The data folder ends in a separator already: one separator between the two.
    return QDir::toNativeSeparators(QDir::cleanPath(
        Kv::Paths::Slic3rAppData + QDir::separator() + Kv::slic3rSettingTypeToString(pType)));
}

QStringList installedNames(kvSlic3rSettingType pType)
{
    // Joined without a separator, unlike kindFolder. A missing folder gives an empty list. Only
    // files matching *.ini are listed, sorted by name ignoring case.
    QDir tDir(Kv::Paths::Slic3rAppData + Kv::slic3rSettingTypeToString(pType));
    if (!tDir.exists())
        return {};
    return tDir.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

} // namespace

QString Kv::slic3rSettingTypeToString(kvSlic3rSettingType pType)
{
    switch (pType) {
    case Slic3rSettingTypeNone:
        return QStringLiteral("None");
    case Slic3rSettingTypePrint:
        return QStringLiteral("print");
    case Slic3rSettingTypePrinter:
        return QStringLiteral("printer");
    case Slic3rSettingTypeFilament:
        return QStringLiteral("filament");
    }
    // Reached only for a value outside the enum.
    return QString();
}

// Works in three passes: reset each kind to an empty list, add every resource entry as not found,
// then mark the entries whose file names exactly match an installed file. Installed files with no
// resource of the same name are left out of the table.
void Kv::validateSlic3rSettings()
{
    auto &tTable = kvSlic3rSetting::InstalledSlic3rSettings;
    tTable.clear();
    for (kvSlic3rSettingType tKind : tKinds)
        tTable.insert(tKind, {});

    for (kvSlic3rSettingType tKind : tKinds) {
        QVector<kvSlic3rSetting> &tList = tTable[tKind];
        const QDir tResources(QStringLiteral(":/") + slic3rSettingTypeToString(tKind));
        const QFileInfoList tEntries
            = tResources.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QFileInfo &tEntry : tEntries)
            tList.append(kvSlic3rSetting(tKind, tEntry, false));
    }

    for (kvSlic3rSettingType tKind : tKinds) {
        QDir tFolder(kindFolder(tKind));
        if (!tFolder.exists())
            continue;
        QVector<kvSlic3rSetting> &tList = tTable[tKind];
        const QFileInfoList tEntries
            = tFolder.entryInfoList({QStringLiteral("*.ini")}, QDir::Files);
        for (const QFileInfo &tEntry : tEntries) {
            // The suffix test is case-sensitive, so a file such as X.INI that the name filter lets
            // through is skipped.
            if (tEntry.suffix() != QLatin1String("ini"))
                continue;
            for (kvSlic3rSetting &tSetting : tList) {
                if (tSetting.ResourceName() == tEntry.fileName()) {
                    tSetting.setInstalledInfo(tEntry);
                    tSetting.setFound(true);
                    break;
                }
            }
        }
    }
}

namespace {

// Writes the embedded profile pSource to pTarget whole, or leaves it as it was; the
// system's reason when it could not.
QString installProfile(const QString &pSource, const QString &pTarget)
{
    QFile tSource(pSource);
    if (!tSource.open(QIODevice::ReadOnly))
        return tSource.errorString();
    // The whole embedded profile is read into memory before the target is opened.
    const QByteArray tData = tSource.readAll();
    QSaveFile tTarget(pTarget);
    // Unbuffered, so that a write that fails says why; a short write sets no error, and
    // writing the rest again gives its reason.
    if (!tTarget.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return tTarget.errorString();
    for (qint64 tDone = 0; tDone < tData.size();) {
        const qint64 tStep = tTarget.write(tData.constData() + tDone, tData.size() - tDone);
        // Returning before commit leaves the uncommitted QSaveFile to be discarded, so the old
        // target stays as it was.
        if (tStep <= 0)
            return tTarget.errorString();
        tDone += tStep;
    }
    // An empty string means the profile was installed.
    return tTarget.commit() ? QString() : tTarget.errorString();
}

} // namespace

namespace {

// A folder of the profile store that cannot be made, for the list of what was not installed.
bool makeFolder(const QString &pFolder, QStringList *pFailed)
{
    // mkpath also returns true when the folder already exists.
    if (QDir().mkpath(pFolder))
        return true;
    if (pFailed)
        *pFailed << QDir::toNativeSeparators(QDir::cleanPath(pFolder))
                + QStringLiteral(": the folder cannot be made, because ")
                + Kv::Platform::folderProblem(pFolder);
    return false;
}

} // namespace

// A folder that cannot be made stops the whole run and returns false. A single profile that fails
// to copy is only listed in pFailed and skipped, and the result stays true.
bool Kv::copySlic3rSettings(bool pOverwrite, QStringList *pFailed)
{
    // A fresh account may lack the parents of the slicer's folder too.
    if (!makeFolder(Kv::Paths::Slic3rAppData, pFailed))
        return false;

    // A copy of the table is walked, so the loop works on a fixed snapshot of it.
    const auto tTable = kvSlic3rSetting::InstalledSlic3rSettings;
    for (auto tKind = tTable.cbegin(); tKind != tTable.cend(); ++tKind) {
        const QString tFolder = kindFolder(tKind.key());
        for (const kvSlic3rSetting &tSetting : tKind.value()) {
            // Installed profiles are kept unless pOverwrite asks for fresh copies.
            if (tSetting.Found() && !pOverwrite)
                continue;
            const QString tTarget = tFolder + QDir::separator() + tSetting.ResourceName();
            if (!makeFolder(tFolder, pFailed))
                return false;
            // The profile there stays until its new copy is committed over it.
            const QString tProblem = installProfile(tSetting.ResourceInfo().filePath(), tTarget);
            if (!tProblem.isEmpty()) {
                qCDebug(lcPrintFile).noquote()
                    << QStringLiteral("File copy failed: \"%1\"").arg(tTarget);
                if (pFailed)
                    *pFailed << QDir::toNativeSeparators(tTarget) + QStringLiteral(": ") + tProblem;
                continue;
            }
            // Profiles are plain text files: rw-r--r--.
            if (QFile::setPermissions(tTarget,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther))
                qCDebug(lcPrintFile).noquote()
                    << QStringLiteral("File copy sucessful: \"%1\"").arg(tTarget);
        }
    }
    return true;
}

void Kv::loadSlic3rSettings(QComboBox *pPrint, QComboBox *pFilament, QComboBox *pPrinter)
{
    const std::pair<QComboBox *, kvSlic3rSettingType> tBoxes[] = {{pPrint, Slic3rSettingTypePrint},
        {pFilament, Slic3rSettingTypeFilament}, {pPrinter, Slic3rSettingTypePrinter}};
    // A null box is skipped. Each other box is emptied and then refilled with the installed names
    // of its kind.
    for (const auto &tBox : tBoxes) {
        if (!tBox.first)
            continue;
        tBox.first->clear();
        tBox.first->addItems(installedNames(tBox.second));
    }
}

void Kv::loadSlic3rSettings(
    QVector<QString> &pPrint, QVector<QString> &pFilament, QVector<QString> &pPrinter)
{
    // Each list is replaced outright; a kind whose folder is missing gives an empty list.
    pPrint = installedNames(Slic3rSettingTypePrint).toVector();
    pFilament = installedNames(Slic3rSettingTypeFilament).toVector();
    pPrinter = installedNames(Slic3rSettingTypePrinter).toVector();
}
