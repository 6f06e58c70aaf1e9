#pragma once

#include <QString>

#include <optional>

namespace Kv {
namespace CommandLines {

// What a line the link writes asks of a firmware, as far as the link's pacing and its heating
// state care. A word may follow the command's number without a blank ("G28X0"); the case does
// not matter.

// Waits, homing, probing, levelling, calibrations, nozzle cleaning and filament loads, which
// may keep a firmware from answering for minutes.
bool keepsSilent(const QString &pLine);

// A wait for heat (M109, M116, M190, M191): "M108" ends it at once on Marlin.
bool isHeatingWait(const QString &pLine);

// "M108": the firmware ends a wait for heat at once, whatever line it is busy with.
bool endsHeatingWait(const QString &pLine);

// A heater and the target a heater command sets for it.
struct HeaterTarget
{
    static constexpr int Bed = -1;
    static constexpr int ActiveExtruder = -2; // an extruder command without "T"
    int heater = Bed; // the extruder's index, Bed or ActiveExtruder
    float target = 0.0f;
};

// The heater a heater command addresses (M104 and M109 with their "T", M140, M190); none for
// any other line.
std::optional<int> heaterOf(const QString &pLine);

// The heater and target a heater command sets: its S, or its R when it has no S, as Marlin
// reads them; none for any other line and for a heater command without a target.
std::optional<HeaterTarget> targetSetBy(const QString &pLine);

// The tool a tool change selects ("T1": 1); none for any other line.
std::optional<int> toolSelectedBy(const QString &pLine);

} // namespace CommandLines
} // namespace Kv
