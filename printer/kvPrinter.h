#pragma once

#include "kvDefines.h"
#include "kvFirmwareLines.h"
#include "kvPrinterSettings.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSerialPort>
#include <QString>
#include <QVector2D>
#include <QVector>

#include <functional>
#include <optional>

class QTimer;
class kvFirmware;
class kvLogger;
class kvPrinterConfig;
class kvPrinterFile;
class kvPrinterZOffsetCalibration;

// One printer on a serial port, and the printer types table all printers share.
// The link identifies the printer from its "M115" reply, polls and drives its heaters,
// streams a print file's queue and sends the manual commands of its windows. Every line
// goes out through one queue: the next is written once the firmware has answered "ok"
// to the one before.
class kvPrinter : public QObject
{
    Q_OBJECT

public:
    // The printer types table; it owns its entries.
    static QVector<kvPrinterSettings *> PrinterTypes;

    // Appends one entry per section of the printer types file. An empty path reads
    // "kvPrinterSettings.ini" in the executable's folder. A file that cannot be read
    // leaves the table as it is.
    static void loadPrinterTypes(const QString &pPath = QString());

    // The first entry whose section name is the machine type, or null.
    static kvPrinterSettings *getPrinterSettings(const QString &pMachineType);

    // Deletes the entries, last to first, and empties the table.
    static void clearPrinterTypes();

    // Where the print road stands; the printing, paused and waiting flags are views of it.
    enum class PrintState
    {
        Idle, // nothing under way
        WaitingForHeat, // the print starts once the heaters have reached their targets
        Printing, // lines stream
        Paused, // the pause button holds a print that has streamed
        PausedWaiting, // the pause button holds a print that has not streamed yet
        // Stopped while the firmware waits for heat: it was told to end the wait ("M108"), and
        // the print ends once it has answered that line, or at a second Stop
        Stopping
    };
    Q_ENUM(PrintState)
    // What moves the print road (one table, kvPrinterRoad.cpp).
    enum class PrintEvent
    {
        Print, // print(): start, heating first when cold
        Hold, // holdPrint(): a print handed over paused
        Refused, // print() refused: nothing to print, or no link
        HeatReached, // a report finds the heaters at their targets
        Pause, // the pause button
        Resume, // the resume button
        Cancel, // the cancel button
        Stop, // killPrint()
        EndOfFile, // the last line went out
        Halt, // the firmware halted itself (kill(), a stopped firmware, a shutdown)
        Error, // the firmware refused a line and goes on
        Restart, // the firmware restarted ("start")
        LostPort, // the device went away, or the link was closed
        TimeOut, // the firmware did not answer the handshake
        WaitEnded // the firmware answered the wait for heat a stop ended
    };
    Q_ENUM(PrintEvent)
    // The printer's own buttons, as their codes arrive.
    enum ButtonCode
    {
        ButtonHome = 100,
        ButtonCancel = 101,
        ButtonPause = 102,
        ButtonResume = 103
    };
    static QString printStateName(PrintState pState);
    static QString printEventName(PrintEvent pEvent);

    // Interval of the temperature rule: a check is due this long after the last one.
    static constexpr int HeatCheckIntervalMs = 5000;
    // A firmware silent this long with a line unanswered has lost that line's "ok".
    static constexpr int LostOkMs = 30000;
    // A board that greeted during the handshake and then said nothing this long, on the link's
    // clock, may have lost the "M115" it was asked while it booted: it is asked again.
    static constexpr int GreetingMs = 2000;

    explicit kvPrinter(QString pPortName, QObject *pParent = nullptr);
    ~kvPrinter() override;

