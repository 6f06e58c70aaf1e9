/*
 * Drives the printer control window through its widgets and checks what it shows and which signals
 * it emits. Most slots build a bare kvPrinterConfig, click or type into named children, and read
 * the signals through QSignalSpy. The window's setters are checked too, some of them between
 * setInitializing(true) and setInitializing(false). The later slots use kvPrinterTestRig, which
 * joins the window to a printer and a fake firmware, so that clicks and typed lines can be checked
 * as the G-code lines that reach the firmware. Those slots mark the firmware's line count before
 * acting and compare only the lines sent after that mark.
 */
#include "kvPrinterConfig.h"
#include "kvPrinterTestRig.h"

#include "kvTestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>

#include <cmath>
#include <limits>

using Kv::Defines::kvCoordinate;

// Declared here and registered in initTestCase so that QSignalSpy can store kvCoordinate arguments
// and value<kvCoordinate>() can read them back from the recorded QVariants.
Q_DECLARE_METATYPE(Kv::Defines::kvCoordinate)

class tst_printerconfig : public QObject
{
    Q_OBJECT

private:
    // Finds a child by object name and type; a missing or mistyped name stops the whole run with
    // qFatal, so callers never have to handle a null pointer.
    template <typename T> static T *child(kvPrinterConfig &pWindow, const char *pName)
    {
        T *tChild = pWindow.findChild<T *>(QLatin1String(pName));
        if (!tChild) {
            qFatal("no child %s", pName);
        }
        return tChild;
    }
    // Clicks a named button through child, so a wrong name fails loudly instead of silently
    // clicking nothing.
    static void click(kvPrinterConfig &pWindow, const char *pName)
    {
        child<QPushButton>(pWindow, pName)->click();
    }

private slots:
    void initTestCase() { qRegisterMetaType<Kv::Defines::kvCoordinate>(); }

    void form();
    void jog_data();
    void jog();
    void homeCentreMotorsCalibration();
    void filament_data();
    void filament();
    void consoleLine();
    void heatControlsGuarded();
    void shownValues();
    void desiredTemperature_data();
    void desiredTemperature();
    void oneExtruderAndNoBed();
    void consoleBounded();
    void clicksReachTheWire();
    void refreshEchoesNothing();
    void consoleLineDuringAWaitForHeat_data();
    void consoleLineDuringAWaitForHeat();
};

// Checks the window's defaults as built: its size, three tabs, the preselected step, time and
// extruder buttons, the spin box limits and starting targets, and that every image named in a
// button style sheet loads.
void tst_printerconfig::form()
{
    kvPrinterConfig tWindow;
    QCOMPARE(tWindow.objectName(), QStringLiteral("kvPrinterConfig"));
    QCOMPARE(tWindow.size(), QSize(1028, 612));
    auto *tTabs = child<QTabWidget>(tWindow, "tabWidget");
    QCOMPARE(tTabs->count(), 3);
    QCOMPARE(tTabs->currentIndex(), 0);
    QCOMPARE(tTabs->tabText(1), QStringLiteral("G-Code"));
    QVERIFY(child<QPushButton>(tWindow, "printControl10mmButton")->isChecked());
    QVERIFY(child<QPushButton>(tWindow, "extruder5SecondButton")->isChecked());
    QVERIFY(child<QPushButton>(tWindow, "extruderExtruder1Button")->isChecked());
    QVERIFY(child<QCheckBox>(tWindow, "powerTurnOffCheckbox")->isChecked());
    QCOMPARE(child<QLabel>(tWindow, "label_2")->text(),
        QStringLiteral("If printer controls are unresponsive please Home X, Y, &amp; Z first."));
    auto *tExtruder = child<QSpinBox>(tWindow, "extruder0TempSpinBox");
    QCOMPARE(tExtruder->maximum(), 275);
    QCOMPARE(tExtruder->value(), 215);
    QCOMPARE(child<QSpinBox>(tWindow, "bedTempSpinBox")->maximum(), 130);
    QCOMPARE(child<QSpinBox>(tWindow, "bedTempSpinBox")->value(), 105);
    QCOMPARE(child<QLabel>(tWindow, "bedTempLabel")->text(), QStringLiteral("N/A"));
    QVERIFY(!child<QPushButton>(tWindow, "bedHeatButton")->isChecked());
    QVERIFY(!child<QLineEdit>(tWindow, "firmwareNameBox")->isEnabled());
    // Every picture the buttons name is embedded.
    const auto tButtons = tWindow.findChildren<QPushButton *>();
    // Each "url(" found is cut up to the next ')'; for "url(:/a.png)" the path starts four
    // characters after the match, giving ":/a.png". The search then goes on from that ')', so
    // several images in one style sheet are each checked.
    for (const QPushButton *tButton : tButtons) {
        const QString tStyle = tButton->styleSheet();
        int tAt = 0;
        while ((tAt = tStyle.indexOf(QLatin1String("url("), tAt)) >= 0) {
            const int tEnd = tStyle.indexOf(QLatin1Char(')'), tAt);
            const QString tPath = tStyle.mid(tAt + 4, tEnd - tAt - 4);
            QVERIFY2(!QImage(tPath).isNull(), qPrintable(tPath));
            tAt = tEnd;
        }
    }
    QVERIFY(!QImage(QStringLiteral(":/printerConfig/printerConfig/Printer_noarrows.png")).isNull());
    QVERIFY(
        !QImage(QStringLiteral(":/printerConfig/printerConfig/Extruder_noarrows.png")).isNull());
}

