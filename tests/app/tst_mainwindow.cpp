/*
 * Drives kvMainWindow through QtTest with no printer attached. An empty port provider keeps
 * discovery from finding any device, and in most tests a KvTest::DialogRecorder records each
 * dialog request and hands back answers queued in advance, in place of a user. Each test builds a
 * window, acts on it through named child widgets and actions (clicks, key presses, drops, menu
 * triggers), then checks the status line, the loaded kvPrinterFile, the GL models and the dialogs
 * asked for. The helpers in the anonymous namespace write and measure ASCII STL files, and they
 * scope changes to the default locale and to environment variables so that a test puts back what
 * it changed. Each slot ending in _data supplies the rows for the slot of the same name.
 */
#include "kvDebugWindow.h"
#include "kvDialogRecorder.h"
#include "kvGLModel.h"
#include "kvGLWindow.h"
#include "kvGlobal.h"
#include "kvLogger.h"
#include "kvMainWindow.h"
#include "kvPaths.h"
#include "kvPlatform.h"
#include "kvPrinter.h"
#include "kvPrinterFile.h"
#include "kvSlic3rConfig.h"
#include "kvSliceOptions.h"
#include "kvStartup.h"
#include "kvTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>

#include <memory>

using KvTest::writeFile;

namespace {

// The answer that the logo's password prompt accepts. password() checks that the same text in
// another case is refused.
const QString Password = QStringLiteral("HalvarnKestrova");

// Finds a child by object name or stops the whole run. A renamed widget then fails at once with
// its name, instead of as a null pointer dereferenced somewhere later.
template <typename T> T *child(kvMainWindow &pWindow, const char *pName)
{
    T *tChild = pWindow.findChild<T *>(QString::fromLatin1(pName));
    if (!tChild)
        qFatal("no child %s", pName);
    return tChild;
}

// The debug menu counts as shown when its action in the menu bar is visible. The menu object
// exists in both states, because child<> would stop the run otherwise.
bool debugMenuShown(kvMainWindow &pWindow)
{
    return child<QMenu>(pWindow, "debugMenu")->menuAction()->isVisible();
}

// Shows the window with its 3D view left undrawn: these tests are about the controls, and
// the software GL's code generator deadlocks under the sanitizers' full unwind.
void showControls(kvMainWindow &pWindow)
{
    pWindow.glWindow()->hide();
    pWindow.show();
}

// Clicks the shown window where pPos of the logo lies, as the mouse would.
void clickLogo(kvMainWindow &pWindow, QPoint pPos)
{
    // Only a hidden window is shown and waited for, so a test can click the logo more than once on
    // one window.
    if (!pWindow.isVisible()) {
        showControls(pWindow);
        if (!QTest::qWaitForWindowExposed(&pWindow))
            qFatal("window not exposed");
    }
    // pPos is in the logo's own coordinates. mapTo turns it into window coordinates because the
    // click is sent to the window's QWindow handle, so the press reaches whichever widget lies
    // under that point, as a real one does.
    QLabel *tLogo = child<QLabel>(pWindow, "lHVLogo");
    QTest::mouseClick(
        pWindow.windowHandle(), Qt::LeftButton, Qt::NoModifier, tLogo->mapTo(&pWindow, pPos));
}

// An ASCII STL of the box from the origin to pSize, written by hand.
bool writeBoxSTL(const QString &pPath, QVector3D pSize)
{
    // Writes twelve triangles, two for each of the six faces, with every normal written as zero.
    QFile tFile(pPath);
    if (!tFile.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // Corners 0 to 3 are the bottom face at z = 0 and corners 4 to 7 the top face at z; corner i +
    // 4 lies above corner i. For a size of (10, 20, 40), corner 6 is (10, 20, 40).
    const float x = pSize.x(), y = pSize.y(), z = pSize.z();
    const QVector3D c[8]
        = {{0, 0, 0}, {x, 0, 0}, {x, y, 0}, {0, y, 0}, {0, 0, z}, {x, 0, z}, {x, y, z}, {0, y, z}};
    // The pairs are the bottom, the top, then the sides at y = 0, y = y, x = x and x = 0. For
    // example, {0, 1, 5} and {0, 5, 4} use the four corners whose y is 0.
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
        {2, 3, 7}, {2, 7, 6}, {1, 2, 6}, {1, 6, 5}, {3, 0, 4}, {3, 4, 7}};
    QTextStream tOut(&tFile);
    tOut << "solid box\n";
    for (const auto &t : f) {
        tOut << " facet normal 0 0 0\n  outer loop\n";
        for (int i : t)
            tOut << "   vertex " << c[i].x() << ' ' << c[i].y() << ' ' << c[i].z() << '\n';
        tOut << "  endloop\n endfacet\n";
    }
    tOut << "endsolid box\n";
    return true;
}

// The box around every "vertex" line of an ASCII STL file.
kvBoundingBox stlBox(const QString &pPath)
{
    // A file that cannot be opened gives the empty box, so callers check isEmpty rather than a
    // separate flag.
    kvBoundingBox tBox;
    QFile tFile(pPath);
    if (!tFile.open(QIODevice::ReadOnly | QIODevice::Text))
        return tBox;
    while (!tFile.atEnd()) {
        // simplified drops the leading blanks and joins runs of spaces, so "   vertex 1 2 3"
        // splits into exactly four words. The facet, loop and solid lines never start with
        // "vertex" and are skipped.
        const QStringList tWords
            = QString::fromLatin1(tFile.readLine()).simplified().split(QLatin1Char(' '));
        if (tWords.size() == 4 && tWords.first() == QLatin1String("vertex"))
            tBox.add(tWords.at(1).toFloat(), tWords.at(2).toFloat(), tWords.at(3).toFloat());
    }
    return tBox;
}

// Loads pPath as the user does: File > Load Model, its dialog answered with the path.
void loadThroughMenu(kvMainWindow &pWindow, KvTest::DialogRecorder &pDialogs, const QString &pPath)
{
    // The answer is queued before the trigger because the action's file dialog takes it from this
    // queue while the trigger runs.
    pDialogs.answers << pPath;
    child<QAction>(pWindow, "fileMenuLoadModel")->trigger();
}

QByteArray fileBytes(const QString &pPath)
{
    QFile tFile(pPath);
    // Any unreadable path gives an empty array. The _data functions use the result directly as
    // file content.
    return tFile.open(QIODevice::ReadOnly) ? tFile.readAll() : QByteArray();
}

// Handles pending events a few rounds: a layout request reaches one parent per round.
void settleLayout()
{
    // A fixed number of rounds, not a wait on a condition: callers read the window's geometry
    // right after and have nothing else to wait for.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A folder path of some 380 characters in pDir; not made.
QString longFolder(const QTemporaryDir &pDir)
{
    // Each pass adds 26 characters, and the loop stops at the first length of 360 or more. The
    // result is therefore 360 to 385 characters, depending on the temporary path. For example, a
    // start of 350 characters ends at 376.
    QString tPath = pDir.path();
    while (tPath.size() < 360)
        tPath += QStringLiteral("/a-folder-with-a-long-name");
    return tPath;
}

// The default locale is pLocale for as long as it lives.
class DefaultLocale
{
public:
    // m_previous is default-constructed before this body runs, and a default QLocale is the
    // default locale in force at that moment. It therefore holds the locale that was in use before
    // setDefault.
    explicit DefaultLocale(const QLocale &pLocale) { QLocale::setDefault(pLocale); }
    // Restoring in the destructor also covers a failed QCOMPARE, which returns early from the
    // test, so later tests never inherit the changed locale.
    ~DefaultLocale() { QLocale::setDefault(m_previous); }

private:
    const QLocale m_previous;
};

// An environment variable set to pValue for as long as it lives.
class EnvironmentValue
{
public:
    // Both whether the variable was set and its old value are kept, because an unset variable and
    // one set to an empty value differ to the programs that read it. The destructor restores
    // whichever state it found.
    EnvironmentValue(const char *pName, const QByteArray &pValue)
        : m_name(pName)
        , m_set(qEnvironmentVariableIsSet(pName))
        , m_previous(qgetenv(pName))
    {
        qputenv(pName, pValue);
    }
    ~EnvironmentValue()
    {
        if (m_set)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    // Points at the caller's string. Here that is always a literal, which outlives the object.
    const char *m_name;
    bool m_set;
    QByteArray m_previous;
};

// One facet, a unit right triangle in the z = 0 plane. Tests copy it and replace its vertex lines
// to build odd parts.
const QByteArray OneFacet = " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n"
                            "   vertex 1 0 0\n   vertex 0 1 0\n  endloop\n endfacet\n";

} // namespace

// The GL driver is built without frame pointers: a full unwind lets the leak check see
// its lifetime allocations as the driver's, which the suppressions cover.
extern "C" const char *__asan_default_options()
{
    // The sanitizer runtime reads these options once at startup. Without AddressSanitizer nothing
    // calls this function.
    return "fast_unwind_on_malloc=0";
}

// QtTest runs each private slot as a test in declaration order: initTestCase once before all of
// them, and init before each one.
class tst_mainwindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // An empty port list keeps the window's printer polling from ever finding a device.
        // startsIdle relies on this to see only the searching item in the printer box.
        kvMainWindow::setPortProvider([] { return QVector<kvMainWindow::PortInfo>(); });
        // Startup::prepare has to succeed before any window is built. A failure here in
        // initTestCase stops every test.
        QVERIFY(Kv::Startup::prepare());
    }
    // DeveloperMode is a global that the "right" row of password() turns on. Without this reset,
    // the next test's window would start with the debug menu shown.
    void init() { Kv::Global::DeveloperMode = false; }