    // Connection and identification.
    void connectToPrinter();
    void disconnectFromPrinter();
    void setLogger(kvLogger *pLogger) { m_logger = pLogger; }
    bool isConnected() const { return m_isConnected; }
    void setIsConnected(bool pValue);
    QString name() const;
    QString serialPortName() const { return m_serialPort.portName(); }
    // The device path the port is opened by.
    QString serialPortPath() const { return m_portPath; }
    bool isPortOpen() const { return m_serialPort.isOpen(); }
    QString machineType() const;
    kvPrinterSettings *settings() const { return m_printerSettings; }
    kvFirmware *firmware() const { return m_firmware; }
    QVector2D bedCenter() const;
    int extruderCount() const { return m_extruderTemps.size(); }
    // Queues the command; it is written once the firmware has answered every line before it.
    // Dropped while the port is closed or closing.
    void sendCommandToPrinter(QString pCommand);
    void printerDebug(QString pMessage);
    void setStatusString(QString pStatus);
    void sendStatusChanged(QString pStatus);
    QString statusString() const { return m_statusString; }
    void setDebugLevel(int pLevel);
    void parseFirmware(QString pResponse);
    // The firmware halted itself (kill(), a stopped firmware, a shutdown): it takes nothing but
    // the temperature poll until it restarts or is connected again.
    bool isHalted() const { return m_halted; }
    // Halted in Marlin's stopped state, which "M999" from the console ends.
    bool isStoppedState() const { return m_halted && m_haltIsStop; }
    // Why a print is refused on a halted printer; pStopped for Marlin's stopped state.
    static QString haltedRefusal(bool pStopped = false);
    // False while the firmware is silent past the link's time-out with a line unanswered.
    bool isAnswering() const { return !m_notAnswering; }

    // Milliseconds on a monotonic clock: what the temperature rule, the lost-reply rule and
    // the print's elapsed time are measured on, so that a change of the computer's clock
    // changes none of them. Tests give a clock of their own; null restores the system's.
    using Clock = std::function<qint64()>;
    void setClock(Clock pClock);
    static qint64 monotonicNow();
    // The connection time-out (10000 ms by default).
    void setConnectTimeOutInterval(int pMilliseconds);

    // Temperatures and heating.
    static bool isTemperatureString(const QString &pResponse);
    void parseHeatResponse(QString pResponse);
    void startCheckHeatTimer();
    int getHeatTimerDelta() const;
    void sendHeatExtruder(bool pValue, int pExtruder, float pTemp);
    void sendHeatBed(bool pValue, float pTemp);
    void sendHeatExtruders(bool pValue, float pTemp);
    void heatPrinter(bool pValue);
    void updateDesiredTemps();
    void setFilamentType(Kv::Defines::kvFilamentType pType);
    Kv::Defines::kvFilamentType filamentType() const { return m_filamentType; }

    void setExtruderTemp(int pExtruder, float pValue);
    void setExtruderSetTemp(int pExtruder, float pValue);
    void setBedTemp(float pValue);
    void setBedSetTemp(float pValue);
    void setExtruderWatt(float pValue) { m_extruderWatt = pValue; }
    void setBedWatt(float pValue) { m_bedWatt = pValue; }
    void setIsHeating(bool pValue);
    void setIsHeated(bool pValue);
    void setDesiredBedTemp(float pValue) { m_desiredBedTemp = pValue; }
    void setDesiredExtruderTemp(float pValue);
    void setDesiredExtruderTemp(int pExtruder, float pValue);
    void setExtruderToldToHeat(int pExtruder, bool pValue);
    bool extruderToldToHeat(int pExtruder) const;
    void setBedToldToHeat(bool pValue) { m_bedToldToHeat = pValue; }
    bool bedToldToHeat() const { return m_bedToldToHeat; }
    float extruderTemp(int pExtruder) const;
    // 0 outside the extruder range.
    float extruderDesiredTemp(int pExtruder) const;
    float extruderSetTemp(int pExtruder) const;
    bool extruderTurnOffAfterPrint(int pExtruder) const;
    float extruderWatt() const { return m_extruderWatt; }
    float bedTemp() const { return m_bedTemp; }
    float bedDesiredTemp() const { return m_desiredBedTemp; }
    float bedSetTemp() const { return m_bedSetTemp; }
    float bedWatt() const { return m_bedWatt; }
    bool bedIsHeated() const { return m_bedIsHeated; }
    bool bedTurnOffAfterPrint() const { return m_bedTurnOffAfterPrint; }
    bool isHeating() const { return m_isHeating; }
    bool isHeated() const { return m_isHeated; }
    Kv::Defines::kvActiveExtruder activeExtruder() const { return m_activeExtruder; }
    void setActiveExtruder(Kv::Defines::kvActiveExtruder pValue) { m_activeExtruder = pValue; }

