// Fitting the links' whole hectometres to the routes between places.
//
// The planner adds whole hectometres, at least 1 per link. Rounding each
// link (or each road) on its own leaves a route off by the sum of its links'
// rounding errors, and a short link costs 100 m whatever its length. The
// planner only ever routes from place to place, so the hectometres are
// fitted to those routes: starting from the rounded values, a link on the
// planner's route of a pair that is off by more than a margin is moved by
// 1 hm at a time, each move kept only where it lowers the total excess over
// all pairs (where no single move helps a pair beyond its allowance, a link
// of its route together with a link beside it, or on a route the move would
// push beyond, the other way; where even that fails, a link of its route is
// moved whatever it costs and the rest fitted anew, kept where fewer pairs
// end beyond). The fit never changes which moves exist, only what they cost.
//
// A link may also want more hectometres than its length, for the shape nodes
// that draw it close to its road (each link of the drawing at least 1 hm);
// it gets them where no pair goes beyond its allowance for them, and once it
// has them the fit never takes them away.
//
// The moves are weighed on routes the planner took: a pair's distance is the
// shortest of its routes, each the sum of its links, so a move's effect on
// every pair is known exactly without a search. The moves can make another
// route the shortest; a search from every place after the fit finds those,
// adds them to their pairs, and the fit goes on, round after round, until the
// searches find no route shorter than the pairs have (or the rounds run out).
// The figures reported are always the searches' own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zwr::build {

struct FitLink {
    uint32_t a = 0, b = 0;  // nodes
    bool forward = true;    // a to b may be driven
    bool backward = true;   // b to a may be driven
    double metres = 0;      // the true length it stands for
    long hm = 1;            // its hectometres, at least `minHm`
    long minHm = 1;         // the fit keeps hm at or above this
    long wantHm = 1;        // and raises it to this where every pair stays within its allowance
};

struct FitOptions {
    // Pairs whose true distance is longer than this are left out of the fit
    // (their allowance of 2 %, 300 m and more, dwarfs the rounding; the fit
    // of nearer pairs cannot push them far).
    double radiusMetres = 15000;
    // A pair counts as off when it is off by more than this share of what is
    // allowed to it: the larger of 150 m and 2 % of its length.
    double margin = 0.6;
    // At most this many moves are tried for each pair off by more than the
    // margin at the start (in all, not each).
    size_t triesPerPair = 20;
    // Links left short of their shape nodes' hectometres, and pairs left
    // beyond their allowance, are each tried with a move made whatever it
    // costs and the rest fitted again, where there are no more than this
    // many of them.
    size_t refits = 64;
    // At most this many rounds of fitting and searching from every place.
    size_t rounds = 12;
};

struct FitReport {
    size_t pairs = 0;                        // place pairs within the radius
    size_t offBefore = 0, offAfter = 0;      // pairs beyond what is allowed
    double worstBefore = 0, worstAfter = 0;  // largest |error| in metres
    size_t changed = 0;                      // links whose hectometres moved
    size_t tries = 0, searches = 0;          // moves tried, searches run
    size_t rounds = 0;                       // rounds of fitting and searching
    size_t wanting = 0;                      // links left below the hectometres they want
};

// The true distance of a place pair, from node `from` to node `to`.
struct FitPair {
    uint32_t from = 0, to = 0;
    double metres = 0;
};

// The allowance of a route of `metres`: 150 m, or 2 % of a route of 2 km or
// more.
double allowedMetres(double metres);

// Adjusts `links[i].hm` for the routes between every two of `places` whose
// true distance `truths` gives (pairs of other nodes or beyond the radius are
// left out).
void fitHectometres(size_t nodeCount, const std::vector<uint32_t>& places, const FitOptions& options,
                    const std::vector<FitPair>& truths, std::vector<FitLink>* links, FitReport* report);

}  // namespace zwr::build