// Each row picks a step button, then a direction button, and gives the axis and signed distance
// that the Move signal should carry; left, forward and Z up are negative.
void tst_printerconfig::jog_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("axis");
    QTest::addColumn<float>("distance");

    QTest::newRow("0.1 right") << "printControl01mmButton"
                               << "printControlXRightButton" << int(Kv::Defines::CoordinateX)
                               << 0.1f;
    QTest::newRow("10 forward") << "printControl10mmButton"
                                << "printControlYForwardButton" << int(Kv::Defines::CoordinateY)
                                << -10.0f;
    QTest::newRow("1 back") << "printControl1mmButton"
                            << "printControlYBackButton" << int(Kv::Defines::CoordinateY) << 1.0f;
    QTest::newRow("50 left") << "printControl50mmButton"
                             << "printControlXLeftButton" << int(Kv::Defines::CoordinateX)
                             << -50.0f;
    // The Z axis moves the build platform: up is negative.
    QTest::newRow("1 z up") << "printControl1mmButton"
                            << "printControlZUpButton" << int(Kv::Defines::CoordinateZ) << -1.0f;
    QTest::newRow("0.1 z down") << "printControl01mmButton"
                                << "printControlZDownButton" << int(Kv::Defines::CoordinateZ)
                                << 0.1f;
}

// The step button only selects a distance and emits nothing; the direction click emits exactly one
// Move carrying that distance with the direction's sign.
void tst_printerconfig::jog()
{
    QFETCH(QString, step);
    QFETCH(QString, button);
    QFETCH(int, axis);
    QFETCH(float, distance);

    kvPrinterConfig tWindow;
    QSignalSpy tMove(&tWindow, &kvPrinterConfig::Move);
    click(tWindow, qPrintable(step));
    QCOMPARE(tMove.count(), 0);
    QVERIFY(child<QPushButton>(tWindow, qPrintable(step))->isChecked());
    click(tWindow, qPrintable(button));
    QCOMPARE(tMove.count(), 1);
    QCOMPARE(int(tMove.at(0).at(0).value<kvCoordinate>()), axis);
    QCOMPARE(tMove.at(0).at(1).toFloat(), distance);
}

// Home XY emits two MoveHome signals, X and then Y, while Z home emits a single one with
// CoordinateAll; the disable motors button emits no signal of its own but sends the M84 line
// through GCodeClicked.
void tst_printerconfig::homeCentreMotorsCalibration()
{
    kvPrinterConfig tWindow;
    QSignalSpy tHome(&tWindow, &kvPrinterConfig::MoveHome);
    QSignalSpy tCentre(&tWindow, &kvPrinterConfig::MoveCenter);
    QSignalSpy tGCode(&tWindow, &kvPrinterConfig::GCodeClicked);
    QSignalSpy tCalibration(&tWindow, &kvPrinterConfig::ShowZCalibration);

    click(tWindow, "printControlHomeXYButton");
    QCOMPARE(tHome.count(), 2);
    QCOMPARE(tHome.at(0).at(0).value<kvCoordinate>(), Kv::Defines::CoordinateX);
    QCOMPARE(tHome.at(1).at(0).value<kvCoordinate>(), Kv::Defines::CoordinateY);
    click(tWindow, "printControlZHomeButton");
    QCOMPARE(tHome.count(), 3);
    QCOMPARE(tHome.at(2).at(0).value<kvCoordinate>(), Kv::Defines::CoordinateAll);

    click(tWindow, "printControlCenterButton");
    QCOMPARE(tCentre.count(), 1);
    click(tWindow, "printControlDisableMotorsButton");
    QCOMPARE(tGCode.count(), 1);
    QCOMPARE(tGCode.at(0).at(0).toString(), QStringLiteral("M84"));
    click(tWindow, "printControlZCalibrationButton");
    QCOMPARE(tCalibration.count(), 1);
}