    // Printing and stopping.
    void setPrinterFile(kvPrinterFile *pFile);
    void setPrinterFile(QString pFileName);
    QString printerFile() const;
    kvPrinterFile *currentPrinterFile() const;
    void print();
    // Hands the held print file over paused: nothing goes out until the resume button,
    // which then starts it as print() does.
    void holdPrint();
    PrintState printState() const { return m_printState; }
    void sendQueuedGCode();
    QString elapsedTime() const { return m_elapsedTime; }
    void setPrintingProgress();
    int printingProgress() const { return m_printingProgress; }
    void killPrint();
    void parseHalvarnTovraResponse(QString pResponse);
    bool isPrinting() const { return m_printState == PrintState::Printing; }
    bool isPaused() const
    {
        return m_printState == PrintState::Paused || m_printState == PrintState::PausedWaiting;
    }
    bool isWaitingToPrint() const { return m_printState == PrintState::WaitingForHeat; }
    // Put the print road in the state the flag names, announced as every move is; nothing
    // is sent. The printer itself moves only by events.
    void setIsPrinting(bool pValue);
    void setIsPaused(bool pValue);
    void setIsWaitingToPrint(bool pValue);

    // Manual commands and the windows.
    void move(Kv::Defines::kvCoordinate pDirection, float pValue);
    void moveHome(Kv::Defines::kvCoordinate pDirection = Kv::Defines::CoordinateAll);
    void extrude(int pExtruder, int pValue);
    void retract(int pExtruder, int pValue);
    void setZOffset(float pValue);
    void handleZOffsetCalibration(QString pResponse);
    void handleEEPROMSettings(QString pResponse);
    void setPrinterCommand(QString pCommand);
    void setPrinterResponse(QString pResponse);
    void showPrinterConfig();
    void showZCalibration();
    void updateWindows();
    kvPrinterConfig *printerConfig() const { return m_printerConfig; }
    kvPrinterZOffsetCalibration *zOffsetCalibration() const { return m_zOffsetCalibration; }
    bool isAwaitingZOffset() const { return m_awaitingZOffset; }
    bool isCalibrationRunning() const { return m_calibrationRunning; }

