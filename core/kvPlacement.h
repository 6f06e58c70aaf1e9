#pragma once

#include "kvVector3D.h"

#include <QMatrix4x4>
#include <QString>

namespace Kv {

// Where a mesh vertex goes when the user places the part: scaled uniformly by pScale, then
// turned about Z, then Y, then X by pRotation's angles (degrees). The view and the written
// STL both place vertices with this matrix; a normal is turned by it with a scale of 1.
// Each angle turns by its remainder of a full turn, so a huge angle turns the part as far
// in every writer of it.
QMatrix4x4 placementMatrix(kvVector3D pRotation, float pScale);

// pA and pB added axis by axis in double precision, each sum reduced to its turn (the
// remainder of a division by 360, with the sign of the sum).
kvVector3D addedAngles(kvVector3D pA, kvVector3D pB);

// An angle the user typed, in degrees, reduced to its turn as addedAngles reduces; read as
// the C locale writes it (a decimal point), failing that as the default locale does (a
// decimal comma, say), never with group separators. False for text that is no finite
// number (empty text, a word, "inf", "nan"); pDegrees is then left as it is.
bool angleFromText(const QString &pText, float &pDegrees);

} // namespace Kv
