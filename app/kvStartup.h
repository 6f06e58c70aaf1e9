#pragma once

#include "kvPlatform.h"

#include <QStringList>

class kvApplication;

namespace Kv {
namespace Startup {
// Application identity, path and version globals, and the default slicer profiles.
// False when a slicer profile folder cannot be made; the program then ends at once.
// pFailed, when given, gets the profiles that could not be installed, each with why.
bool prepare(QStringList *pFailed = nullptr);
// Why the slicer profiles could not be installed, for the user.
QString profileProblem();
// Which profiles pFailed could not be installed and why, for the user.
QString profilesNotInstalled(const QStringList &pFailed);
// The program after its application object exists: start-up, the main window and the
// event loop. A failed start-up is told to the user and ends with exit code 1.
int run(kvApplication &pApp);
} // namespace Startup
} // namespace Kv