    // Lines waiting for the firmware to answer the one before.
    int queuedLines() const { return m_outgoing.size(); }
    // Lines written that the firmware has not answered yet.
    int linesInFlight() const { return m_unacknowledged; }

signals:
    void IsConnectedChanged(kvPrinter *pPrinter, bool pValue);
    void StatusChanged(kvPrinter *pPrinter, QString pStatusMessage);
    void PrintingStatusChanged(kvPrinter *pPrinter, QString pCommands, QString pTimeElapsed);
    void IsHeatingChanged(kvPrinter *pPrinter, bool pValue);
    void IsHeatedChanged(kvPrinter *pPrinter, bool pValue);
    void IsWaitingToPrintChanged(kvPrinter *pPrinter, bool pValue);
    void IsPrintingChanged(kvPrinter *pPrinter, bool pValue);
    void IsPausedChanged(kvPrinter *pPrinter, bool pValue);
    void ExtruderTempChange(kvPrinter *pPrinter, int pExtruder, float pValue);
    void ExtruderSetTempChange(kvPrinter *pPrinter, int pExtruder, float pValue);
    void BedTempChange(kvPrinter *pPrinter, float pValue);
    void BedSetTempChange(kvPrinter *pPrinter, float pValue);
    void ConnectionTimeOut(kvPrinter *pPrinter);
    void PrinterFileSTLParseComplete(kvPrinter *pPrinter, kvPrinterFile *pFile, float pValue);
    void PrinterFileGCodeParseComplete(kvPrinter *pPrinter, kvPrinterFile *pFile, float pValue);
    void PrinterPrintingProgressChanged(int pProgress);
    void PrintProcessBegin();
    void PrintProcessFinished();
    // The print ended other than by its last line: killPrint, the cancel button, a halt,
    // a lost link, a restart or a time-out. Also sent for the cancel button with nothing
    // printing.
    void PrintStopped(kvPrinter *pPrinter);
    // After every move of the print road, once its flags have been announced.
    void PrintStateChanged(kvPrinter *pPrinter, kvPrinter::PrintState pState);
    // A button of the printer's own (its code, or a host action from its screen), once the
    // printer has acted on it. A host action with no print under way here leaves the print
    // that waits for its slice to the window.
    void ButtonPressed(kvPrinter *pPrinter, int pCode);
    // The open port failed (the device went away): the link has closed it and is no longer
    // connected. Sent before IsConnectedChanged.
    void PortLost(kvPrinter *pPrinter);

private slots:
    void onSerialReadData();
    void onSerialError(QSerialPort::SerialPortError pError);
    void onFirmwareExtruderCountUpdated();
    void onFirmwareMachineTypeUpdated();
    void onPrinterFileStatusChanged(QString pStatusMessage);
    void onCheckHeatTimerTick(bool pSkipIntervalCheck = false);
    void onPrinterConfigGCodeClicked(QString pGCode);
    void onPrinterConfigHeatBed(bool pValue, float pTemp);
    void onPrinterConfigHeatExtruder(int pExtruder, bool pValue, float pTemp);
    void onPrinterConfigMove(Kv::Defines::kvCoordinate pDirection, float pValue);
    void onPrinterConfigMoveHome(Kv::Defines::kvCoordinate pDirection = Kv::Defines::CoordinateAll);
    void onPrinterConfigExtrudeFilament(int pExtruder, int pValue);
    void onPrinterConfigRetractFilament(int pExtruder, int pValue);
    void onPrinterConfigMoveCenter();
    void onConnectTimeOutTimerTick();
    void onGCodeQueueIsEmpty();
    void onPrinterFileSTLParseComplete(float pValue);
    void onPrinterFileGCodeParseComplete(float pValue);
    void onShowZCalibration();
    void onRunZCalibrationTest();
    void onSetNewZOffset(float pValue);
    void onWaitingResponseTimerTimeout();
    void onUpdatePrintingStatus();
    void onSerialDestroyed();
    void onExtruderTurnOffAfterPrint(int pExtruder, bool pValue);
    void onBedTurnOffAfterPrint(bool pValue);

private:
    // A line waiting for its turn; the print's own are its file's lines and what the stream
    // sends in their place.
    struct Outgoing
    {
        QString text;
        bool ofPrint = false;
        // Written ahead of the line in flight ("M108"), which stays the one watched.
        bool ahead = false;
        // Written beside the lines in flight, none of which waits for its answer: an "M115"
        // asked again, which the board may never have got (askIdentityAgain).
        bool aside = false;
        // "M999" from the console to a firmware in Marlin's stopped state: its answer ends it.
        bool endsStop = false;
    };

    // A heater command queued, or written and not answered yet, whose target no report has
    // shown yet.
    struct PendingTarget
    {
        int heater = -1; // Kv::CommandLines::HeaterTarget
        float target = 0.0f;
        // m_linesWritten once it is written; 0 while it is queued.
        quint64 line = 0;
    };

