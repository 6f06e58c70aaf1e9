#pragma once

#include "kvModel.h"
#include "kvPrinterFile.h"

#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

namespace KvTest {

// A mesh of the one facet pA, pB, pC.
inline kvModel oneTriangle(kvVector3D pA, kvVector3D pB, kvVector3D pC)
{
    kvModel tModel;
    tModel.addTriangle(kvVertex(pA), kvVertex(pB), kvVertex(pC), kvVector3D());
    return tModel;
}

// Axis-aligned box from the origin to (pX, pY, pZ), outward normals.
inline kvModel boxModel(float pX, float pY, float pZ)
{
    static const int tFaces[12][3][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}},
        {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}},
        {{0, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}},
        {{0, 0, 0}, {1, 0, 1}, {0, 0, 1}},
        {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}},
        {{0, 1, 0}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}},
        {{0, 0, 0}, {0, 1, 1}, {0, 1, 0}},
        {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}},
        {{1, 0, 0}, {1, 1, 1}, {1, 0, 1}},
    };
    kvModel tModel;
    for (const auto &tFace : tFaces) {
        kvVertex tCorners[3];
        for (int c = 0; c < 3; ++c)
            tCorners[c] = kvVertex(tFace[c][0] * pX, tFace[c][1] * pY, tFace[c][2] * pZ);
        tModel.addTriangle(tCorners[0], tCorners[1], tCorners[2], kvVector3D());
    }
    return tModel;
}

// Axis-aligned cube from the origin to (pEdge, pEdge, pEdge), outward normals.
inline kvModel cubeModel(float pEdge)
{
    return boxModel(pEdge, pEdge, pEdge);
}

// The body of a stand-in slicer that floods one of its streams (pStream 1, its standard
// output, or 2, its error output): after pBefore it prints pLine over and over until at
// least pBytes have gone out, makes the file pFlooded and goes on printing pLine until the
// file pGate exists; then it runs pEnd. pLine holds no single quote. It prints whole lines
// only, so that what pEnd prints starts a line of its own.
inline QByteArray floodingSlicer(const QByteArray &pBefore, int pStream, const QByteArray &pLine,
    qint64 pBytes, const QString &pFlooded, const QString &pGate, const QByteArray &pEnd)
{
    const auto tFlood = [&](qint64 pCount) {
        const qint64 tLine = pLine.size() + 1;
        return "yes '" + pLine + "' | head -n " + QByteArray::number((pCount + tLine - 1) / tLine)
            + " >&" + QByteArray::number(pStream);
    };
    return pBefore + tFlood(pBytes) + "\n: > '" + QFile::encodeName(pFlooded) + "'\nwhile [ ! -e '"
        + QFile::encodeName(pGate) + "' ]; do " + tFlood(65536) + "; done\n" + pEnd;
}

inline QList<int> intValues(const QSignalSpy &pSpy)
{
    QList<int> tValues;
    for (const QList<QVariant> &tArgs : pSpy)
        tValues << tArgs.at(0).toInt();
    return tValues;
}

inline QStringList textValues(const QSignalSpy &pSpy)
{
    QStringList tTexts;
    for (const QList<QVariant> &tArgs : pSpy)
        tTexts << tArgs.at(0).toString();
    return tTexts;
}

inline QByteArray fileBytes(const QString &pPath)
{
    QFile tFile(pPath);
    return tFile.open(QIODevice::ReadOnly) ? tFile.readAll() : QByteArray();
}

} // namespace KvTest