// An empty amount or extruder column means the default button (5 seconds, extruder 1). The
// extruder column is 0-based, and the lengths 3, 10 and 21 are the ones expected for 1, 5 and 10
// seconds.
void tst_printerconfig::filament_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("extruder");
    QTest::addColumn<bool>("extrude");
    QTest::addColumn<int>("wantExtruder");
    QTest::addColumn<int>("wantLength");

    QTest::newRow("defaults") << ""
                              << "" << true << 0 << 10;
    QTest::newRow("5 seconds after 1") << "extruder5SecondButton"
                                       << "" << true << 0 << 10;
    QTest::newRow("1 second, second extruder") << "extruder1SecondButton"
                                               << "extruderExtruder2Button" << false << 1 << 3;
    QTest::newRow("10 seconds, back to first") << "extruder10SecondButton"
                                               << "extruderExtruder1Button" << true << 0 << 21;
}

// Both choices are first set to something else, so each row proves that its own clicks replace an
// earlier choice rather than relying on the defaults.
void tst_printerconfig::filament()
{
    QFETCH(QString, amount);
    QFETCH(QString, extruder);
    QFETCH(bool, extrude);
    QFETCH(int, wantExtruder);
    QFETCH(int, wantLength);

    kvPrinterConfig tWindow;
    QSignalSpy tExtrude(&tWindow, &kvPrinterConfig::ExtrudeFilament);
    QSignalSpy tRetract(&tWindow, &kvPrinterConfig::RetractFilament);
    // Another choice first, so that the row's choice has to replace it.
    click(tWindow, "extruder1SecondButton");
    click(tWindow, "extruderExtruder2Button");
    if (amount.isEmpty()) {
        click(tWindow, "extruder5SecondButton");
    } else {
        click(tWindow, qPrintable(amount));
    }
    click(tWindow, extruder.isEmpty() ? "extruderExtruder1Button" : qPrintable(extruder));
    QCOMPARE(tExtrude.count() + tRetract.count(), 0);

    // Only one of the two spies may fire; the last comparison checks that the other direction
    // stayed silent.
    click(tWindow, extrude ? "extruderExtrudeButton" : "extruderRetractButton");
    QSignalSpy &tSpy = extrude ? tExtrude : tRetract;
    QCOMPARE(tSpy.count(), 1);
    QCOMPARE(tSpy.at(0).at(0).toInt(), wantExtruder);
    QCOMPARE(tSpy.at(0).at(1).toInt(), wantLength);
    QCOMPARE((extrude ? tRetract : tExtrude).count(), 0);
}

// The window must be shown and active, because the test checks keyboard focus, and focus only
// moves inside the active window.
void tst_printerconfig::consoleLine()
{
    kvPrinterConfig tWindow;
    tWindow.show();
    tWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&tWindow));
    child<QTabWidget>(tWindow, "tabWidget")->setCurrentIndex(1);
    auto *tLine = child<QLineEdit>(tWindow, "gcodeText");
    // Switching to the G-Code tab is expected to move focus straight into the line edit, so the
    // key clicks below land there.
    QCOMPARE(QApplication::focusWidget(), tLine);
    QSignalSpy tGCode(&tWindow, &kvPrinterConfig::GCodeClicked);

    // Letters are uppercased as they are typed: "g1 x" reads back as "G1 X".
    QTest::keyClicks(tLine, QStringLiteral("g1 x"));
    QCOMPARE(tLine->text(), QStringLiteral("G1 X"));
    // Typed in the middle: capitals, cursor at the end.
    tLine->setCursorPosition(2);
    // Inserting "0" after "G1" gives "G10 X" and then moves the cursor to the end, so the
    // following "5 " is appended rather than inserted.
    QTest::keyClicks(tLine, QStringLiteral("0"));
    QCOMPARE(tLine->text(), QStringLiteral("G10 X"));
    QCOMPARE(tLine->cursorPosition(), tLine->text().size());
    QTest::keyClicks(tLine, QStringLiteral("5 "));
    // Return sends the text exactly as typed, trailing blank included, and empties the line ready
    // for the next command.
    QTest::keyClick(tLine, Qt::Key_Return);
    QCOMPARE(tGCode.count(), 1);
    QCOMPARE(tGCode.at(0).at(0).toString(), QStringLiteral("G10 X5 "));
    QVERIFY(tLine->text().isEmpty());

    QTest::keyClicks(tLine, QStringLiteral("m105"));
    // Keypad Enter sends just like Return does.
    QTest::keyClick(tLine, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(tGCode.count(), 2);
    QCOMPARE(tGCode.at(1).at(0).toString(), QStringLiteral("M105"));

    // Return on an empty line still emits GCodeClicked, with an empty string.
    QTest::keyClick(tLine, Qt::Key_Return);
    QCOMPARE(tGCode.count(), 3);
    QCOMPARE(tGCode.at(2).at(0).toString(), QString());

    QTest::keyClicks(tLine, QStringLiteral("m84"));
    click(tWindow, "sendGCodeButton");
    QCOMPARE(tGCode.count(), 4);
    QCOMPARE(tGCode.at(3).at(0).toString(), QStringLiteral("M84"));

    // Going back to the first tab moves focus onto the disable motors button.
    child<QTabWidget>(tWindow, "tabWidget")->setCurrentIndex(0);
    QCOMPARE(QApplication::focusWidget(),
        static_cast<QWidget *>(child<QPushButton>(tWindow, "printControlDisableMotorsButton")));

    // Responses are shown as text, never as markup.
    tWindow.setPrinterCommand(QStringLiteral("M105"));
    tWindow.setPrinterResponse(QStringLiteral("<b>ok</b>"));
    // The console stores commands with a "C: " prefix and responses with "R: ", and keeps the
    // response's angle brackets as literal text.
    QCOMPARE(tWindow.consoleLines(), (QStringList {"C: M105", "R: <b>ok</b>"}));
}

