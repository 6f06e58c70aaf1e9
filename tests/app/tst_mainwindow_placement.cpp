// The part as the main window shows it is the part it prints: placed by real drags in the
// view and typed angles, printed on a simulated printer through a stand-in slicer that keeps
// what it was given, and the keyboard's way through the window's controls.
#include "kvDialogRecorder.h"
#include "kvGCode.h"
#include "kvGLModel.h"
#include "kvGLModelMBR.h"
#include "kvMainWindowFixtures.h"
#include "kvPaths.h"
#include "kvPrinterFile.h"
#include "kvStartup.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace KvTest;

namespace {

// An ASCII STL box from the origin to pSize.
QString writeBox(const QTemporaryDir &pDir, QVector3D pSize)
{
    static const int tFaces[12][3][3]
        = {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}},
            {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, {{0, 0, 1}, {1, 1, 1}, {0, 1, 1}},
            {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, {{0, 0, 0}, {1, 0, 1}, {0, 0, 1}},
            {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}}, {{0, 1, 0}, {1, 1, 1}, {1, 1, 0}},
            {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}}, {{0, 0, 0}, {0, 1, 1}, {0, 1, 0}},
            {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {{1, 0, 0}, {1, 1, 1}, {1, 0, 1}}};
    QByteArray tText("solid box\n");
    for (const auto &tFace : tFaces) {
        tText += "facet normal 0 0 0\nouter loop\n";
        for (const auto &tCorner : tFace)
            tText += "vertex " + QByteArray::number(tCorner[0] * pSize.x()) + ' '
                + QByteArray::number(tCorner[1] * pSize.y()) + ' '
                + QByteArray::number(tCorner[2] * pSize.z()) + '\n';
        tText += "endloop\nendfacet\n";
    }
    return writeFile(pDir, QStringLiteral("box.stl"), tText + "endsolid box\n");
}

// The box around every "vertex" line of an ASCII STL file.
kvBoundingBox stlBox(const QString &pPath)
{
    kvBoundingBox tBox;
    for (const QByteArray &tLine : readFile(pPath).split('\n')) {
        const QList<QByteArray> tWords = tLine.simplified().split(' ');
        if (tWords.size() == 4 && tWords.first() == "vertex")
            tBox.add(tWords.at(1).toFloat(), tWords.at(2).toFloat(), tWords.at(3).toFloat());
    }
    return tBox;
}

// A stand-in slicer that keeps its arguments (one a line) in pArguments and the STL it was
// given in pGiven, and writes a few lines of G-code where it is told to. With pGate, its
// first run waits until that file exists; each run adds a line to pArguments + ".runs".
QString keepingSlicer(const QTemporaryDir &pDir, const QString &pArguments, const QString &pGiven,
    const QString &pGate = QString())
{
    const QByteArray tArguments = pArguments.toLocal8Bit();
    QByteArray tBody = "echo run >> '" + tArguments + ".runs'\n";
    if (!pGate.isEmpty())
        tBody += "if [ $(wc -l < '" + tArguments + ".runs') = 1 ]; then while [ ! -e '"
            + pGate.toLocal8Bit() + "' ]; do sleep 0.05; done; fi\n";
    return writeProgram(pDir, QStringLiteral("slic3r"),
        tBody + "for a; do last=\"$a\"; done\ncp \"$last\" '" + pGiven.toLocal8Bit()
            + "'\nout=\nfor a; do [ \"$prev\" = -o ] && out=\"$a\"; prev=\"$a\"; done\n"
              "printf 'G21\\nG90\\nG1 Z0.35\\nG1 X100 Y100 E1\\n' > \"$out\"\necho Done\n"
              "printf '%s\\n' \"$@\" > '"
            + tArguments + ".part'\nmv '" + tArguments + ".part' '" + tArguments + "'\n");
}

// The point after "--print-center" in a slicer's argument list.
QPointF printCentre(const QStringList &pArguments)
{
    const int tAt = pArguments.indexOf(QStringLiteral("--print-center"));
    const QStringList tXY = pArguments.value(tAt + 1).split(QLatin1Char(','));
    return tXY.size() == 2 ? QPointF(tXY.at(0).toDouble(), tXY.at(1).toDouble()) : QPointF();
}