    // What one read's lines say, gathered line by line and acted on once they are all read.
    struct Reply;
    // A line that ends in "start" glued to other text, waiting for the board's next line: a
    // greeting makes it a restart, any other line an ordinary one.
    struct CutRestart
    {
        QString line;
        // Lines written when it was read: its "ok" answers the line in flight only if no
        // line was written since.
        quint64 written = 0;
    };

    void handleResponse(const QString &pResponse);
    // One line of a reply, in order: "ok" lines answer the line in flight at once, nothing is
    // written meanwhile.
    void readLine(const QString &pLine, Reply &pReply);
    void actOnLine(
        const QString &pLine, Kv::FirmwareLines::Rule pRule, Reply &pReply, bool pOkAnswers = true);
    // The pending cut restart turned out an ordinary line.
    void settleCutRestart(Reply &pReply);
    // What an "ok" answered (takeOk), told to the line after it.
    enum class OkTaken
    {
        None, // no "ok", or one that answered nothing
        Line, // the oldest line in flight
        ReachedAside, // it reached an "M115" asked again, with no line behind it
        PassedAside // it passed over that "M115" to answer the line behind it
    };
    // An "ok": it answers the oldest line in flight.
    void takeOk();
    // An identity reply; pBefore: what the line read before it answered, if an "ok".
    void noteIdentityReply(OkTaken pBefore);
    // Asks "M115" once more, aside (Outgoing::aside).
    void askIdentityAgain();
    void noteRestart(Reply &pReply);
    // What the lines said, once all are read: restarts, errors, reports, the identity and
    // buttons. pText is the reply's text.
    void finishReply(const Reply &pReply, const QString &pText);
    void onGreetingTimeOut();
    // Bytes and reading state of the replies read so far.
    void forgetReplies();
    // Whether a firmware line of this scope acts now.
    bool actsNow(Kv::FirmwareLines::Scope pScope) const;
    void sendNextLine();
    void writeLine(const Outgoing &pLine);
    // Writes the line now, ahead of the lines that wait for their turn.
    void writeAtOnce(const QString &pCommand);
    void acknowledge(int pCount);
    // A stop that waits for the firmware to end its wait for heat ends once it has answered.
    void settleStop();
    // A heater command changes the heating state as it is queued: a target above 0 is heating.
    void noteHeaterCommand(const QString &pCommand);
    // A heater command written: the firmware is told its target from here on.
    void noteHeaterLineWritten(const QString &pCommand);
    bool anyTargetReported() const;
    // The heaters the print uses (the watched extruders and the bed) at the print's targets:
    // the readings near them and, where the reports tell the firmware's targets, those the
    // print's.
    bool heatedForPrint() const;
    bool holdsDesiredTargets() const;
    // Whether a heater (an extruder's index, or HeaterTarget::Bed) has a target above 0, as
    // last told or reported.
    bool heaterOn(int pHeater) const;
    // The watched extruders and the bed get the print's targets.
    void sendDesiredTargets();
    // The heaters off at disconnection, and nothing shown heating any more.
    void switchHeatersOff();
    // The extruder a wait for heat in flight is for; -1 for none or one not named.
    int extruderWaitedFor() const;
    // A print's tools: the extruder chosen is selected before the print's first line, and a
    // tool the print selects that was not heated for it is heated, and waited for, first.
    void prepareTools();
    bool selectChosenTool();
    void heatToolBefore(const QString &pLine);
    // pPending: the heater commands not yet taken when the report was read. A report that
    // tells another target for one of their heaters was written before the firmware took it.
    void parseHeatResponse(const QString &pResponse, const QVector<PendingTarget> &pPending);
    // How long the firmware has been silent with a line unanswered; -1 while it owes nothing,
    // or owes the answer to a long command (a wait, a homing, a probing) during which it has
    // not said that it works.
    qint64 silenceMs() const;
    // How long the print has run; 0 before it starts.
    qint64 printElapsedMs() const { return m_printStart ? m_clock() - *m_printStart : 0; }
    bool goOnAfterSilence();
    // Silent for the link's time-out: the firmware is shown as not answering.
    void noteSilence();
    // Any reply ends that.
    void noteHeard();
    // The readouts of no printer: every extruder and the bed at 0.
    void clearReadings();
    void forgetOutgoing();
    bool canSend() const { return m_serialPort.isOpen() && !m_closing; }
    // Moves the print road by its table; false when the event changes nothing here.
    bool fire(PrintEvent pEvent);
    // Enters the state and announces the flags that changed, and those in pAnnounce.
    void enterState(PrintState pState, unsigned pAnnounce);
    // Refuses a print, with a status that says why, unless a file with lines is held and the
    // link can send them.
    bool canPrint();
    void handleDeviceLost();
    void handlePrinterReset();
    // The firmware's error lines: shown; a halt ends the print, as another error ends one
    // that has streamed when pStopsPrint (it refused a line of the print's). True after a
    // halt.
    bool handleFirmwareErrors(const QStringList &pErrors, bool pHalted, bool pStopsPrint);
    // The firmware halted, as its error lines say: Marlin's stopped state, unless a kill() or a
    // shutdown came with it or before it.
    void noteHalt(const QStringList &pErrors);
    // A button of the printer's own (ButtonCode), as its code or a host action says it.
    void pressButton(int pCode);
    void closePort();
    bool isTovraType() const;
    bool isWatched(int pExtruder) const;
    void releasePrinterFile();