// Shows which changes emit heat requests: hand edits of the spin boxes and clicks on the heat
// buttons do, while setters called between setInitializing(true) and setInitializing(false) do
// not.
void tst_printerconfig::heatControlsGuarded()
{
    kvPrinterConfig tWindow;
    QSignalSpy tExtruder(&tWindow, &kvPrinterConfig::HeatExtruder);
    QSignalSpy tBed(&tWindow, &kvPrinterConfig::HeatBed);
    auto *tSpin1 = child<QSpinBox>(tWindow, "extruder1TempSpinBox");
    auto *tBedSpin = child<QSpinBox>(tWindow, "bedTempSpinBox");

    // A hand-made change heats even with the heat button up.
    tSpin1->setValue(230);
    QCOMPARE(tExtruder.count(), 1);
    // The arguments are the extruder index, the on flag and the target as a float; index 1 belongs
    // to extruder1TempSpinBox.
    QCOMPARE(tExtruder.at(0), (QVariantList {1, true, 230.0f}));
    tBedSpin->setValue(60);
    QCOMPARE(tBed.count(), 1);
    QCOMPARE(tBed.at(0), (QVariantList {true, 60.0f}));

    click(tWindow, "extruder0HeatButton");
    QCOMPARE(tExtruder.count(), 2);
    // The first click checks the button and requests heat at the box's current 215; the second
    // click unchecks it and sends the same target with the flag false.
    QCOMPARE(tExtruder.at(1), (QVariantList {0, true, 215.0f}));
    click(tWindow, "extruder0HeatButton");
    QCOMPARE(tExtruder.at(2), (QVariantList {0, false, 215.0f}));
    click(tWindow, "bedHeatButton");
    // The bed button takes its target from the spin box, which is still 60 from the hand edit
    // above.
    QCOMPARE(tBed.at(1), (QVariantList {true, 60.0f}));

    // The printer's refresh emits nothing.
    tExtruder.clear();
    tBed.clear();
    // Every setter below runs inside the initializing bracket; the widgets still take the new
    // state, as the final checks show, but no heat signal is emitted.
    tWindow.setInitializing(true);
    tWindow.setExtruderDesiredTemp(0, 200.0f);
    tWindow.setExtruderDesiredTemp(1, 190.0f);
    tWindow.setBedDesiredTemp(80.0f);
    tWindow.setExtruderToldToHeat(0, true);
    tWindow.setBedToldToHeat(false);
    tWindow.setPowerTurnOffAfterPrint(false);
    tWindow.setInitializing(false);
    QCOMPARE(tExtruder.count(), 0);
    QCOMPARE(tBed.count(), 0);
    QVERIFY(child<QPushButton>(tWindow, "extruder0HeatButton")->isChecked());
    QVERIFY(!child<QPushButton>(tWindow, "bedHeatButton")->isChecked());
    QCOMPARE(tBedSpin->value(), 80);
    QVERIFY(!child<QCheckBox>(tWindow, "powerTurnOffCheckbox")->isChecked());
}