    void startsIdle()
    {
        KvTest::DialogRecorder tDialogs;
        // The printer types table is loaded by hand, so that the check after the window is gone
        // has a table to see emptied.
        kvPrinter::loadPrinterTypes(
            QStringLiteral(KV_SOURCE_DIR) + QStringLiteral("/resources/kvPrinterSettings.ini"));
        QVERIFY(!kvPrinter::PrinterTypes.isEmpty());
        {
            // An inner scope, so the window is destroyed before the checks that follow it.
            kvMainWindow tWindow;
            QCOMPARE(tWindow.windowTitle(), QStringLiteral("Kestrova (v1.2.3)"));
            QCOMPARE(tWindow.statusMessage(), QStringLiteral("No printer selected."));
            auto *tBox = child<QComboBox>(tWindow, "printerSelectionComboBox");
            // With no ports listed, the printer box holds only its searching placeholder item.
            QCOMPARE(tBox->count(), 1);
            QCOMPARE(tBox->itemText(0), QStringLiteral("Searching for printers..."));
            QVERIFY(tWindow.isPollingPrinters());
            QVERIFY(!debugMenuShown(tWindow));
            QVERIFY(!child<QAction>(tWindow, "fileMenuBatchLoad")->isVisible());
            QVERIFY(!child<QAction>(tWindow, "toolsMenuGLDebug")->isVisible());
            QVERIFY(!child<QAction>(tWindow, "toolsMenuGCodeAnalysis")->isVisible());
            QCOMPARE(child<QLabel>(tWindow, "extruder0Label")->text(), QStringLiteral("EXTRUDER"));
            QCOMPARE(child<QLineEdit>(tWindow, "leXRot")->text(), QStringLiteral("0.0"));
            QCOMPARE(
                child<QComboBox>(tWindow, "qualityComboBox")->currentText(), QStringLiteral("Low"));
            // Building the window leaves the application's writable data folder in place.
            QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::DataLocation)).exists());
        }
        // Destroying the window emptied the static kvPrinter::PrinterTypes table.
        QVERIFY(kvPrinter::PrinterTypes.isEmpty());
        // Starting with no printer asks the user nothing.
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void logoPrompt_data()
    {
        // Positions are in the logo's own coordinates. The prompting area runs from (20, 418) to
        // (35, 440) with both corners included, and each refused row lies one pixel beyond one
        // edge: x 19 or 36, y 417 or 441.
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<bool>("prompts");
        QTest::newRow("top left corner") << QPoint(20, 418) << true;
        QTest::newRow("bottom right corner") << QPoint(35, 440) << true;
        QTest::newRow("left of it") << QPoint(19, 430) << false;
        QTest::newRow("right of it") << QPoint(36, 430) << false;
        QTest::newRow("above it") << QPoint(27, 417) << false;
        QTest::newRow("below it") << QPoint(27, 441) << false;
    }
    void logoPrompt()
    {
        QFETCH(QPoint, position);
        QFETCH(bool, prompts);
        KvTest::DialogRecorder tDialogs;
        // No answer is queued, so the prompt is recorded but gets nothing back, and developer mode
        // has to stay off.
        kvMainWindow tWindow;
        clickLogo(tWindow, position);
        QCOMPARE(tDialogs.requests.size(), prompts ? 1 : 0);
        if (prompts) {
            const kvDialogs::Request &tRequest = tDialogs.requests.first();
            // A text prompt with password echo, titled Debug.
            QCOMPARE(tRequest.kind, kvDialogs::Text);
            QCOMPARE(tRequest.title, QStringLiteral("Debug"));
            QCOMPARE(tRequest.text, QStringLiteral("Dev Password:"));
            QVERIFY(tRequest.password);
        }
        QVERIFY(!Kv::Global::DeveloperMode);
    }

    void password_data()
    {
        // A QVariant, so that the cancelled row can give no answer at all.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("developer");
        QTest::newRow("right") << QVariant(Password) << true;
        QTest::newRow("other case") << QVariant(Password.toLower()) << false;
        // An empty QVariant is what the recorder hands back for a cancelled prompt. The "other
        // case" row shows that the match is case sensitive.
        QTest::newRow("cancelled") << QVariant() << false;
    }
    void password()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, developer);
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        tDialogs.answers << answer;
        // (25, 430) lies inside the prompting area given by the logoPrompt rows.
        clickLogo(tWindow, QPoint(25, 430));
        QCOMPARE(Kv::Global::DeveloperMode, developer);
        QCOMPARE(debugMenuShown(tWindow), developer);
        QCOMPARE(child<QAction>(tWindow, "toolsMenuGLDebug")->isVisible(), developer);
        QCOMPARE(child<QAction>(tWindow, "fileMenuBatchLoad")->isVisible(), developer);
        // The ortho button stays hidden whether or not developer mode turns on.
        QVERIFY(child<QWidget>(tWindow, "orthoButton")->isHidden());

        // Other events and other objects pass.
        QEvent tEnter(QEvent::Enter);
        // The filter is called through QObject, where eventFilter is public, whatever access the
        // window gives its override. A non-mouse event on the logo and a press on another widget
        // both return false, so the filter passes them on.
        QVERIFY(!static_cast<QObject &>(tWindow).eventFilter(
            child<QLabel>(tWindow, "lHVLogo"), &tEnter));
        QMouseEvent tPress(QEvent::MouseButtonPress, QPoint(25, 430), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QVERIFY(!static_cast<QObject &>(tWindow).eventFilter(
            child<QWidget>(tWindow, "pbPrint"), &tPress));
    }

    void exitWhileIdleAsksNothing()
    {
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        // With no printer and nothing printing, Exit closes without a question.
        child<QAction>(tWindow, "fileMenuExit")->trigger();
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void loadWithoutPrinter()
    {
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        // Rotation, scale and quality are set to values other than the defaults before the load,
        // to show what the load puts back.
        child<QLineEdit>(tWindow, "leXRot")->setText(QStringLiteral("30"));
        child<QDoubleSpinBox>(tWindow, "sbScale")->setValue(2.5);
        child<QComboBox>(tWindow, "qualityComboBox")->setCurrentIndex(2);

        const QString tPath = KvTest::dataPath(QStringLiteral("cube10.stl"));
        tWindow.loadModel(tPath);
        kvPrinterFile *tFile = tWindow.printerFile();
        QVERIFY(tFile);
        // With no printer chosen, the file is centred on a bed centre of (150, 150).
        QCOMPARE(tFile->bedCenter(), QVector2D(150.0f, 150.0f));
        // No printer means no printer or filament profile. Only the print profile is set, and it
        // comes from the quality.
        QVERIFY(tFile->slic3rConfig()->PrinterIni().isEmpty());
        QVERIFY(tFile->slic3rConfig()->FilamentIni().isEmpty());
        // The load puts quality back to Low although index 2 was chosen above, and the print
        // profile is Low.ini.
        QVERIFY(tFile->slic3rConfig()->PrintIni().endsWith(QStringLiteral("Low.ini")));
        QCOMPARE(
            child<QComboBox>(tWindow, "qualityComboBox")->currentText(), QStringLiteral("Low"));
        // All three rotation fields go back to 0.0 and the scale to 1.0.
        for (const char *tName : {"leXRot", "leYRot", "leZRot"})
            QCOMPARE(child<QLineEdit>(tWindow, tName)->text(), QStringLiteral("0.0"));
        QCOMPARE(child<QDoubleSpinBox>(tWindow, "sbScale")->value(), 1.0);
        QCOMPARE(child<QLabel>(tWindow, "printerFileLabel")->text(), tPath);
        QCOMPARE(tWindow.glWindow()->glModels().size(), 1);
        QCOMPARE(tWindow.glWindow()->glModels().first()->userRotation(), kvVector3D(0, 0, 0));
        QVERIFY(!tWindow.glWindow()->glModels().first()->model().triangles().isEmpty());

        // A second load replaces the first file.
        QPointer<kvPrinterFile> tFirst(tFile);
        // The QPointer goes null when the first kvPrinterFile is deleted. That is how the test
        // sees the second load replace the first file rather than keep it.
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube-binary.stl")));
        QVERIFY(tFirst.isNull());
        QCOMPARE(tWindow.glWindow()->glModels().size(), 1);
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void unreadableFileKeepsWorking_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // An empty name stands for a file that was never written: gone.stl in the temporary
        // folder.
        QTest::newRow("missing") << QString() << QByteArray() << QStringLiteral("No such file");
        // An empty file and a solid with no facets are refused for the same reason.
        QTest::newRow("empty") << QStringLiteral("empty.stl") << QByteArray()
                               << QStringLiteral("holds no facets");
        QTest::newRow("no facets")
            << QStringLiteral("bare.stl") << QByteArray("solid bare\nendsolid bare\n")
            << QStringLiteral("holds no facets");
    }
    void unreadableFileKeepsWorking()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir tDir;
        const QString tPath = name.isEmpty() ? tDir.filePath(QStringLiteral("gone.stl"))
                                             : writeFile(tDir, name, content);
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        const QString tGood = KvTest::dataPath(QStringLiteral("cube10.stl"));
        tWindow.loadModel(tGood);
        kvPrinterFile *tFile = tWindow.printerFile();
        // The good model's triangle count, so the checks after the failed load can see the model
        // untouched.
        const int tTriangles = tWindow.glWindow()->glModels().first()->model().triangles().size();
        auto *tBar = child<QProgressBar>(tWindow, "progressBar");
        // Zeroed, so any progress reported by the failed load would show.
        tBar->setValue(0);

        tWindow.loadModel(tPath);
        // The window is as it was: same file, same model, same name, no progress.
        QCOMPARE(tWindow.printerFile(), tFile);
        QCOMPARE(tFile->fileName(), tGood);
        QCOMPARE(tWindow.glWindow()->glModels().size(), 1);
        QCOMPARE(tWindow.glWindow()->glModels().first()->model().triangles().size(), tTriangles);
        QCOMPARE(child<QLabel>(tWindow, "printerFileLabel")->text(), tGood);
        QCOMPARE(tBar->value(), 0);
        QVERIFY2(tWindow.statusMessage().startsWith(QStringLiteral("Cannot load ") + tPath),
            qPrintable(tWindow.statusMessage()));
        QVERIFY2(tWindow.statusMessage().contains(reason), qPrintable(tWindow.statusMessage()));
        QVERIFY(tDialogs.requests.isEmpty());

        // Nothing loaded before: nothing is loaded after.
        kvMainWindow tFresh;
        tFresh.loadModel(tPath);
        QVERIFY(!tFresh.printerFile());
        QVERIFY(tFresh.glWindow()->glModels().isEmpty());
        QVERIFY(child<QLabel>(tFresh, "printerFileLabel")->text().isEmpty());
    }

    void refusalSaysWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("facets"); // -1: a cube; -2: no regular file (its name says what)
        QTest::addColumn<QString>("reason");
        // A part with no accepted ending is refused on its name alone, even though its content is
        // a whole cube.
        QTest::newRow("no ending") << QStringLiteral("part-without-ending") << qint64(-1)
                                   << QStringLiteral("its name has no .stl or .gcode ending");
        // Only the header's count claims 62000000 facets. The reason shows the refusal is made on
        // that count against kvModel::MostTriangles, and that the message writes the limit out.
        QTest::newRow("more facets than a mesh holds")
            << QStringLiteral("huge.stl") << qint64(62000000)
            << QStringLiteral("it is too large: 62000000 facets, at most %1 can be loaded")
                   .arg(kvModel::MostTriangles);
        // Never opened: a pipe would hold the window in the opening for good, a device
        // never end.
        QTest::newRow("named pipe")
            << QStringLiteral("pipe") << qint64(-2)
            << QStringLiteral("it is a named pipe (FIFO), not a regular file");
        // The socket, device and folder rows, like the pipe, give the path an accepted ending, so
        // only the file's kind can refuse it.
        QTest::newRow("socket") << QStringLiteral("socket") << qint64(-2)
                                << QStringLiteral("it is a socket, not a regular file");
        QTest::newRow("device") << QStringLiteral("device") << qint64(-2)
                                << QStringLiteral("it is a device, not a regular file");
        QTest::newRow("folder") << QStringLiteral("folder") << qint64(-2)
                                << QStringLiteral("it is a folder, not a regular file");
    }

    // A refused part says why in the status line; the part shown stays.
    void refusalSaysWhy()
    {
        QFETCH(QString, name);
        QFETCH(qint64, facets);
        QFETCH(QString, reason);
        QTemporaryDir tDir;
        // By default the part is loaded from the row's own name in the temporary folder.
        QString tPath = tDir.filePath(name);
        const QByteArray tCube = fileBytes(KvTest::dataPath("cube-ascii.stl"));
        // Whoever opens the pipe is handed a whole part.
        std::unique_ptr<KvTest::NotAFile> tOdd;
        if (facets == -2) {
            // For the special-file rows the path is part.stl. NotAFile makes an object of the kind
            // named by the row there, and it lives until the test returns.
            tPath = tDir.filePath(QStringLiteral("part.stl"));
            tOdd.reset(new KvTest::NotAFile(name, tPath, tCube));
            QVERIFY(tOdd->isMade());
        } else if (facets < 0) {
            // The cube is written under the row's name, so only the name decides the row.
            tPath = writeFile(tDir, name, tCube);
        } else {
            // A binary STL of that many facets, sparse: it takes no disk space.
            QFile tOut(tPath);
            QVERIFY(tOut.open(QIODevice::WriteOnly));
            char tCount[4];
            qToLittleEndian(qint32(facets), tCount);
            QVERIFY(tOut.write(QByteArray(80, '\0') + QByteArray(tCount, 4)) == 84);
            QVERIFY(tOut.resize(84 + 50 * facets));
        }
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        const QString tGood = KvTest::dataPath(QStringLiteral("cube10.stl"));
        // Both loads go through the menu, each adding one dialog request, hence the two requests
        // checked below.
        loadThroughMenu(tWindow, tDialogs, tGood);
        kvPrinterFile *tFirst = tWindow.printerFile();
        QVERIFY(tFirst);
        const int tTriangles = tWindow.glWindow()->glModels().first()->model().triangles().size();

        loadThroughMenu(tWindow, tDialogs, tPath);
        QCOMPARE(tDialogs.requests.size(), 2);
        QCOMPARE(tWindow.printerFile(), tFirst);
        QCOMPARE(tFirst->fileName(), tGood);
        QCOMPARE(child<QLabel>(tWindow, "printerFileLabel")->text(), tGood);
        QCOMPARE(tWindow.glWindow()->glModels().first()->model().triangles().size(), tTriangles);
        QCOMPARE(tWindow.statusMessage(),
            QStringLiteral("Cannot load ") + tPath + QStringLiteral(": ") + reason
                + QStringLiteral("."));
        // A special file is refused by its kind without ever being opened. For the other rows tOdd
        // is null.
        QVERIFY(!tOdd || !tOdd->wasOpened());
    }

    void fitsCommonScreen()
    {
        // 1366 x 768 less a title bar and a panel of 32 pixels each.
        const QSize tScreen(1366, 768 - 64);
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(QTest::qWaitForWindowExposed(&tWindow));
        // The window's size when shown fits within 1366 by 704.
        QVERIFY2(tWindow.width() <= tScreen.width() && tWindow.height() <= tScreen.height(),
            qPrintable(QStringLiteral("%1 x %2").arg(tWindow.width()).arg(tWindow.height())));
        // The minimum height fits as well, so the window can be shrunk to the screen.
        QVERIFY(tWindow.minimumSizeHint().height() <= tScreen.height());
        // Each named widget is visible and lies wholly inside the window's rectangle.
        for (const char *tName : {"pbPrint", "statusBar", "lHVLogo"}) {
            QWidget *tWidget = child<QWidget>(tWindow, tName);
            const QRect tRect(tWidget->mapTo(&tWindow, QPoint(0, 0)), tWidget->size());
            QVERIFY2(tWidget->isVisible() && tWindow.rect().contains(tRect), tName);
        }
        // The hidden trigger lies on the logo.
        QVERIFY(child<QLabel>(tWindow, "lHVLogo")->height() > 440);

        kvSliceOptions *tOptions = tWindow.sliceOptions();
        tOptions->show();
        QVERIFY(QTest::qWaitForWindowExposed(tOptions));
        QVERIFY(tOptions->width() <= tScreen.width() && tOptions->height() <= tScreen.height());
        auto *tTip = tOptions->findChild<QLabel *>(QStringLiteral("quickTipLabel"));
        // The tip label is at least as tall as its wrapped text needs at its width, so no line is
        // cut.
        QVERIFY2(tTip->height() >= tTip->heightForWidth(tTip->width()),
            qPrintable(QStringLiteral("%1 < %2")
                           .arg(tTip->height())
                           .arg(tTip->heightForWidth(tTip->width()))));
    }

    void openSlicerReportsFailure()
    {
        KvTest::DialogRecorder tDialogs;
        // The slicer path and PATH are saved, then pointed at a path that does not exist and at an
        // empty folder, so neither the set path nor a search can find a slicer.
        const QString tOldPath = Kv::Paths::Slic3rExe;
        const QByteArray tOldEnv = qgetenv("PATH");
        QTemporaryDir tEmpty;
        Kv::Paths::Slic3rExe = QStringLiteral("/nonexistent/Slic3r.app");
        qputenv("PATH", tEmpty.path().toLocal8Bit());
        kvMainWindow tWindow;
        child<QAction>(tWindow, "optionsMenuOpenSlic3r")->trigger();
        const QString tStatus = tWindow.statusMessage();
        // Both are restored before the checks, because a failing QVERIFY returns at once and would
        // leave them changed for later tests.
        Kv::Paths::Slic3rExe = tOldPath;
        qputenv("PATH", tOldEnv);
        QVERIFY2(tStatus.startsWith(QStringLiteral("Slic3r was not found")), qPrintable(tStatus));
        // The status names both places searched: the set path and the folders of PATH.
        QVERIFY2(tStatus.contains(QStringLiteral("/nonexistent/Slic3r.app")), qPrintable(tStatus));
        QVERIFY2(tStatus.contains(tEmpty.path()), qPrintable(tStatus));
    }

    void rotationTyping()
    {
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        kvGLModel *tModel = tWindow.glWindow()->glModels().first();
        auto *tEdit = child<QLineEdit>(tWindow, "leXRot");
        // Refused text is shown by painting the field's text red, and that colour is how the test
        // reads a refusal.
        const auto tRefused = [&] { return tEdit->palette().color(QPalette::Text) == Qt::red; };
        tEdit->clear();
        // Each key press is applied at once: the angle is 4 after the first key and 45 after the
        // second.
        QTest::keyClick(tEdit, Qt::Key_4);
        QCOMPARE(tModel->userRotation().x(), 4.0f);
        QTest::keyClick(tEdit, Qt::Key_5);
        QCOMPARE(tModel->userRotation().x(), 45.0f);
        QVERIFY(!tRefused());
        // Text that is no number is refused in its field: the part keeps its angle.
        tEdit->setText(QStringLiteral("abc"));
        QCOMPARE(tModel->userRotation().x(), 45.0f);
        QVERIFY(tRefused());
        // Infinity and NaN are refused even though they can be read as floating-point numbers.
        for (const char *tText : {"inf", "-inf", "nan"}) {
            tEdit->clear();
            QTest::keyClicks(tEdit, QString::fromLatin1(tText));
            QCOMPARE(tModel->userRotation().x(), 45.0f);
            QVERIFY(tRefused());
        }
        // Leaving the field shows the angle the part is turned by; the part stays where it is.
        tModel->setUserTranslation(kvVector3D(5, 0, 5));
        // Return rewrites the refused "nan" as the angle in use, 45, and clears the red.
        QTest::keyClick(tEdit, Qt::Key_Return);
        QCOMPARE(tEdit->text(), QStringLiteral("45"));
        QVERIFY(!tRefused());
        QCOMPARE(tModel->userTranslation(), kvVector3D(5, 0, 5));
        // An angle is turned by its remainder of a full turn, read before single precision
        // rounds it: beyond the float range too.
        const struct
        {
            const char *text;
            float angle;
        } tTurns[] = {{"1e39", 352.0f}, {"1e9", 280.0f}, {"-450", -90.0f}, {"360", 0.0f}};
        for (const auto &tTyped : tTurns) {
            tEdit->clear();
            QTest::keyClicks(tEdit, QString::fromLatin1(tTyped.text));
            QCOMPARE(tModel->userRotation().x(), tTyped.angle);
        }
        // The x angle is 0 here because the last row typed 360.
        child<QLineEdit>(tWindow, "leZRot")->setText(QStringLiteral("90"));
        QCOMPARE(tModel->userRotation(), kvVector3D(0, 0, 90));
    }

    void rotationInTheUsersLocale_data()
    {
        // Each row gives the locale, the text typed, the angle expected and the text the field
        // shows after Return.
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("angle");
        QTest::addColumn<QString>("kept");
        const QLocale tGerman(QLocale::German, QLocale::Germany);
        const QLocale tEnglish(QLocale::English, QLocale::UnitedStates);
        // In German both a decimal comma and a decimal point are taken.
        QTest::newRow("decimal comma") << tGerman << "45,5" << 45.5f << "45,5";
        QTest::newRow("decimal point") << tGerman << "45.5" << 45.5f << "45.5";
        QTest::newRow("negative, comma") << tGerman << "-12,25" << -12.25f << "-12,25";
        // A group separator is no part of an angle: such text is refused, and the part keeps
        // the angle typed before it.
        QTest::newRow("grouped thousands") << tGerman << "1.080,5" << 1.08f << "1.08";
        QTest::newRow("exponent, comma") << tGerman << "1,5e1" << 15.0f << "1,5e1";
        // "4,5" is taken as 4.5, the second comma is refused, and Return writes the angle with a
        // point even in German.
        QTest::newRow("two commas") << tGerman << "4,5,6" << 4.5f << "4.5";
        // Nothing in "abc" is a number, so the 30 typed before stays.
        QTest::newRow("word") << tGerman << "abc" << 30.0f << "30";
        QTest::newRow("infinity") << tGerman << "inf" << 30.0f << "30";
        // 1e39 is kept as typed, and its angle is its remainder of a turn, as in rotationTyping.
        QTest::newRow("above float range") << tGerman << "1e39" << 352.0f << "1e39";
        // In English the comma is a group separator: "12" is the last accepted prefix.
        QTest::newRow("English, grouped thousands") << tEnglish << "12,500" << 12.0f << "12";
        QTest::newRow("English, decimal point") << tEnglish << "12.5" << 12.5f << "12.5";
        // The C locale refuses the comma as well, leaving 1.
        QTest::newRow("C, grouped thousands") << QLocale::c() << "1,234" << 1.0f << "1";
    }
    void rotationInTheUsersLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(float, angle);
        QFETCH(QString, kept);
        const DefaultLocale tUsers(locale);
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        auto *tEdit = child<QLineEdit>(tWindow, "leZRot");
        // 30 is typed first, so that a refused row has an angle to fall back on. selectAll makes
        // the next keys replace the text.
        tEdit->selectAll();
        QTest::keyClicks(tEdit, QStringLiteral("30"));
        tEdit->selectAll();
        QTest::keyClicks(tEdit, text);
        // Red exactly when the text shown after Return will differ from the text typed, that is,
        // when the text was refused.
        QCOMPARE(tEdit->palette().color(QPalette::Text) == Qt::red, kept != text);
        QTest::keyClick(tEdit, Qt::Key_Return);
        // A refused text gives way to the angle in use.
        QCOMPARE(tEdit->text(), kept);
        // After Return the field is never red.
        QVERIFY(tEdit->palette().color(QPalette::Text) != Qt::red);
        QCOMPARE(tWindow.glWindow()->glModels().first()->userRotation(), kvVector3D(0, 0, angle));
    }

    void longStatusKeepsTheWindow()
    {
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(QTest::qWaitForWindowExposed(&tWindow));
        // The layout is settled before the label is read, so it shows its final text.
        settleLayout();
        auto *tLabel = child<QLabel>(tWindow, "statusLabel");
        // A short text is shown whole.
        QCOMPARE(tLabel->text(), tWindow.statusMessage());
        // A status that fits gets no tool tip.
        QVERIFY(tLabel->toolTip().isEmpty());
        const int tWidth = tWindow.width();

        QTemporaryDir tDir;
        const QString tPath = longFolder(tDir) + QStringLiteral("/part.stl");
        // The long folder is never made, so the load fails and leaves a status longer than the
        // window.
        loadThroughMenu(tWindow, tDialogs, tPath);
        settleLayout();
        const QString tStatus = tWindow.statusMessage();
        QVERIFY2(tStatus.startsWith(QStringLiteral("Cannot load ") + tPath), qPrintable(tStatus));
        // The window does not grow for the status, and its whole frame stays on the screen.
        QVERIFY2(tWindow.width() <= tWidth, qPrintable(QString::number(tWindow.width())));
        const QRect tArea = tWindow.screen()->availableGeometry();
        QVERIFY(tArea.contains(tWindow.frameGeometry()));
        // The label is shortened with a trailing ellipsis (U+2026), and its tool tip holds the
        // whole status.
        QVERIFY(tLabel->text().size() < tStatus.size());
        QVERIFY2(tLabel->text().endsWith(QChar(0x2026)), qPrintable(tLabel->text()));
        QCOMPARE(tLabel->toolTip(), tStatus);

        // A narrower window shows less of it, still within the label.
        const QString tWider = tLabel->text();
        // The window is shrunk to its narrowest width.
        tWindow.resize(tWindow.minimumSizeHint().width(), tWindow.height());
        settleLayout();
        QVERIFY(tLabel->text().size() < tWider.size());
        QVERIFY(tLabel->text().endsWith(QChar(0x2026)));
        // The shortened text's width in pixels fits within the label's contents.
        QVERIFY(tLabel->fontMetrics().horizontalAdvance(tLabel->text())
            <= tLabel->contentsRect().width());
        // Only the label is shortened: statusMessage still returns the whole text.
        QCOMPARE(tWindow.statusMessage(), tStatus);
    }

    // A status of several lines (a slicer's error output, a name with a line break) is
    // shown on one line; the tool tip holds it as it is.
    void statusWithLineBreaksStaysOneLine()
    {
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(QTest::qWaitForWindowExposed(&tWindow));
        settleLayout();
        auto *tLabel = child<QLabel>(tWindow, "statusLabel");
        auto *tBar = child<QWidget>(tWindow, "statusBar");
        const int tBarHeight = tBar->height();
        const int tHeight = tWindow.height();

        QTemporaryDir tDir;
        // The name holds a line feed and a CR LF pair. The file is never made, so the load fails
        // with the system's reason.
        const QString tPath = tDir.filePath(QStringLiteral("two\nlines\r\nof a name.stl"));
        loadThroughMenu(tWindow, tDialogs, tPath);
        settleLayout();
        const QString tStatus = tWindow.statusMessage();
        QCOMPARE(tStatus,
            QStringLiteral("Cannot load ") + tPath
                + QStringLiteral(": No such file or directory."));
        // Each line feed and each carriage return becomes one space, so a CR LF pair shows as two
        // spaces.
        QCOMPARE(tLabel->text(),
            QString(tStatus)
                .replace(QLatin1Char('\n'), QLatin1Char(' '))
                .replace(QLatin1Char('\r'), QLatin1Char(' ')));
        QCOMPARE(tLabel->toolTip(), tStatus);
        // Neither the status bar nor the window grows taller for the extra lines.
        QCOMPARE(tBar->height(), tBarHeight);
        QCOMPARE(tWindow.height(), tHeight);
    }

    void longFileNameKeepsTheWindow()
    {
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(QTest::qWaitForWindowExposed(&tWindow));
        settleLayout();
        const int tWidth = tWindow.width();

        QTemporaryDir tDir;
        const QString tFolder = longFolder(tDir);
        // The folder is made and a real part copied into it, so the load succeeds and the long
        // name goes to the file label instead of the status.
        QVERIFY(QDir().mkpath(tFolder));
        const QString tPath = tFolder + QStringLiteral("/part.stl");
        QVERIFY(QFile::copy(KvTest::dataPath(QStringLiteral("cube10.stl")), tPath));
        loadThroughMenu(tWindow, tDialogs, tPath);
        settleLayout();
        QVERIFY(tWindow.printerFile());
        QCOMPARE(child<QLabel>(tWindow, "printerFileLabel")->text(), tPath);
        QVERIFY2(tWindow.width() <= tWidth, qPrintable(QString::number(tWindow.width())));
        QVERIFY(tWindow.screen()->availableGeometry().contains(tWindow.frameGeometry()));
    }

    void scaleGoesToModel()
    {
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        child<QDoubleSpinBox>(tWindow, "sbScale")->setValue(2.0);
        // The scale box sets the model's scale directly.
        QCOMPARE(tWindow.glWindow()->glModels().first()->scale(), 2.0f);
    }

    void dragAcceptance_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // Acceptance is judged from the text of the drag data: a file URL whose suffix is .stl or
        // .gcode, in either case.
        QTest::newRow("stl") << "file:///x/part.stl" << true;
        QTest::newRow("upper-case suffix") << "file:///x/part.STL" << true;
        QTest::newRow("gcode") << "file:///x/part.gcode" << true;
        QTest::newRow("other suffix") << "file:///x/part.obj" << false;
        QTest::newRow("no file url") << "/x/part.stl" << false;
    }
    void dragAcceptance()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        kvMainWindow tWindow;
        QMimeData tData;
        tData.setText(text);
        QDragEnterEvent tEvent(
            QPoint(5, 5), Qt::CopyAction, &tData, Qt::LeftButton, Qt::NoModifier);
        // Starts unaccepted, so only the window's handler can accept it.
        tEvent.setAccepted(false);
        // Sent through event(), which is public on QObject, so the window's drag handler runs
        // without a real drag.
        static_cast<QObject &>(tWindow).event(&tEvent);
        QCOMPARE(tEvent.isAccepted(), accepted);
    }

    void dropLoadsFirstFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("loaded");
        const QString tCube = KvTest::dataPath(QStringLiteral("cube10.stl"));
        const QString tOther = KvTest::dataPath(QStringLiteral("cube-ascii.stl"));
        // Only the first URL in the text is loaded, and a trailing CR LF does not become part of
        // the name.
        QTest::newRow("one file") << QStringLiteral("file://") + tCube << tCube;
        QTest::newRow("two files")
            << QStringLiteral("file://") + tCube + QStringLiteral("\nfile://") + tOther << tCube;
        QTest::newRow("line end") << QStringLiteral("file://") + tCube + QStringLiteral("\r\n")
                                  << tCube;
    }
    void dropLoadsFirstFile()
    {
        QFETCH(QString, text);
        QFETCH(QString, loaded);
        kvMainWindow tWindow;
        QMimeData tData;
        tData.setText(text);
        QDropEvent tEvent(QPointF(5, 5), Qt::CopyAction, &tData, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject &>(tWindow).event(&tEvent);
        QVERIFY(tWindow.printerFile());
        QCOMPARE(tWindow.printerFile()->fileName(), loaded);
    }

    void dropOfNameWithBlank()
    {
        QTemporaryDir tDir;
        const QString tPath = tDir.filePath(QStringLiteral("my part.stl"));
        QVERIFY(QFile::copy(KvTest::dataPath(QStringLiteral("cube10.stl")), tPath));
        kvMainWindow tWindow;
        QMimeData tData;
        // FullyEncoded turns the blank into %20. The file is found under its real name, so the
        // window decodes the URL before loading.
        tData.setText(QUrl::fromLocalFile(tPath).toString(QUrl::FullyEncoded));
        QDropEvent tEvent(QPointF(5, 5), Qt::CopyAction, &tData, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject &>(tWindow).event(&tEvent);
        QVERIFY(tWindow.printerFile());
        QCOMPARE(tWindow.printerFile()->fileName(), tPath);
    }

    void loadDialog()
    {
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        const QString tPath = KvTest::dataPath(QStringLiteral("cube10.stl"));
        // Two answers: the path for the first trigger, and an empty QVariant, read as Cancel, for
        // the second.
        tDialogs.answers << tPath << QVariant();
        child<QAction>(tWindow, "fileMenuLoadModel")->trigger();
        QCOMPARE(tDialogs.requests.size(), 1);
        QCOMPARE(tDialogs.requests.first().kind, kvDialogs::OpenFile);
        QCOMPARE(tDialogs.requests.first().title, QStringLiteral("Select 3D Model"));
        QCOMPARE(tDialogs.requests.first().filter, QStringLiteral("3D Models (*.stl *.gcode)"));
        // The dialog opens in the user's home folder.
        QCOMPARE(tDialogs.requests.first().directory, QDir::homePath());
        kvPrinterFile *tFile = tWindow.printerFile();
        QVERIFY(tFile);

        // Cancelled: the model and its file stay.
        child<QAction>(tWindow, "fileMenuLoadModel")->trigger();
        QCOMPARE(tWindow.printerFile(), tFile);
        QCOMPARE(tWindow.glWindow()->glModels().size(), 1);
    }

    void savedPartMatchesTheShownPart()
    {
        KvTest::DialogRecorder tDialogs;
        QTemporaryDir tDir;
        const QString tPath = tDir.filePath(QStringLiteral("box.stl"));
        // The sides differ on every axis (10, 20, 40), so a swapped axis in the comparison below
        // would show.
        QVERIFY(writeBoxSTL(tPath, QVector3D(10, 20, 40)));
        kvMainWindow tWindow;
        tWindow.loadModel(tPath);
        kvGLModel *tModel = tWindow.glWindow()->glModels().first();
        // Two angles typed in the main window, the scale typed in the inspector.
        QTest::keyClicks(child<QLineEdit>(tWindow, "leXRot"), QStringLiteral("\b\b\b30"));
        QTest::keyClicks(child<QLineEdit>(tWindow, "leZRot"), QStringLiteral("\b\b\b90"));
        QCOMPARE(tModel->userRotation(), kvVector3D(30, 0, 90));
        // The inspector is attached to the same GL window, so the scale typed in it reaches the
        // model and the main window's box.
        kvDebugWindow tInspector;
        tInspector.initializeWidget(tWindow.glWindow());
        auto *tSpin = tInspector.findChild<QDoubleSpinBox *>(QStringLiteral("modelScaleSpinBox"));
        tSpin->selectAll();
        QTest::keyClicks(tSpin, QStringLiteral("1.50"));
        QCOMPARE(tModel->scale(), 1.5f);
        // One scale: the main window shows the one the part has.
        QCOMPARE(child<QDoubleSpinBox>(tWindow, "sbScale")->value(), 1.5);

        // Save STL writes the part, with its rotation and scale applied, to the file's temporary
        // STL.
        child<QAction>(tWindow, "fileMenuSaveSTL")->trigger();
        const kvBoundingBox tWritten = stlBox(tWindow.printerFile()->tempSTLFileName());
        QVERIFY(!tWritten.isEmpty());
        // The view turns the mesh's Z up into its Y: (x, y, z) shows at (x, z, -y), then
        // moved by the landing and centring.
        const kvBoundingBox tShown = tModel->placedBox();
        const kvVector3D tOffset = tModel->translation().add(tModel->userTranslation());
        // Negating y swaps its ends. For example, a written y from 2 to 5 shows as z from -5 to
        // -2, which is why the shown minimum z takes the written maximum y.
        const QVector3D tMin(
            tWritten.minPoint().x(), tWritten.minPoint().z(), -tWritten.maxPoint().y());
        const QVector3D tMax(
            tWritten.maxPoint().x(), tWritten.maxPoint().z(), -tWritten.minPoint().y());
        // The landing and user offsets are taken off the shown box, so both boxes are compared in
        // the part's own frame.
        const QVector3D tShownMin = tShown.minPoint() - QVector3D(tOffset);
        const QVector3D tShownMax = tShown.maxPoint() - QVector3D(tOffset);
        // A tolerance of 1e-3 allows for float rounding between the two paths.
        QVERIFY2((tMin - tShownMin).length() < 1e-3f && (tMax - tShownMax).length() < 1e-3f,
            qPrintable(QString("written %1 %2 %3 .. %4 %5 %6, shown %7 %8 %9 .. %10 %11 %12")
                           .arg(tMin.x())
                           .arg(tMin.y())
                           .arg(tMin.z())
                           .arg(tMax.x())
                           .arg(tMax.y())
                           .arg(tMax.z())
                           .arg(tShownMin.x())
                           .arg(tShownMin.y())
                           .arg(tShownMin.z())
                           .arg(tShownMax.x())
                           .arg(tShownMax.y())
                           .arg(tShownMax.z())));
    }

    void clearThenSave()
    {
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        // Any progress signal shows that the save ran.
        QSignalSpy tSaved(tWindow.printerFile(), &kvPrinterFile::SaveFileProgress);
        child<QAction>(tWindow, "fileMenuSaveSTL")->trigger();
        QVERIFY(!tSaved.isEmpty());
        QVERIFY(QFile::exists(tWindow.printerFile()->tempSTLFileName()));

        // Clear removes the file, the GL model and the file label.
        child<QAction>(tWindow, "fileMenuClearModel")->trigger();
        QVERIFY(!tWindow.printerFile());
        QVERIFY(tWindow.glWindow()->glModels().isEmpty());
        QVERIFY(child<QLabel>(tWindow, "printerFileLabel")->text().isEmpty());
        // With nothing loaded, Save, Centre and Land do nothing and ask nothing. invokeMethod
        // reaches the buttons' click slot through a QWidget pointer, without a cast.
        child<QAction>(tWindow, "fileMenuSaveSTL")->trigger();
        QMetaObject::invokeMethod(child<QWidget>(tWindow, "tbCenter"), "click");
        QMetaObject::invokeMethod(child<QWidget>(tWindow, "landModelButton"), "click");
        QVERIFY(!tWindow.printerFile());
        QVERIFY(tDialogs.requests.isEmpty());
    }

    void loadWarningsStayInTheStatusLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("warning");
        // The cube-binary file holds 12 facets, per the expected message. Overwriting its header
        // count at offset 80 with 1000 makes it claim more facets than it holds.
        QByteArray tShort = fileBytes(KvTest::dataPath(QStringLiteral("cube-binary.stl")));
        char tCount[4];
        qToLittleEndian<qint32>(1000, tCount);
        tShort.replace(80, 4, tCount, 4);
        QTest::newRow("binary count beyond its facets")
            << QStringLiteral("short.stl") << tShort
            << QStringLiteral("File is truncated: 12 of 1000 facets present.");
        // The first facet is intact and the second has one NaN corner. The bad facet is dropped,
        // and the part still loads from the good one.
        QTest::newRow("ascii non-finite corner")
            << QStringLiteral("nan.stl")
            << "solid part\n" + OneFacet
                + QByteArray(OneFacet).replace("vertex 1 0 0", "vertex nan 0 0") + "endsolid part\n"
            << QStringLiteral("1 facets with coordinates that are not finite numbers dropped.");
    }

    // The part loads, and what went wrong stays in the status line.
    void loadWarningsStayInTheStatusLine()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);
        QTemporaryDir tDir;
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        const QString tPath = writeFile(tDir, name, content);
        loadThroughMenu(tWindow, tDialogs, tPath);
        QVERIFY(tWindow.printerFile());
        QCOMPARE(child<QLabel>(tWindow, "printerFileLabel")->text(), tPath);
        QVERIFY(!tWindow.glWindow()->glModels().first()->model().triangles().isEmpty());
        QVERIFY2(tWindow.statusMessage().contains(warning), qPrintable(tWindow.statusMessage()));
    }

    void notGCodeIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QByteArray tJunk(4096, '\0');
        // 1024 32-bit words fill all 4096 bytes. The fixed seed 16 makes the bytes the same on
        // every run.
        QRandomGenerator(16).fillRange(reinterpret_cast<quint32 *>(tJunk.data()), 1024);
        QTest::newRow("random bytes")
            << tJunk << QStringLiteral("it is not G-code text (it holds NUL bytes)");
        QTest::newRow("notes without a command")
            << QByteArray("Print this one on Monday.\nUse the blue filament.\n")
            << QStringLiteral("it is not G-code text (it holds no G, M or T command)");
        // An empty reason marks a file that has to load. It holds comments, a thumbnail, bytes
        // that are not UTF-8, CR LF endings, a line number with a checksum, and indented
        // lower-case commands.
        QTest::newRow("slicer output with odd comments")
            << QByteArray("; generated by Slic3r 1.2.9 on 2026-12-10 at 21:30:02\n"
                          "; thumbnail begin 16x16 88\n; iVBORw0KGgoAAAANSUhEUgAAABAAAAAQ\n"
                          "; thumbnail end\n(Cura-style remark) \xe9\xfc\r\n"
                          "M107\r\nN10 G28*18\n  g1 x10 y10 e1 ; indented, lower case\nT0\n")
            << QString();
    }

    // A file named .gcode that is not G-code text is refused; what was loaded stays, so
    // Print can never stream it.
    void notGCodeIsRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir tDir;
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        const QString tGood = KvTest::dataPath(QStringLiteral("cube10.stl"));
        loadThroughMenu(tWindow, tDialogs, tGood);
        kvPrinterFile *tFirst = tWindow.printerFile();
        QVERIFY(tFirst);

        const QString tPath = writeFile(tDir, QStringLiteral("junk.gcode"), content);
        loadThroughMenu(tWindow, tDialogs, tPath);
        QCOMPARE(tDialogs.requests.size(), 2);
        // Accepted: the new file replaces the first one and is typed as G-code.
        if (reason.isEmpty()) {
            QVERIFY(tWindow.printerFile());
            QCOMPARE(tWindow.printerFile()->fileName(), tPath);
            QCOMPARE(tWindow.printerFile()->fileType(), Kv::Defines::FileTypeGCode);
            // The remark, four commands and the three closing lines.
            QCOMPARE(tWindow.printerFile()->GCodeQueueCount(), 8);
            return;
        }
        // Refused: the first part, its file and its label stay.
        QCOMPARE(tWindow.printerFile(), tFirst);
        QCOMPARE(tFirst->fileName(), tGood);
        QCOMPARE(child<QLabel>(tWindow, "printerFileLabel")->text(), tGood);
        QCOMPARE(tWindow.statusMessage(),
            QStringLiteral("Cannot load ") + tPath + QStringLiteral(": ") + reason
                + QStringLiteral("."));
    }

    void saveSTLWritesOnlyFiniteNumbers_data()
    {
        // The scale is typed as text into the spin box.
        QTest::addColumn<QString>("scale");
        QTest::addColumn<bool>("saved");
        QTest::newRow("as loaded") << QStringLiteral("1") << true;
        QTest::newRow("scaled past the largest float") << QStringLiteral("100") << false;
    }

    // A part near 3e36 scaled by 100 would be written with "inf" corners: Save STL refuses
    // it and says why; a saved part's status names the file.
    void saveSTLWritesOnlyFiniteNumbers()
    {
        QFETCH(QString, scale);
        QFETCH(bool, saved);
        QTemporaryDir tDir;
        QByteArray tFar = "solid far\n";
        // Two facets with x near 3.5e36 and 3.6e36. At scale 100 they become 3.5e38 and 3.6e38,
        // beyond the largest float of about 3.4e38.
        for (const char *tX : {"3.5e36", "3.6e36"}) {
            tFar += QByteArray(OneFacet)
                        .replace("vertex 0 0 0", QByteArray("vertex ") + tX + " 0 0")
                        .replace("vertex 1 0 0", QByteArray("vertex ") + tX + " 1 0")
                        .replace("vertex 0 1 0", QByteArray("vertex ") + tX + " 0 1");
        }
        tFar += "endsolid far\n";
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        loadThroughMenu(tWindow, tDialogs, writeFile(tDir, QStringLiteral("far.stl"), tFar));
        QVERIFY(tWindow.printerFile());
        auto *tScale = child<QDoubleSpinBox>(tWindow, "sbScale");
        tScale->selectAll();
        QTest::keyClicks(tScale, scale);
        QCOMPARE(tScale->value(), scale.toDouble());

        // The temporary STL path in the application data folder. It is removed first, so a file
        // left from an earlier run cannot satisfy the checks.
        const QString tTemp = Kv::Platform::appDataLocation() + QStringLiteral("/Kestrova.stl");
        QFile::remove(tTemp);
        child<QAction>(tWindow, "fileMenuSaveSTL")->trigger();
        // Save STL asks nothing: the only dialog was the load's.
        QCOMPARE(tDialogs.requests.size(), 1);
        const QByteArray tWritten = fileBytes(tTemp);
        // Neither row writes a non-finite number.
        QVERIFY(!tWritten.contains("inf") && !tWritten.contains("nan"));
        if (saved) {
            // Both facets are written.
            QCOMPARE(tWritten.count("endfacet\n"), 2);
            QCOMPARE(tWindow.statusMessage(),
                QStringLiteral("kvPrinterFile::saveFile: Saved the temporary STL file ")
                    + QDir::toNativeSeparators(tTemp) + QStringLiteral("."));
        } else {
            // A refused save leaves no file at all.
            QVERIFY(!QFile::exists(tTemp));
            QCOMPARE(tWindow.statusMessage(),
                QStringLiteral("kvPrinterFile::saveFile: The part is too large to save at scale "
                               "100: its coordinates would not be finite numbers. Nothing was "
                               "saved."));
        }
    }

    void printerCommandsNeedAPrinter_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The same text for the five actions that need a printer.
        const QString tNoPrinter = QStringLiteral(
            "No 3D printer has been slected. Please select a 3D printer from the 3D printer drop "
            "down list.");
        QTest::newRow("print") << "fileMenuPrint"
                               << "Printer" << tNoPrinter;
        QTest::newRow("printer config") << "toolsMenuPrinterConfig"
                                        << "Printer" << tNoPrinter;
        QTest::newRow("z offset") << "toolsMenuZOffsetCalibration"
                                  << "Printer" << tNoPrinter;
        QTest::newRow("extrude") << "extrude10mm"
                                 << "Printer" << tNoPrinter;
        QTest::newRow("retract") << "retract1mm"
                                 << "Printer" << tNoPrinter;
        // Slicer options need a loaded model rather than a printer.
        QTest::newRow("slicer profiles")
            << "optionsMenuSlicerOptions"
            << "Print"
            << "No 3D model file has been loaded, please load a file first.";
    }
    void printerCommandsNeedAPrinter()
    {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QFETCH(QString, text);
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        tWindow.findChild<QAction *>(action)->trigger();
        QCOMPARE(tDialogs.requests.size(), 1);
        QCOMPARE(tDialogs.requests.first().title, title);
        QCOMPARE(tDialogs.requests.first().text, text);
        // The dialog is asked for with no parent widget.
        QVERIFY(!tDialogs.requests.first().parent);
    }

    void logCreatedOnce()
    {
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        auto *tCreate = child<QAction>(tWindow, "optionsMenuLogCreate");
        // A second trigger keeps the same log file and leaves the entry checked.
        tCreate->trigger();
        QVERIFY(tWindow.logger()->isCreated());
        const QString tName = tWindow.logger()->fileName();
        tCreate->trigger();
        QCOMPARE(tWindow.logger()->fileName(), tName);
        QVERIFY(tCreate->isChecked());
    }

    // A log that cannot be made says where and why, and its entry stays unticked.
    void logThatCannotBeCreatedSaysWhy()
    {
        QTemporaryDir tHome;
        // A file where the program's data folder belongs.
        const QString tData = tHome.filePath(QStringLiteral("data"));
        QVERIFY(!writeFile(tData + QStringLiteral("/Kestrova"), "not a folder").isEmpty());
        // Declared before the window, so the window is destroyed before the variable is put back.
        EnvironmentValue tDataHome("XDG_DATA_HOME", QFile::encodeName(tData));
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        auto *tCreate = child<QAction>(tWindow, "optionsMenuLogCreate");
        tCreate->trigger();

        QVERIFY(!tWindow.logger()->isCreated());
        QVERIFY(!tCreate->isChecked());
        QCOMPARE(tDialogs.requests.size(), 1);
        QCOMPARE(tDialogs.requests.first().title, QStringLiteral("Logger"));
        // The message gives the full path, then the system's reason in parentheses.
        QCOMPARE(tDialogs.requests.first().text,
            QStringLiteral("Could not open: ") + tData + QStringLiteral("/Kestrova/")
                + tWindow.logger()->fileName() + QStringLiteral(" (Not a directory)"));
    }

    void openingFailureIsShown_data()
    {
        QTest::addColumn<QString>("action");
        // "": the dialog seam answers with "opened"; "missing": no xdg-open on the PATH;
        // else what a stand-in xdg-open does after noting its argument.
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("problem"); // in the status when nothing opened it
        const QString tLogs = QStringLiteral("optionsMenuLogView");
        const QString tHelp = QStringLiteral("helpMenuPrinterHelp");
        // The problems expected in the status: no opener at all, or xdg-open failing with status
        // 3.
        const QString tNothing = QStringLiteral(": no program on this desktop opened it. ");
        const QString tFails = QStringLiteral(": xdg-open ended with exit status 3. ");
        QTest::newRow("log folder, no opener") << tLogs << QString() << false << tNothing;
        QTest::newRow("log folder, opened") << tLogs << QString() << true << QString();
        QTest::newRow("printer help, no opener") << tHelp << QString() << false << tNothing;
        QTest::newRow("printer help, opened") << tHelp << QString() << true << QString();
        const QString tMissing = QStringLiteral("missing");
        const QString tNoMethod
            = QStringLiteral("echo 'xdg-open: no method available' >&2; exit 3");
        const QString tOpens = QStringLiteral("exit 0");
        QTest::newRow("log folder, xdg-open missing") << tLogs << tMissing << false << tNothing;
        QTest::newRow("log folder, xdg-open exits 3") << tLogs << tNoMethod << false << tFails;
        QTest::newRow("log folder, xdg-open opens it") << tLogs << tOpens << true << QString();
        QTest::newRow("printer help, xdg-open missing") << tHelp << tMissing << false << tNothing;
        QTest::newRow("printer help, xdg-open exits 3") << tHelp << tNoMethod << false << tFails;
        QTest::newRow("printer help, xdg-open opens it") << tHelp << tOpens << true << QString();
    }
    void openingFailureIsShown()
    {
        QFETCH(QString, action);
        QFETCH(QString, opener);
        QFETCH(bool, opened);
        QFETCH(QString, problem);
        // The log folder's expected path is the application data location. The help action has no
        // local path: its target is an http address.
        const QString tExpected = action == QLatin1String("optionsMenuLogView")
            ? QDir(QStandardPaths::writableLocation(QStandardPaths::DataLocation)).absolutePath()
            : QString();
        QString tTarget; // what the user can open by hand: the folder's path, or the address
        QString tStatus;
        if (opener.isEmpty()) {
            // Through the dialog seam, the recorder's answer decides whether the open succeeded,
            // and the request's text is the URL asked for.
            KvTest::DialogRecorder tDialogs;
            tDialogs.answers << opened;
            kvMainWindow tWindow;
            tWindow.findChild<QAction *>(action)->trigger();
            QCOMPARE(tDialogs.requests.size(), 1);
            QCOMPARE(tDialogs.requests.first().kind, kvDialogs::OpenUrl);
            const QUrl tUrl(tDialogs.requests.first().text);
            // A local file URL is compared as a path and anything else as the URL text.
            tTarget = tUrl.isLocalFile() ? tUrl.toLocalFile() : tUrl.toString();
            tStatus = tWindow.statusMessage();
        } else {
            // The real opener, without the dialog seam: the stand-in is the only xdg-open.
            QTemporaryDir tBin;
            // The script writes its first argument to a file beside it, xdg-open-argument, then
            // runs the row's shell text.
            const QString tOpener = tBin.filePath(QStringLiteral("xdg-open"));
            if (opener != QLatin1String("missing"))
                QVERIFY(!KvTest::writeProgram(tBin, QStringLiteral("xdg-open"),
                    "printf '%s' \"$1\" > \"$0-argument\"\n" + opener.toUtf8() + "\n")
                             .isEmpty());
            const QByteArray tPath = qgetenv("PATH");
            kvMainWindow tWindow;
            // PATH holds only the script's folder during the trigger, so the window has to look up
            // xdg-open within the trigger. Otherwise the restored PATH would be searched.
            qputenv("PATH", QFile::encodeName(tBin.path()));
            tWindow.findChild<QAction *>(action)->trigger();
            qputenv("PATH", tPath);
            // The opener counts as running while some QProcess anywhere below the application
            // object has the script's path as its program.
            const auto tRunning = [&] {
                for (const QProcess *tProcess : qApp->findChildren<QProcess *>())
                    if (tProcess->program() == tOpener)
                        return true;
                return false;
            };
            // Waits for the opener to end, then handles the pending events so the window's
            // handling of its end can set the status.
            QTRY_VERIFY_WITH_TIMEOUT(!tRunning(), 10000);
            QCoreApplication::processEvents();
            tStatus = tWindow.statusMessage();
            if (opener == QLatin1String("missing")) {
                // With no script there is no argument file, so the target is taken from what the
                // checks below need: the folder, or an https prefix.
                tTarget = tExpected.isEmpty() ? QStringLiteral("https://") : tExpected;
            } else {
                tTarget
                    = QString::fromUtf8(KvTest::readFile(tOpener + QStringLiteral("-argument")));
                QVERIFY2(!tTarget.isEmpty(), "the opener was not started");
            }
        }
        if (action == QLatin1String("optionsMenuLogView"))
            QCOMPARE(QDir(tTarget).absolutePath(), tExpected);
        else
            QVERIFY2(tTarget.startsWith(QStringLiteral("http")), qPrintable(tTarget));
        if (opened) {
            // A successful open leaves the idle status untouched.
            QCOMPARE(tStatus, QStringLiteral("No printer selected."));
        } else {
            QVERIFY2(tStatus.startsWith(QStringLiteral("Cannot open ")), qPrintable(tStatus));
            // The status names the target in native separators, so the user can open it by hand.
            QVERIFY2(tStatus.contains(QDir::toNativeSeparators(tTarget)), qPrintable(tStatus));
            QVERIFY2(tStatus.contains(problem), qPrintable(tStatus));
        }
    }

    void openerEndingAfterTheWindow()
    {
        // A stand-in xdg-open that fails once the test lets it, after the window is gone.
        QTemporaryDir tBin;
        const QString tOpener = tBin.filePath(QStringLiteral("xdg-open"));
        // The script polls every 0.02 seconds for a file named xdg-open-go beside it, then exits
        // with status 3.
        QVERIFY(!KvTest::writeProgram(tBin, QStringLiteral("xdg-open"),
            "while [ ! -e \"$0-go\" ]; do /bin/sleep 0.02; done\nexit 3\n")
                     .isEmpty());
        const auto tRunning = [&] {
            for (const QProcess *tProcess : qApp->findChildren<QProcess *>())
                if (tProcess->program() == tOpener)
                    return true;
            return false;
        };
        const QByteArray tPath = qgetenv("PATH");
        {
            kvMainWindow tWindow;
            qputenv("PATH", QFile::encodeName(tBin.path()));
            tWindow.findChild<QAction *>(QStringLiteral("helpMenuPrinterHelp"))->trigger();
            qputenv("PATH", tPath);
            // The opener is started and still running while the window lives.
            QVERIFY(tRunning());
        }
        // Destroying the window neither ends the opener nor removes its QProcess.
        QVERIFY(tRunning());
        // The go file lets the script exit 3 with no window left to report the failure. The wait
        // then sees its QProcess go away.
        QVERIFY(!KvTest::writeFile(tBin, QStringLiteral("xdg-open-go"), QByteArray()).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!tRunning(), 10000);
    }

    void placementMarksForSlicing_data()
    {
        // Each row names a change made after slicing, and whether the file is still sliced
        // afterwards.
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("sliced");
        QTest::newRow("centre") << 0 << false;
        QTest::newRow("land") << 1 << false;
        QTest::newRow("rotation typed") << 2 << false;
        QTest::newRow("scale stepped") << 3 << false;
        QTest::newRow("quality chosen") << 4 << false;
        // Only choosing a filament keeps the slice. Every other change marks the file for slicing
        // again.
        QTest::newRow("filament chosen") << 5 << true;
    }
    void placementMarksForSlicing()
    {
        QFETCH(int, change);
        QFETCH(bool, sliced);
        KvTest::DialogRecorder tDialogs;
        QTemporaryDir tDir;
        // A slicer that writes a small G-code file where it is told to (-o).
        const QString tSlicer = KvTest::writeProgram(
            tDir, QStringLiteral("slic3r"), "printf 'G21\\nG1 X1\\n' > \"$4\"\n");
        const QString tOld = Kv::Paths::Slic3rExe;
        // The slicer path is set only around the load and restored right after it.
        Kv::Paths::Slic3rExe = tSlicer;
        kvMainWindow tWindow;
        showControls(tWindow);
        QVERIFY(QTest::qWaitForWindowExposed(&tWindow));
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        Kv::Paths::Slic3rExe = tOld;
        kvPrinterFile *tFile = tWindow.printerFile();
        kvGLModel *tModel = tWindow.glWindow()->glModels().first();
        QSignalSpy tParsed(tFile, &kvPrinterFile::GCodeParseComplete);
        // No printer is chosen: its profiles are named here.
        tFile->slic3rConfig()->setPrinterIni(QStringLiteral("Halvarn 8x8.ini"));
        tFile->slic3rConfig()->setFilamentIni(QStringLiteral("Halvarn 1.75mm.ini"));
        // Slices with no offset at scale 1, then waits for the G-code parse to complete before any
        // change is made.
        tFile->sliceFile(kvVector3D(), tModel->model(), tModel->userTranslation(), 1.0f);
        QTRY_VERIFY2_WITH_TIMEOUT(!tParsed.isEmpty(), qPrintable(tWindow.statusMessage()), 10000);
        QVERIFY(tFile->isSliced());

        switch (change) {
        case 0:
            QTest::mouseClick(child<QWidget>(tWindow, "tbCenter"), Qt::LeftButton);
            break;
        case 1:
            QTest::mouseClick(child<QWidget>(tWindow, "landModelButton"), Qt::LeftButton);
            break;
        case 2:
            QTest::keyClicks(child<QLineEdit>(tWindow, "leYRot"), QStringLiteral("5"));
            break;
        case 3:
            QTest::keyClick(child<QWidget>(tWindow, "sbScale"), Qt::Key_Up);
            break;
        case 4:
            QTest::keyClick(child<QWidget>(tWindow, "qualityComboBox"), Qt::Key_Down);
            break;
        default:
            // One step down in the filament box selects PLA.
            QTest::keyClick(child<QWidget>(tWindow, "filamentBox"), Qt::Key_Down);
            QCOMPARE(
                child<QComboBox>(tWindow, "filamentBox")->currentText(), QStringLiteral("PLA"));
            break;
        }
        // Each row expects no dialog, so a change that asked the user something would fail here.
        QCOMPARE(tFile->isSliced(), sliced);
        QVERIFY(tDialogs.requests.isEmpty());
    }
};

KV_TEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"