// A drag in the view with one button held, through the window's own mouse events.
void drag(kvMainWindow &pWindow, Qt::MouseButton pButton, QPoint pBy)
{
    kvGLWindow *tView = pWindow.glWindow();
    QWindow *tHandle = pWindow.windowHandle();
    // Around the view's centre, so that the mouse stays over it.
    const QPoint tStart = tView->mapTo(&pWindow, tView->rect().center() - pBy / 2);
    QTest::mousePress(tHandle, pButton, Qt::NoModifier, tStart);
    QTest::mouseMove(tHandle, tStart + pBy);
    QTest::mouseRelease(tHandle, pButton, Qt::NoModifier, tStart + pBy);
}

// Types pText into a rotation field in place of what it holds.
void typeAngle(kvMainWindow &pWindow, const char *pField, const QString &pText)
{
    auto *tEdit = child<QLineEdit>(pWindow, pField);
    QTest::mouseClick(tEdit, Qt::LeftButton);
    QTest::keyClick(tEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(tEdit, pText);
}

// The window shown with its view drawn, on the first simulated printer, chosen from the
// printer box.
bool showOnPrinter(kvMainWindow &pWindow)
{
    pWindow.resize(1088, 850);
    pWindow.show();
    pWindow.activateWindow();
    if (!QTest::qWaitForWindowActive(&pWindow))
        return false;
    kvGLWindow *tView = pWindow.glWindow();
    if (!waitFor([&] { return tView->testAttribute(Qt::WA_Mapped) && tView->isValid(); }))
        return false;
    if (!waitFor([&] { return printerBox(pWindow)->count() > 1; }))
        return false;
    pick(printerBox(pWindow), 1);
    return waitFor(
        [&] { return pWindow.currentPrinter() && pWindow.currentPrinter()->isConnected(); });
}

// Restores the slicer program the print files are made with.
class SlicerProgram
{
public:
    explicit SlicerProgram(const QString &pPath)
        : m_old(Kv::Paths::Slic3rExe)
    {
        Kv::Paths::Slic3rExe = pPath;
    }
    ~SlicerProgram() { Kv::Paths::Slic3rExe = m_old; }

private:
    QString m_old;
};

QString describe(const kvBoundingBox &pBox)
{
    return QStringLiteral("%1 %2 %3 .. %4 %5 %6")
        .arg(pBox.minPoint().x())
        .arg(pBox.minPoint().y())
        .arg(pBox.minPoint().z())
        .arg(pBox.maxPoint().x())
        .arg(pBox.maxPoint().y())
        .arg(pBox.maxPoint().z());
}

} // namespace