// Checks how readings are formatted: extruder temperatures show as few decimals as needed, while
// the bed always shows one decimal and reads "N/A" at 0.
void tst_printerconfig::shownValues()
{
    kvPrinterConfig tWindow;
    const QString tDegree = QString(QChar(0x00B0));
    tWindow.setExtruderTemp(0, 0.0f);
    QCOMPARE(child<QLabel>(tWindow, "extruder0TempLabel")->text(), QStringLiteral("0") + tDegree);
    tWindow.setExtruderTemp(1, 214.56f);
    QCOMPARE(
        child<QLabel>(tWindow, "extruder1TempLabel")->text(), QStringLiteral("214.56") + tDegree);
    // Index 2 has no label of its own; setting it leaves extruder 1's label as it was.
    tWindow.setExtruderTemp(2, 99.0f);
    QCOMPARE(
        child<QLabel>(tWindow, "extruder1TempLabel")->text(), QStringLiteral("214.56") + tDegree);
    tWindow.setBedTemp(0.0f);
    QCOMPARE(child<QLabel>(tWindow, "bedTempLabel")->text(), QStringLiteral("N/A"));
    tWindow.setBedTemp(60.0f);
    QCOMPARE(child<QLabel>(tWindow, "bedTempLabel")->text(), QStringLiteral("60.0") + tDegree);

    // The expected percentages fit the wattage as a share of 127: 127 gives 100.0%, 63.5 gives
    // 50.0%, and 0 gives 0.0%.
    tWindow.setExtruderWattage(0, 127.0f);
    QCOMPARE(
        child<QLineEdit>(tWindow, "extruder0WattageTextBox_2")->text(), QStringLiteral("100.0%"));
    tWindow.setExtruderWattage(1, 0.0f);
    QCOMPARE(
        child<QLineEdit>(tWindow, "extruder1WattageTextBox_2")->text(), QStringLiteral("0.0%"));
    tWindow.setBedWattage(63.5f);
    QCOMPARE(child<QLineEdit>(tWindow, "bedWattageTextBox_2")->text(), QStringLiteral("50.0%"));

    tWindow.setFirmwareNameBox(QStringLiteral("Marlin"));
    tWindow.setFirmwareUUIDBox(QStringLiteral("1234"));
    QCOMPARE(child<QLineEdit>(tWindow, "firmwareNameBox")->text(), QStringLiteral("Marlin"));
    QCOMPARE(child<QLineEdit>(tWindow, "firmwareUUIDBox")->text(), QStringLiteral("1234"));
    tWindow.setIsPrinting(true);
    tWindow.setIsWaitingToPrint(true);
    QVERIFY(child<QCheckBox>(tWindow, "printingCheckBox")->isChecked());
    QVERIFY(child<QCheckBox>(tWindow, "waitingCheckBox")->isChecked());
    QVERIFY(!child<QCheckBox>(tWindow, "pausedCheckBox")->isChecked());
}

// Each row sends a target through a setter and gives the value the box should then show: fractions
// are cut toward zero, values are clamped to the box's range, NaN leaves the default 215, and any
// index above 1 uses the second box. An extruder of -1 stands for the bed.
void tst_printerconfig::desiredTemperature_data()
{
    QTest::addColumn<int>("extruder");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("shown");

    const float tNan = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("cut toward zero") << 0 << 215.9f << "extruder0TempSpinBox" << 215;
    QTest::newRow("above range") << 0 << 300.0f << "extruder0TempSpinBox" << 275;
    QTest::newRow("below range") << 1 << -20.0f << "extruder1TempSpinBox" << 0;
    QTest::newRow("far above int") << 1 << 1e30f << "extruder1TempSpinBox" << 275;
    QTest::newRow("not a number keeps the box") << 0 << tNan << "extruder0TempSpinBox" << 215;
    QTest::newRow("other extruder uses the second box")
        << 3 << 180.4f << "extruder1TempSpinBox" << 180;
    QTest::newRow("bed") << -1 << 131.0f << "bedTempSpinBox" << 130;
}

// The setter is bracketed by setInitializing, just as a printer refresh would do, so only the
// stored value is checked and not any signal.
void tst_printerconfig::desiredTemperature()
{
    QFETCH(int, extruder);
    QFETCH(float, value);
    QFETCH(QString, box);
    QFETCH(int, shown);

    kvPrinterConfig tWindow;
    tWindow.setInitializing(true);
    if (extruder < 0) {
        tWindow.setBedDesiredTemp(value);
    } else {
        tWindow.setExtruderDesiredTemp(extruder, value);
    }
    tWindow.setInitializing(false);
    QCOMPARE(child<QSpinBox>(tWindow, qPrintable(box))->value(), shown);
}

