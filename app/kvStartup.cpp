/*
 * Start-up sets the application identity, initialises paths and globals, checks and installs the
 * default slicer profiles, then runs the main window. prepare fails only when copySlic3rSettings
 * reports failure. run turns that into a critical message naming a profile-store folder, then
 * exits with code 1. Single profiles that fail to install give only a warning, and the program
 * goes on.
 */
#include "kvStartup.h"

#include "kvApplication.h"
#include "kvDialogs.h"
#include "kvGlobal.h"
#include "kvMainWindow.h"
#include "kvPaths.h"
#include "kvSlic3rSetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Kv {
namespace Startup {

bool prepare(QStringList *pFailed)
{
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    // Both names are set before the path and global set-up that follow.
    QCoreApplication::setOrganizationName(QString());
    Kv::Paths::Initalize();
    Kv::Global::Initalize();
    Kv::validateSlic3rSettings();
    if (!Kv::copySlic3rSettings(false, pFailed))
        return false;
    // The second validation shows what the copy wrote.
    Kv::validateSlic3rSettings();
    return true;
}

QString profileProblem()
{
    // The first folder of the profile store that is missing is the one that could not be made.
    QString tFolder = QDir::cleanPath(QDir::fromNativeSeparators(Kv::Paths::Slic3rAppData));
    // A missing root is named itself. Otherwise the first missing folder among print, filament and
    // printer is named, and the root when all three exist. For example, when print exists and
    // filament does not, the filament folder is named.
    if (QFileInfo(tFolder).isDir()) {
        for (const auto tKind : {Kv::Defines::Slic3rSettingTypePrint,
                 Kv::Defines::Slic3rSettingTypeFilament, Kv::Defines::Slic3rSettingTypePrinter}) {
            const QString tKindFolder
                = tFolder + QLatin1Char('/') + slic3rSettingTypeToString(tKind);
            if (!QFileInfo(tKindFolder).isDir()) {
                tFolder = tKindFolder;
                break;
            }
        }
    }
    return QStringLiteral("Kestrova cannot install its Slic3r profiles: the folder ")
        + QDir::toNativeSeparators(tFolder) + QStringLiteral(" cannot be made, because ")
        + Kv::Platform::folderProblem(tFolder)
        + QStringLiteral(". Make that place a writable folder, then start Kestrova again.");
}

QString profilesNotInstalled(const QStringList &pFailed)
{
    QStringList tFailed = pFailed;
    tFailed.sort();
    int tEmbedded = 0;
    // The total counts the embedded profiles of every kind. For example, 3 failures among 40
    // profiles read "cannot install 3 of its 40".
    for (const auto &tKind : qAsConst(kvSlic3rSetting::InstalledSlic3rSettings))
        tEmbedded += tKind.size();
    return QStringLiteral("Kestrova cannot install %1 of its %2 Slic3r profiles:\n")
               .arg(tFailed.size())
               .arg(tEmbedded)
        + tFailed.join(QLatin1Char('\n'))
        + QStringLiteral("\nA slice that needs one of them fails until it is installed. Mend "
                         "the cause, then start Kestrova again.");
}

int run(kvApplication &pApp)
{
    QStringList tFailed;
    if (!prepare(&tFailed)) {
        kvDialogs::critical(QStringLiteral("Slic3r Profiles"), profileProblem());
        return 1;
    }
    // The program goes on: every other profile slices as ever.
    if (!tFailed.isEmpty())
        kvDialogs::warning(QStringLiteral("Slic3r Profiles"), profilesNotInstalled(tFailed));
    kvMainWindow tWindow;
    // A logout, a shutdown or a closed terminal ends the program as File > Exit does.
    Kv::Platform::watchEndSignals(&tWindow, [&tWindow](int) { tWindow.exitProgram(); });
    tWindow.show();
    pApp.setMainWindow(&tWindow);
    const int tCode = pApp.exec();
    // The application's pointer is cleared before tWindow is destroyed on return.
    pApp.setMainWindow(nullptr);
    return tCode;
}

} // namespace Startup
} // namespace Kv
