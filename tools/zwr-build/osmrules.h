// OpenStreetMap import, the driver's rules: which roads, ferries and barriers
// a car may use (access tags, most specific first), one-way rules for cars,
// and the stage that applies barriers and turn restrictions to the roads as
// read by splitting nodes, so that the network step and the planner's search
// honour them without knowing of them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zwr-build/build.h"

namespace osmium {
class TagList;
}

namespace zwr::build {

// ---- access -------------------------------------------------------------------
// What one access value says of cars: `unknown` for values not in the
// table, which are read as if the tag were absent.
enum class CarAccess { unknown, yes, no };
CarAccess carAccessOfValue(const char* value);
// The access tags read for a car, most specific first: the first of them
// with a value of the table decides.
inline constexpr const char* carAccessKeys[] = {"motorcar", "motor_vehicle", "vehicle", "access"};
// The values of the table that allow cars, and those that do not.
std::vector<std::string> carAccessValues(CarAccess access);
// The barrier kinds that stop cars unless their access tags let them pass.
std::vector<std::string> stoppingBarrierKinds();
// The driver's rules as zwr-build --help gives them (lines of at most 80
// columns), built from the tables above.
std::string driversRulesHelp();
// Whether cars may use an object with these tags; `byDefault` where no tag
// decides (roads: yes, ferries and gates: see the reader).
bool carMayUse(const osmium::TagList& tags, bool byDefault);
// The same from the values of the access tags (of carAccessKeys, in their
// order; nullptr where a tag is absent).
bool carMayUse(const std::array<const char*, std::size(carAccessKeys)>& access, bool byDefault);

// The direction a car may take along a way: `oneway:motorcar`, then
// `oneway:motor_vehicle`, then `oneway`. `implied` for the kinds that are
// one-way unless tagged otherwise (motorways, their ramps, roundabouts).
struct CarDirections {
    bool usable = true;  // false for oneway=reversible (its direction changes during the day)
    bool forward = true, backward = true;
};
CarDirections carDirections(const osmium::TagList& tags, bool implied);
// The one-way tags read, in that order.
inline constexpr const char* carOnewayKeys[] = {"oneway:motorcar", "oneway:motor_vehicle", "oneway"};
// The same from the values of those tags (nullptr where a tag is absent).
CarDirections carDirections(const std::array<const char*, std::size(carOnewayKeys)>& oneway, bool implied);

// Whether a barrier=* node stops cars: the kinds that no car passes stop it
// unless the node's own access tags let cars through (a bollard with
// motorcar=yes); gates and every other kind let cars through unless the
// node's access tags refuse them.
bool barrierStopsCars(const osmium::TagList& tags);

// A ferry's `duration` ("mm", "hh:mm", "hh:mm:ss" or ISO 8601 "PT1H30M") in
// seconds; 0 when it is none of these.
double durationSeconds(const char* value);

// ---- turn restrictions ----------------------------------------------------------
// A type=restriction relation for cars, as read.
struct ReadRestriction {
    int64_t id = 0;
    bool only = false;              // only_* (else no_*)
    bool uTurn = false;             // no_u_turn / only_u_turn: back onto the way it came by
    std::vector<int64_t> from, to;  // way ids
    int64_t viaNode = 0;            // node id, or 0
    bool viaWay = false;            // the via member is a way (or several)
};
// The restriction of a relation, or false where it is none that binds cars
// (another type, `restriction:*` for other vehicles only, `except` naming
// motorcar, a value neither no_* nor only_*).
bool readRestriction(int64_t id, const osmium::TagList& tags, ReadRestriction* restriction);

// ---- the rules stage ----------------------------------------------------------
// Applies the barriers (indexes of nodes that stop cars) and the turn
// restrictions to the roads read, counting into `roads->rules`:
// - a barrier node gets one copy for every way end at it (a way through it
//   is cut there), so no move passes through it;
// - for each way a restriction's moves start from at its via node, that way's
//   end gets a copy of the via node of its own, joined by one-way pieces of
//   road (copies of the first segment of each way out) to the ways it may
//   turn onto; the other ways keep the node and all their moves. The
//   copies count in the node budget like any node. (A place beside such a
//   repeated segment goes on all its repeats as one node: see
//   placeonroad.cpp.)
// Copies are appended to `ids` and `where` (see OsmRoads). Restrictions with
// a via way, or whose ways or via node are not among the roads read, are
// counted and left out.
void applyRoadRules(OsmRoads* roads, std::vector<uint32_t> barriers,
                    const std::vector<ReadRestriction>& restrictions);

}  // namespace zwr::build