// Extruder index 1 maps to the "extruder2" widgets and index 0 to "extruder1". Turning off index 1
// hides its group and both selector buttons and renames the first group "Extruder", whereas
// turning off index 0 only greys its group out.
void tst_printerconfig::oneExtruderAndNoBed()
{
    kvPrinterConfig tWindow;
    tWindow.setExtruderEnabled(1, false);
    QVERIFY(child<QGroupBox>(tWindow, "extruder2GroupBox")->isHidden());
    QVERIFY(child<QPushButton>(tWindow, "extruderExtruder1Button")->isHidden());
    QVERIFY(child<QPushButton>(tWindow, "extruderExtruder2Button")->isHidden());
    QCOMPARE(child<QGroupBox>(tWindow, "extruder1GroupBox")->title(), QStringLiteral("Extruder"));
    tWindow.setExtruderEnabled(0, false);
    QVERIFY(!child<QGroupBox>(tWindow, "extruder1GroupBox")->isEnabled());
    tWindow.setExtruderEnabled(0, true);
    QVERIFY(child<QGroupBox>(tWindow, "extruder1GroupBox")->isEnabled());

    // Unlike an extruder, a bed that is not heated is hidden and not just disabled.
    tWindow.setBedIsHeated(false);
    QVERIFY(child<QGroupBox>(tWindow, "bedGroupBox")->isHidden());
    tWindow.setBedIsHeated(true);
    QVERIFY(!child<QGroupBox>(tWindow, "bedGroupBox")->isHidden());
}

// Writes ten lines more than the limit; only the newest ConsoleLineLimit survive, so the last one
// holds the loop's final index, ConsoleLineLimit + 9.
void tst_printerconfig::consoleBounded()
{
    kvPrinterConfig tWindow;
    for (int i = 0; i < kvPrinterConfig::ConsoleLineLimit + 10; ++i) {
        tWindow.setPrinterCommand(QStringLiteral("G1 X%1").arg(i));
    }
    const QStringList tLines = tWindow.consoleLines();
    QCOMPARE(tLines.size(), kvPrinterConfig::ConsoleLineLimit);
    QCOMPARE(tLines.last(), QStringLiteral("C: G1 X%1").arg(kvPrinterConfig::ConsoleLineLimit + 9));
}

// Runs the window against the fake firmware and compares the exact lines sent for a jog, a
// retract, a typed line, a non-ASCII message and a bed heat click.
void tst_printerconfig::clicksReachTheWire()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra")));
    tRig.printer->showPrinterConfig();
    kvPrinterConfig &tWindow = *tRig.printer->printerConfig();
    // settle is required to succeed before each mark is taken, so that traffic from connecting and
    // opening the window is over before lines are counted.
    QVERIFY(tRig.settle());

    int tFrom = tRig.firmware.lineCount();
    click(tWindow, "printControl1mmButton");
    click(tWindow, "printControlXRightButton");
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G90"), 3000, tFrom));
    // A 1 mm jog is wrapped in relative mode (G91) and a return to absolute mode (G90), using the
    // feed rate F4800.
    QCOMPARE(tRig.sentFrom(tFrom), (QStringList {"G91", "G1 X1 F4800", "G90"}));

    tFrom = tRig.firmware.lineCount();
    click(tWindow, "extruder10SecondButton");
    click(tWindow, "extruderRetractButton");
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G90"), 3000, tFrom));
    // The retract first selects tool T0, the default first extruder, and moves E by -21, the
    // length expected for 10 seconds, at F1800.
    QCOMPARE(tRig.sentFrom(tFrom), (QStringList {"T0", "G91", "G1 E-21 F1800", "G90"}));

    tFrom = tRig.firmware.lineCount();
    auto *tLine = child<QLineEdit>(tWindow, "gcodeText");
    QTest::keyClicks(tLine, QStringLiteral("g28 x0"));
    QTest::keyClick(tLine, Qt::Key_Return);
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("G28 X0"), 3000, tFrom));

    // A character outside the basic plane, in a message and in a comment, goes out as typed.
    const int tBytesFrom = tRig.firmware.rawReceived().size();
    // The character comes as an input method commits it.
    const auto tCommit = [&](const QString &pText) {
        QInputMethodEvent tEvent;
        tEvent.setCommitString(pText);
        QApplication::sendEvent(tLine, &tEvent);
    };
    // The string is a single character written as four UTF-8 bytes; the expected output below
    // contains those same four bytes.
    const QString tBulb = QString::fromUtf8("\xF0\x9F\x92\xA1");
    QTest::keyClicks(tLine, QStringLiteral("m117 "));
    tCommit(tBulb);
    QTest::keyClicks(tLine, QStringLiteral(" on ; "));
    tCommit(tBulb);
    QTest::keyClick(tLine, Qt::Key_Return);
    // Waits until a newline appears after the byte mark, which means the whole line has been
    // written.
    QVERIFY(tRig.firmware.waitFor(
        [&] { return tRig.firmware.rawReceived().indexOf('\n', tBytesFrom) >= 0; }));
    // The letters are uppercased, including those after the ';', while both copies of the
    // character go out as the same four bytes it was written as.
    QCOMPARE(tRig.firmware.rawReceived().mid(tBytesFrom),
        QByteArray("M117 \xF0\x9F\x92\xA1 ON ; \xF0\x9F\x92\xA1\n"));

    tFrom = tRig.firmware.lineCount();
    click(tWindow, "bedHeatButton");
    // The bed spin box still holds its default of 105, so the click sends M140 S105.
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M140 S105"), 3000, tFrom));
    QVERIFY(tRig.settle());
    // The refresh after the command shows the printer's state, and the console both ways.
    QVERIFY(child<QPushButton>(tWindow, "bedHeatButton")->isChecked());
    QVERIFY(tWindow.consoleLines().contains(QStringLiteral("C: M140 S105")));
    QVERIFY(tWindow.consoleLines().contains(QStringLiteral("R: ok")));
    QCOMPARE(child<QLineEdit>(tWindow, "firmwareMachineTypeBox")->text(),
        QStringLiteral("Halvarn_Tovra"));
}

