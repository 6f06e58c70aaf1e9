#pragma once

#include "kvVector3D.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Everything one slicer run needs: profiles, files, print centre and the command line.
class kvSlic3rConfig : public QObject
{
    Q_OBJECT

public:
    explicit kvSlic3rConfig(QObject *pParent = nullptr);

    QString Path() const { return m_path; }
    QString Input() const { return m_input; }
    QString Output() const { return m_output; }
    QString PrintIni() const { return m_printIni; }
    QString FilamentIni() const { return m_filamentIni; }
    QString PrinterIni() const { return m_printerIni; }
    kvVector3D PrintCenter() const { return m_printCenter; }

    void setPath(QString pPath);
    void setInput(QString pInput);
    void setOutput(QString pOutput);
    void setPrintIni(QString pPrintIni);
    void setFilamentIni(QString pFilamentIni);
    void setPrinterIni(QString pPrinterIni);
    void setPrintCenter(kvVector3D pPrintCenter);

    // Picks the first print profile named "<anything><pQuality>.ini".
    void selectQuality(QString pQuality);
    void selectPrinter(QString pName);
    void selectFilament(QString pName);
    QString findIni(QVector<QString> &pList, QString pName);
    // The name selectPrinter or selectFilament was given when no such profile was installed;
    // empty once a profile of the kind is set.
    QString askedPrinterIni() const { return m_askedPrinterIni; }
    QString askedFilamentIni() const { return m_askedFilamentIni; }

    // Writes the merged profile file and returns the slicer's command line (empty on failure).
    QString toSlic3rString();
    // Why the last toSlic3rString gave no command line, for the user: the file it could not
    // write, or the profile it could not read; empty after one that gave it.
    QString problem() const { return m_problem; }

    // The same run as an argument list for the program, with the print centre given
    // on the command line as well; no quoting needed. Call after toSlic3rString.
    QStringList toSlic3rArguments() const;

    // "Kestrova.ini" in the application's data folder.
    static QString mergedFilePath();

    // How far the first layer reaches beyond the part's footprint, in millimetres: the
    // skirt's distance (or the brim, when wider) and its loops, as the chosen print profile
    // sets them, with half a line's width; a line is the profile's first layer width, or
    // twice the printer profile's nozzle when the profile leaves it to the slicer. 0 when
    // the print profile cannot be read.
    float skirtMargin() const;

    // Installed profile names by kind, refilled by every construction.
    static QVector<QString> PrintInis;
    static QVector<QString> FilamentInis;
    static QVector<QString> PrinterInis;

signals:
    void ConfigChanged();

private:
    QString printCenterText() const;
    // Why the profile of pKind at pPath cannot be read; pAsked is the name looked for when
    // none was found.
    static QString profileProblem(
        const QString &pKind, const QString &pPath, const QString &pName, const QString &pAsked);

    QString m_path;
    QString m_input;
    QString m_output;
    QString m_printIni;
    QString m_filamentIni;
    QString m_printerIni;
    kvVector3D m_printCenter;
    // The names selectFilament and selectPrinter were given when no such profile was
    // installed, so that a slice can say which one is missing.
    QString m_askedFilamentIni;
    QString m_askedPrinterIni;
    QString m_problem;
};
