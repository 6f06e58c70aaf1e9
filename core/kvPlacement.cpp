/*
 * Turns rotation angles in degrees and a scale into a placement matrix, and keeps angles within
 * one turn, each reduced in double precision before rounding to float.
 */
#include "kvPlacement.h"

#include "kvHelpers.h"

#include <cmath>

namespace Kv {

namespace {

// The remainder of a full turn, worked out before single precision rounds the angle.
float turnOf(double pDegrees)
{
    // fmod keeps the sign of pDegrees: 725 gives 5, -370 gives -10, so results lie in (-360, 360).
    return float(std::fmod(pDegrees, 360.0));
}

} // namespace

QMatrix4x4 placementMatrix(kvVector3D pRotation, float pScale)
{
    QMatrix4x4 tMatrix;
    // Each call multiplies on the right, so a point is scaled first, then turned about z, y and x.
    tMatrix.rotate(turnOf(pRotation.x()), 1.0f, 0.0f, 0.0f);
    tMatrix.rotate(turnOf(pRotation.y()), 0.0f, 1.0f, 0.0f);
    tMatrix.rotate(turnOf(pRotation.z()), 0.0f, 0.0f, 1.0f);
    tMatrix.scale(pScale);
    return tMatrix;
}

kvVector3D addedAngles(kvVector3D pA, kvVector3D pB)
{
    // The sum is reduced, not each angle: 350 + 20 gives 10.
    return kvVector3D(turnOf(double(pA.x()) + double(pB.x())),
        turnOf(double(pA.y()) + double(pB.y())), turnOf(double(pA.z()) + double(pB.z())));
}

bool angleFromText(const QString &pText, float &pDegrees)
{
    double tValue = 0.0;
    if (!numberFromUserText(pText, tValue))
        return false;
    // On a failed parse pDegrees is left unchanged.
    pDegrees = turnOf(tValue);
    return true;
}

} // namespace Kv