    kvFirmware *m_firmware = nullptr;
    kvLogger *m_logger = nullptr;
    QPointer<kvPrinterFile> m_printerFile;
    kvPrinterConfig *m_printerConfig = nullptr;
    QTimer *m_checkHeatTimer = nullptr;
    QTimer *m_connectTimeOutTimer = nullptr;
    QTimer *m_waitingResponseTimer = nullptr;
    QTimer *m_printingStatusTimer = nullptr;
    kvPrinterSettings *m_printerSettings = nullptr;
    kvPrinterSettings *m_placeholderSettings = nullptr;
    kvPrinterZOffsetCalibration *m_zOffsetCalibration = nullptr;
    QSerialPort m_serialPort;
    QString m_portPath;
    // Bytes of a reply whose line end has not arrived yet.
    QByteArray m_readBuffer;
    std::optional<CutRestart> m_cutRestart;
    // The last line read was "start", and nothing was written since: an "ok" right after it
    // is the board's own (Teacup's), not an answer.
    bool m_afterStart = false;
    // The board greeted during the handshake and has not answered yet; when it last said a
    // line since, on the link's clock.
    bool m_greetedInHandshake = false;
    qint64 m_greetingHeardAt = 0;
    QTimer *m_greetingTimer = nullptr;
    // The handshake's "M115" awaits its identity reply: one identification per connection.
    bool m_identityAsked = false;
    // An identity reply was read since the handshake's "M115": a later one answers an "M115"
    // asked again.
    bool m_identityReplyRead = false;
    // The handshake asked "M115" once more; it does so once at most.
    bool m_identityAskedAgain = false;
    // An "M115" asked again and not yet answered: the lines in flight ahead of it; -1 for none.
    // Whether its identity reply came, so that the next "ok" that reaches it is its own.
    int m_asideAt = -1;
    bool m_asideAnswered = false;
    // What the last line read answered, if an "ok".
    OkTaken m_okTaken = OkTaken::None;
    // The firmware says "ok" as it takes a line, before the line's output (Repetier): learnt
    // from the first identity reply of a connection.
    bool m_okFirst = false;
    // When the firmware last said that it works on a long command ("echo:busy:", a report),
    // on the link's clock.
    std::optional<qint64> m_workSaidAt;
    // Lines written that wait for an "ok", since the printer was made.
    quint64 m_linesWritten = 0;