// Checks that a refresh of the window sets widgets without sending anything: a hand-made untick of
// the checkbox is undone, and new targets appear in the boxes, yet no M104 or M140 goes out.
void tst_printerconfig::refreshEchoesNothing()
{
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_Tovra"), 1));
    const int tFrom = tRig.firmware.lineCount();
    tRig.printer->showPrinterConfig();
    kvPrinterConfig &tWindow = *tRig.printer->printerConfig();
    // A hand-made untick of "Turn Off After Print" is set back by the next refresh.
    child<QCheckBox>(tWindow, "powerTurnOffCheckbox")->click();
    // New targets (idle and cold: nothing is sent) reach the temperature boxes by the
    // refresh, not by their edit signals.
    tRig.printer->setFilamentType(Kv::Defines::FilamentTypePLA);
    // updateWindows is the refresh; the checks that follow read the widgets right after it
    // returns.
    tRig.printer->updateWindows();
    QVERIFY(child<QCheckBox>(tWindow, "powerTurnOffCheckbox")->isChecked());
    QCOMPARE(child<QSpinBox>(tWindow, "extruder0TempSpinBox")->value(), 190);
    QCOMPARE(child<QSpinBox>(tWindow, "bedTempSpinBox")->value(), 50);
    // Moves the rig's time forward so that a temperature poll (M105) is due; the loop below then
    // checks that no heat command went out in that span.
    tRig.advance(6000);
    QVERIFY(tRig.firmware.waitForLine(QStringLiteral("M105"), 8000, tFrom));
    QVERIFY(tRig.settle());
    for (const QString &tLine : tRig.sentFrom(tFrom)) {
        QVERIFY2(
            !tLine.startsWith(QLatin1String("M104")) && !tLine.startsWith(QLatin1String("M140")),
            qPrintable(tLine));
    }
    // The expected widget state here is one extruder with a heated bed.
    QVERIFY(child<QGroupBox>(tWindow, "extruder2GroupBox")->isHidden());
    QCOMPARE(child<QGroupBox>(tWindow, "extruder1GroupBox")->title(), QStringLiteral("Extruder"));
    QVERIFY(!child<QGroupBox>(tWindow, "bedGroupBox")->isHidden());
}