class tst_mainwindow_placement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(Kv::Startup::prepare()); }
    void init() { QVERIFY(useSourcePrinterTypes()); }

    // Placed by drags and typed angles, the part is printed where and as the view shows it
    // on a 200 mm printer: put down on the plate, its box's centre the slicer's print centre,
    // its size the size of the STL the slicer gets. A part off the plate is not printed, one
    // too large, or whose skirt leaves the plate, is asked about first.
    void printedAsShown_data()
    {
        QTest::addColumn<QVector3D>("size");
        QTest::addColumn<QString>("angle");
        QTest::addColumn<QPoint>("across");
        QTest::addColumn<QPoint>("lift");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<bool>("shortcut");
        const QVector3D tCube(20, 20, 20);
        const QPoint tNone;
        const QString tGreen = QStringLiteral("green");
        const QString tRed = QStringLiteral("red");
        const QString tNothing;
        const QString tSkirt = QStringLiteral("with the skirt the slicer lays around it (7.05 mm) "
                                              "does not fit on the printer's build plate");
        const QString tOff = QStringLiteral("Click Center Model");
        QTest::newRow("at the centre") << tCube << "" << tNone << tNone << tGreen << tNothing
                                       << false << QPointF(100, 100) << false;
        QTest::newRow("moved within the plate") << tCube << "" << QPoint(30, 20) << tNone << tGreen
                                                << tNothing << false << QPointF(130, 80) << false;
        QTest::newRow("raised") << tCube << "" << tNone << QPoint(0, -60) << tGreen << tNothing
                                << false << QPointF(100, 100) << false;
        QTest::newRow("sunk") << tCube << "" << tNone << QPoint(0, 30) << tRed << tNothing << false
                              << QPointF(100, 100) << false;
        QTest::newRow("moved, then raised")
            << tCube << "" << QPoint(-40, 25) << QPoint(0, -35) << tGreen << tNothing << false
            << QPointF(60, 75) << false;
        QTest::newRow("beside the plate") << tCube << "" << QPoint(400, 0) << tNone << tRed << tOff
                                          << false << QPointF() << false;
        QTest::newRow("half off the plate")
            << tCube << "" << QPoint(0, 95) << tNone << tRed << tOff << false << QPointF() << false;
        QTest::newRow("raised beside the plate") << tCube << "" << QPoint(-150, 0) << QPoint(0, -50)
                                                 << tRed << tOff << false << QPointF() << false;
        QTest::newRow("far corner, No") << tCube << "" << QPoint(90, -90) << tNone << tRed << tSkirt
                                        << false << QPointF() << false;
        QTest::newRow("far corner, Yes") << tCube << "" << QPoint(90, -90) << tNone << tRed
                                         << tSkirt << true << QPointF(190, 190) << false;
        QTest::newRow("skirt within the plate") << tCube << "" << QPoint(-82, 82) << tNone << tGreen
                                                << tNothing << false << QPointF(18, 18) << false;
        QTest::newRow("larger than the volume")
            << QVector3D(250, 250, 10) << "" << tNone << tNone << tRed
            << QStringLiteral("The part (250 \u00D7 250 \u00D7 10 mm) does not fit in the "
                              "printer's build volume (200 \u00D7 200 \u00D7 200 mm)")
            << false << QPointF() << false;
        QTest::newRow("taller than the volume, moved")
            << QVector3D(20, 20, 250) << "" << QPoint(50, 0) << tNone << tRed
            << QStringLiteral("does not fit in the "
                              "printer's build volume")
            << true << QPointF(150, 100) << false;
        QTest::newRow("turned 360") << QVector3D(10, 20, 40) << "360" << tNone << tNone << tGreen
                                    << tNothing << false << QPointF(100, 100) << false;
        QTest::newRow("turned -90") << QVector3D(10, 20, 40) << "-90" << tNone << tNone << tGreen
                                    << tNothing << false << QPointF(100, 100) << false;
        QTest::newRow("turned 1e9, lying across the plate")
            << QVector3D(20, 20, 190) << "1e9" << tNone << tNone << tRed << tSkirt << true
            << QPointF(100, 100) << false;
        // Text typed on after an angle is refused; Ctrl+P prints with the field still being edited.
        QTest::newRow("turned 45, more typed, Ctrl+P")
            << QVector3D(10, 20, 40) << "45x" << tNone << tNone << tGreen << tNothing << false
            << QPointF(100, 100) << true;
    }

    void printedAsShown()
    {
        QFETCH(QVector3D, size);
        QFETCH(QString, angle);
        QFETCH(QPoint, across);
        QFETCH(QPoint, lift);
        QFETCH(QString, shown);
        QFETCH(QString, asked);
        QFETCH(bool, yes);
        QFETCH(QPointF, centre);
        QFETCH(bool, shortcut);
        QTemporaryDir tDir;
        const QString tArguments = tDir.filePath(QStringLiteral("arguments"));
        const QString tGiven = tDir.filePath(QStringLiteral("given.stl"));
        const SlicerProgram tSlicer(keepingSlicer(tDir, tArguments, tGiven));
        DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvMainWindow tWindow;
        QVERIFY(showOnPrinter(tWindow));
        tWindow.loadModel(writeBox(tDir, size));
        kvGLWindow *tView = tWindow.glWindow();
        QCOMPARE(tView->glModels().size(), 1);
        kvGLModel *tModel = tView->glModels().first();

        if (!angle.isEmpty())
            typeAngle(tWindow, "leXRot", angle);
        click(tWindow, "tbTranslate");
        if (!across.isNull())
            drag(tWindow, Qt::LeftButton, across);
        if (!lift.isNull())
            drag(tWindow, Qt::RightButton, lift);
        tView->updateGL();
        QCOMPARE(tModel->boundingBox()->color(),
            shown == QLatin1String("red") ? QColor(Qt::red) : QColor(Qt::darkGreen));
        const kvBoundingBox tBefore = tModel->placedBox();

        if (!asked.isEmpty())
            tDialogs.answers << yes;
        if (shortcut)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
        else
            click(tWindow, "pbPrint");
        if (asked.isEmpty()) {
            QVERIFY(tDialogs.requests.isEmpty());
        } else {
            QCOMPARE(tDialogs.requests.size(), 1);
            const kvDialogs::Request tAsked = tDialogs.requests.first();
            QVERIFY2(tAsked.text.contains(asked), qPrintable(tAsked.text));
            const bool tOff = asked.startsWith(QLatin1String("Click"));
            QCOMPARE(tAsked.kind, tOff ? kvDialogs::Message : kvDialogs::Question);
            QCOMPARE(tAsked.defaultButton, kvDialogs::DefaultNo);
        }
        // Shown on the plate where it lies across it, whatever comes of the print.
        const kvBoundingBox tShown = tModel->placedBox();
        QVERIFY2(qAbs(tShown.minPoint().y() + 100) < 1e-3f, qPrintable(describe(tShown)));
        QVERIFY2(qAbs(tShown.center().x() - tBefore.center().x()) < 1e-3f
                && qAbs(tShown.center().z() - tBefore.center().z()) < 1e-3f,
            qPrintable(describe(tBefore) + QStringLiteral(" -> ") + describe(tShown)));

        if (centre.isNull()) {
            // Nothing is sliced, and nothing reaches the printer.
            QCOMPARE(tWindow.printState(), kvMainWindow::PrintState::Idle);
            QVERIFY(!tWindow.printerFile()->isSlicing());
            QCOMPARE(tWindow.currentPrinter()->printState(), kvPrinter::PrintState::Idle);
            return;
        }
        QVERIFY2(waitFor([&] { return QFile::exists(tArguments); }),
            qPrintable(tWindow.statusMessage()));
        const QStringList tGivenArguments
            = QString::fromLocal8Bit(readFile(tArguments)).split(QLatin1Char('\n'));
        const QPointF tCentre = printCentre(tGivenArguments);
        const QPointF tShownCentre(100 + tShown.center().x(), 100 - tShown.center().z());
        QVERIFY2((tCentre - centre).manhattanLength() < 0.01
                && (tCentre - tShownCentre).manhattanLength() < 0.01,
            qPrintable(tGivenArguments.join(' ')));
        // The STL is the shown part before the view turns its Z up into its Y.
        const kvBoundingBox tFile = stlBox(tGiven);
        const QVector3D tFileSize = tFile.maxPoint() - tFile.minPoint();
        const QVector3D tShownSize = tShown.maxPoint() - tShown.minPoint();
        QVERIFY2(qAbs(tFileSize.x() - tShownSize.x()) < 0.01f
                && qAbs(tFileSize.y() - tShownSize.z()) < 0.01f
                && qAbs(tFileSize.z() - tShownSize.y()) < 0.01f,
            qPrintable(describe(tFile) + QStringLiteral(" shown ") + describe(tShown)));
    }

    // Placed anew while its slice for a print runs, the part is judged again before it is
    // sliced again: lifted, it is put down and sliced where it lies; dragged off the plate,
    // the print ends with the way back and nothing more is sliced.
    void placedAnewWhileSlicing_data()
    {
        QTest::addColumn<QPoint>("across");
        QTest::addColumn<QPoint>("lift");
        QTest::addColumn<QPointF>("centre");
        QTest::newRow("raised") << QPoint(30, 0) << QPoint(0, -40) << QPointF(130, 100);
        QTest::newRow("beside the plate") << QPoint(300, 0) << QPoint() << QPointF();
    }
    void placedAnewWhileSlicing()
    {
        QFETCH(QPoint, across);
        QFETCH(QPoint, lift);
        QFETCH(QPointF, centre);
        QTemporaryDir tDir;
        const QString tArguments = tDir.filePath(QStringLiteral("arguments"));
        const QString tGate = tDir.filePath(QStringLiteral("gate"));
        const SlicerProgram tSlicer(
            keepingSlicer(tDir, tArguments, tDir.filePath(QStringLiteral("given.stl")), tGate));
        const auto tRuns
            = [&] { return readFile(tArguments + QStringLiteral(".runs")).count("run"); };
        DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvMainWindow tWindow;
        QVERIFY(showOnPrinter(tWindow));
        tWindow.loadModel(writeBox(tDir, QVector3D(20, 20, 20)));
        kvGLModel *tModel = tWindow.glWindow()->glModels().first();
        QSignalSpy tParsed(tWindow.printerFile(), &kvPrinterFile::GCodeParseComplete);
        click(tWindow, "pbPrint");
        QVERIFY(waitFor([&] { return tRuns() == 1; }));

        click(tWindow, "tbTranslate");
        drag(tWindow, Qt::LeftButton, across);
        if (!lift.isNull())
            drag(tWindow, Qt::RightButton, lift);
        writeFile(tGate, QByteArray());
        QVERIFY(tParsed.wait(20000));
        const kvBoundingBox tShown = tModel->placedBox();
        QVERIFY2(qAbs(tShown.minPoint().y() + 100) < 1e-3f, qPrintable(describe(tShown)));
        if (centre.isNull()) {
            QVERIFY(
                waitFor([&] { return tWindow.printState() == kvMainWindow::PrintState::Idle; }));
            QCOMPARE(tDialogs.requests.size(), 1);
            QVERIFY2(tDialogs.requests.first().text.contains(QStringLiteral("Click Center Model")),
                qPrintable(tDialogs.requests.first().text));
            QCOMPARE(tRuns(), 1);
            QCOMPARE(tWindow.currentPrinter()->printState(), kvPrinter::PrintState::Idle);
            return;
        }
        QVERIFY(tParsed.count() == 2 || tParsed.wait(20000));
        QCOMPARE(tRuns(), 2);
        QVERIFY(tDialogs.requests.isEmpty());
        const QStringList tGivenArguments
            = QString::fromLocal8Bit(readFile(tArguments)).split(QLatin1Char('\n'));
        const QPointF tCentre = printCentre(tGivenArguments);
        QVERIFY2(
            (tCentre - centre).manhattanLength() < 0.01, qPrintable(tGivenArguments.join(' ')));
    }

    // The skirt the box counts is the skirt the slicer lays: a part put as far into the
    // plate's far corner as its box stays green is sliced by the installed slicer with every
    // extrusion on the bed, the skirt's within a line's width of its edge.
    void skirtStaysOnTheBed_data()
    {
        QTest::addColumn<int>("quality");
        QTest::newRow("Low") << 0;
        QTest::newRow("Medium") << 1;
        QTest::newRow("High") << 2;
    }
    void skirtStaysOnTheBed()
    {
        QFETCH(int, quality);
        QTemporaryDir tDir;
        DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        kvMainWindow tWindow;
        QVERIFY(showOnPrinter(tWindow));
        tWindow.loadModel(writeBox(tDir, QVector3D(20, 20, 20)));
        pick(child<QComboBox>(tWindow, "qualityComboBox"), quality);
        kvGLWindow *tView = tWindow.glWindow();
        kvGLModel *tModel = tView->glModels().first();
        const float tSkirt = tView->skirtMargin();
        QVERIFY2(tSkirt > 5.0f && tSkirt < 8.0f, qPrintable(QString::number(tSkirt)));
        const int tReach = int(std::floor(90.0f - tSkirt));
        click(tWindow, "tbTranslate");
        drag(tWindow, Qt::LeftButton, QPoint(tReach + 1, -tReach));
        tView->updateGL();
        QCOMPARE(tModel->boundingBox()->color(), QColor(Qt::red));
        drag(tWindow, Qt::LeftButton, QPoint(-1, 0));
        tView->updateGL();
        QCOMPARE(tModel->boundingBox()->color(), QColor(Qt::darkGreen));

        QSignalSpy tParsed(tWindow.printerFile(), &kvPrinterFile::GCodeParseComplete);
        click(tWindow, "pbPrint");
        QVERIFY(tDialogs.requests.isEmpty());
        QVERIFY2(tParsed.wait(30000), qPrintable(tWindow.statusMessage()));
        float tMinX = std::numeric_limits<float>::max(), tMaxX = -tMinX;
        float tMinY = tMinX, tMaxY = -tMinX;
        for (const kvGCode &tLine : tWindow.printerFile()->gcodeQueue()) {
            if (tLine.Command() != QLatin1String("G") || tLine.CommandNumber() != 1
                || !tLine.hasE())
                continue;
            if (tLine.hasX()) {
                tMinX = std::min(tMinX, tLine.XValue());
                tMaxX = std::max(tMaxX, tLine.XValue());
            }
            if (tLine.hasY()) {
                tMinY = std::min(tMinY, tLine.YValue());
                tMaxY = std::max(tMaxY, tLine.YValue());
            }
        }
        const QString tExtent
            = QStringLiteral("%1..%2, %3..%4").arg(tMinX).arg(tMaxX).arg(tMinY).arg(tMaxY);
        QVERIFY2(tMinX >= 0 && tMaxX <= 200 && tMinY >= 0 && tMaxY <= 200, qPrintable(tExtent));
        QVERIFY2(tMaxX > 198.0f && tMaxY > 198.0f, qPrintable(tExtent));
    }

    // Tab goes through every control of the window in the order it shows them, the view
    // last, and round again; the keyboard alone chooses Move Model.
    void tabReachesEveryControl_data()
    {
        QTest::addColumn<int>("extruders");
        QTest::addColumn<QStringList>("chain");
        const QStringList tTools = {"tbArcBall", "tbTranslate", "tbCenter", "landModelButton",
            "resetCameraButton", "heatPrinterButton", "connectToPrinterButton",
            "printerSelectionComboBox", "printerConfigButton"};
        const QStringList tPart = {"filamentBox", "qualityComboBox", "leXRot", "leYRot", "leZRot",
            "sbScale", "pbPrint", "view"};
        QTest::newRow("one extruder") << 1 << tTools + tPart;
        QTest::newRow("two extruders")
            << 2 << tTools + QStringList {"activeExtruderCombobox"} + tPart;
    }
    void tabReachesEveryControl()
    {
        QFETCH(int, extruders);
        QFETCH(QStringList, chain);
        DialogRecorder tDialogs;
        kvPortBench tBench({QStringLiteral("Halvarn_8x8")});
        tBench.firmwares.front()->setExtruderCount(extruders);
        kvMainWindow tWindow;
        QVERIFY(showOnPrinter(tWindow));
        QCOMPARE(child<QWidget>(tWindow, "activeExtruderCombobox")->isVisible(), extruders == 2);
        const auto tName = [&](QWidget *pWidget) {
            return pWidget == tWindow.glWindow() ? QStringLiteral("view")
                                                 : (pWidget ? pWidget->objectName() : "none");
        };
        child<QWidget>(tWindow, "tbArcBall")->setFocus(Qt::OtherFocusReason);
        QStringList tReached;
        for (int i = 0; i <= chain.size(); ++i) {
            tReached << tName(QApplication::focusWidget());
            if (i < chain.size())
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(tReached, chain + QStringList {chain.first()});
        // No control the window shows is left off the chain.
        for (QWidget *tWidget : tWindow.findChildren<QWidget *>()) {
            if (tWidget->isVisible() && tWidget->isEnabled()
                && (tWidget->focusPolicy() & Qt::TabFocus) && !tWidget->focusProxy())
                QVERIFY2(chain.contains(tName(tWidget)), qPrintable(tName(tWidget)));
        }

        // From Rotate View one Tab on, Space chooses Move Model and Rotate View is let go.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(tName(QApplication::focusWidget()), QStringLiteral("tbTranslate"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(tWindow.glWindow()->rotationType(), Kv::Defines::GLRotationTypeModel);
        QVERIFY(child<QAbstractButton>(tWindow, "tbTranslate")->isChecked());
        QVERIFY(!child<QAbstractButton>(tWindow, "tbArcBall")->isChecked());
        // Space again keeps it chosen: one of the two is always.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(tWindow.glWindow()->rotationType(), Kv::Defines::GLRotationTypeModel);
        QVERIFY(child<QAbstractButton>(tWindow, "tbTranslate")->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(tWindow.glWindow()->rotationType(), Kv::Defines::GLRotationTypeView);
        QVERIFY(!child<QAbstractButton>(tWindow, "tbTranslate")->isChecked());
        QVERIFY(tDialogs.requests.isEmpty());
    }
};

KV_TEST_MAIN(tst_mainwindow_placement)
#include "tst_mainwindow_placement.moc"