    float m_lastTemp = 0.0f;
    float m_lastSetTemp = 0.0f;
    QVector<float> m_extruderTemps;
    QVector<float> m_desiredExtruderTemps;
    QVector<float> m_extruderSetTemps;
    QVector<bool> m_extruderTurnOffAfterPrint;
    QVector<bool> m_extruderToldToHeat;
    float m_extruderWatt = 0.0f;
    float m_bedTemp = 0.0f;
    float m_bedWatt = 0.0f;
    float m_bedSetTemp = 0.0f;
    float m_desiredBedTemp = 0.0f;
    bool m_bedTurnOffAfterPrint = true;
    bool m_bedToldToHeat = false;
    bool m_bedIsHeated = false;
    std::optional<qint64> m_lastTempCheck;
    std::optional<qint64> m_printStart;
    int m_timeCheckCount = 0;

    bool m_isConnected = false;
    bool m_isHeating = false;
    bool m_isHeated = false;
    PrintState m_printState = PrintState::Idle;
    bool m_awaitingZOffset = false;
    bool m_calibrationRunning = false;
    // Set while a line is taken from the queue; the queue's end is noted meanwhile.
    bool m_dequeuing = false;
    bool m_queueRanDry = false;
    // The response watchdog has reported this silence already.
    bool m_silenceReported = false;
    // The firmware fell silent for the link's time-out; its readouts show no printer.
    bool m_notAnswering = false;
    // The line in flight is one the firmware answers at once, or the firmware has said while
    // working on it that it works ("echo:busy:", temperature reports): its silence counts.
    bool m_silenceCounts = true;
    // The firmware halted itself; cleared by its restart, by a new connection it answers after
    // a reset, and Marlin's stopped state by an "M999" it answered.
    bool m_halted = false;
    bool m_haltIsStop = false;
    // The line number (m_linesWritten) of the "M999" that ends a stopped state; 0 for none.
    quint64 m_stopEndingLine = 0;
    // The port was opened for the handshake under way: the connection is a new one.
    bool m_freshConnection = false;
    // Answers still due before the wait for heat a stop ended is answered.
    int m_waitOksLeft = 0;
    // The end of a print is announced: the window's stop ends a print that has run out.
    bool m_announcingEnd = false;
    // The heaters were last told the desired targets (heatPrinter), and nothing changed a
    // target since; m_sendingDesired is set while they are told.
    bool m_desiredTargetsSent = false;
    bool m_sendingDesired = false;
    QVector<PendingTarget> m_pendingTargets;
    // Targets told since a report last showed them, by heater.
    QMap<int, float> m_toldTargets;
    // Some report told the firmware's targets.
    bool m_targetsReported = false;
    // The extruder to select before the print's first line, or -1; the tools heated for it.
    int m_toolToSelect = -1;
    QVector<bool> m_toolsHeated;
    // A lost device is being handled; its further errors are ignored.
    bool m_deviceLost = false;
    // The port is being closed: nothing read is dispatched, nothing new is queued.
    bool m_closing = false;
    // Lines waiting for their turn, and lines written but not answered with "ok".
    QQueue<Outgoing> m_outgoing;
    int m_unacknowledged = 0;
    // Lines queued meanwhile are the print's own.
    bool m_queueingPrint = false;
    // Since when the firmware has been silent with a line unanswered, and that line.
    std::optional<qint64> m_waitingSince;
    QString m_lastWritten;
    bool m_lastWrittenOfPrint = false;

    Kv::Defines::kvFilamentType m_filamentType = Kv::Defines::kvFilamentType(0);
    int m_printingProgress = 0;
    QString m_elapsedTime;
    QString m_statusString;
    Kv::Defines::kvActiveExtruder m_activeExtruder = Kv::Defines::ActiveExtruderAll;
    Clock m_clock;
};