// The atOnce column says whether the line reaches the firmware while it is still waiting for heat.
// The readsAtOnce column sets whether the fake firmware acts on M108 and M112 as soon as they
// arrive or only after its wait ends.
void tst_printerconfig::consoleLineDuringAWaitForHeat_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("line"); // as the console sends it
    QTest::addColumn<bool>("atOnce");
    // The firmware reads "M108" and "M112" as they come (Marlin 2, Repetier, Marlin 1.1 with
    // its emergency parser), or only once its wait is over (Marlin 1.1 as shipped).
    QTest::addColumn<bool>("readsAtOnce");
    QTest::newRow("M108") << "m108"
                          << "M108" << true << true;
    QTest::newRow("M108, blanks around") << " m108 "
                                         << "M108" << true << true;
    QTest::newRow("M108, read after the wait") << "m108"
                                               << "M108" << true << false;
    QTest::newRow("M112") << "m112"
                          << "M112" << true << true;
    QTest::newRow("M112, read after the wait") << "m112"
                                               << "M112" << true << false;
    // Lines that merely begin with the same digits, such as M1080 and M1120, are queued like any
    // other command.
    QTest::newRow("another command of its first digits") << "m1080"
                                                         << "M1080" << false << true;
    QTest::newRow("another command of M112's first digits") << "m1120"
                                                            << "M1120" << false << true;
    QTest::newRow("homing") << "g28"
                            << "G28" << false << true;
    QTest::newRow("temperatures asked") << "m105"
                                        << "M105" << false << true;
}

// "M108" and "M112" typed in the console while the firmware waits for heat go at once:
// "M108" ends the wait, "M112" halts the firmware, each as soon as the firmware reads it. Any
// other line waits behind the wait.
void tst_printerconfig::consoleLineDuringAWaitForHeat()
{
    QFETCH(QString, typed);
    QFETCH(QString, line);
    QFETCH(bool, atOnce);
    QFETCH(bool, readsAtOnce);
    kvPrinterTestRig tRig;
    QVERIFY(tRig.connect(QStringLiteral("Halvarn_8x8")));
    // A very slow heating rate keeps the M190 S125 wait going for the whole test, and 20 ms
    // reports give quick temperature updates while it waits.
    tRig.firmware.setHeatingRate(0.01);
    tRig.firmware.setWaitReportIntervalMs(20);
    tRig.firmware.setReadsM108AtOnce(readsAtOnce);
    tRig.printer->showPrinterConfig();
    kvPrinterConfig &tWindow = *tRig.printer->printerConfig();
    auto *tLine = child<QLineEdit>(tWindow, "gcodeText");
    QTest::keyClicks(tLine, QStringLiteral("m190 s125"));
    QTest::keyClick(tLine, Qt::Key_Return);
    QVERIFY(tRig.firmware.waitFor([&] { return tRig.firmware.isWaitingForHeat(); }));
    QVERIFY(tRig.settle());
    // Set when the row's line reaches the firmware: the number of lines still unanswered at that
    // moment. It stays -1 if the line never arrives.
    int tOwed = -1;
    QObject::connect(&tRig.firmware, &kvFakeFirmware::LineReceived, [&](const QString &pLine) {
        if (pLine == line)
            tOwed = tRig.firmware.unanswered();
    });
    const int tFrom = tRig.firmware.lineCount();

    QTest::keyClicks(tLine, typed);
    QTest::keyClick(tLine, Qt::Key_Return);
    if (atOnce) {
        // It came while the wait was owed.
        QVERIFY(tRig.firmware.waitForLine(line, 3000, tFrom));
        // Two unanswered lines means the M190 and this line; it matches the 1 seen in the queued
        // rows, where only the line itself is unanswered.
        QCOMPARE(tOwed, 2);
        if (!readsAtOnce) {
            // The firmware waits on, and says so, until the bed is there.
            QSignalSpy tReports(tRig.printer, &kvPrinter::BedTempChange);
            QVERIFY(tRig.firmware.waitFor([&] { return tReports.count() >= 2; }));
            QVERIFY(tRig.firmware.isWaitingForHeat());
            QVERIFY(!tRig.printer->isHalted());
            tRig.firmware.setTemperature(-1, 125.0);
        }
        // The wait is over; "M108" is answered, "M112" halts the firmware.
        QVERIFY(tRig.firmware.waitFor([&] { return tRig.printer->linesInFlight() == 0; }));
        QVERIFY(!tRig.firmware.isWaitingForHeat());
        QCOMPARE(tRig.printer->isHalted(), line == QLatin1String("M112"));
        return;
    }
    // An ordinary line is held by the printer and not sent: nothing new reaches the firmware and
    // one line stays queued.
    QVERIFY(tRig.settle(100));
    QCOMPARE(tRig.sentFrom(tFrom), QStringList());
    QCOMPARE(tRig.printer->queuedLines(), 1);
    // Reaching the target ends the wait, and the held line follows with only itself unanswered.
    tRig.firmware.setTemperature(-1, 125.0);
    QVERIFY(tRig.firmware.waitForLine(line, 5000, tFrom));
    QCOMPARE(tOwed, 1);
}

// The moc output is included here because the Q_OBJECT class is defined in this .cpp file.
KV_TEST_MAIN(tst_printerconfig)
#include "tst_printerconfig.moc"
