// OpenStreetMap import, the driver's rules: the access table for cars, one-way
// rules, barriers, ferry durations, turn restrictions, and the stage that
// applies barriers and turn restrictions to the roads as read (see
// osmrules.h).
#include "zwr-build/osmrules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include <osmium/osm/tag.hpp>

namespace zwr::build {

namespace {

// Null-safe comparison: an absent tag (null `a`) never equals any value.
bool same(const char* a, const char* b) {
    return a && std::strcmp(a, b) == 0;
}

// The access values, as the common routers read them for a car. Values that
// name a kind of vehicle a car belongs to allow it; values that leave the
// way to other users, or to a few with a permit, do not.
struct AccessValue {
    // One table entry pairs an access value with its effect on a car. Lookups are exact and
    // case-sensitive.
    const char* value;
    CarAccess access;
};
// Each value appears once. carAccessValues lists the values in this order, so the help text keeps
// the order too.
constexpr AccessValue accessTable[] = {
    {"yes", CarAccess::yes},        {"permissive", CarAccess::yes},
    {"designated", CarAccess::yes}, {"destination", CarAccess::yes},
    {"customers", CarAccess::yes},  {"delivery", CarAccess::yes},
    {"official", CarAccess::yes},   {"discouraged", CarAccess::yes},
    {"motorcar", CarAccess::yes},   {"motor_vehicle", CarAccess::yes},
    {"vehicle", CarAccess::yes},    {"true", CarAccess::yes},
    {"1", CarAccess::yes},          {"no", CarAccess::no},
    {"private", CarAccess::no},     {"agricultural", CarAccess::no},
    {"forestry", CarAccess::no},    {"emergency", CarAccess::no},
    {"psv", CarAccess::no},         {"bus", CarAccess::no},
    {"taxi", CarAccess::no},        {"military", CarAccess::no},
    {"permit", CarAccess::no},      {"restricted", CarAccess::no},
    {"residents", CarAccess::no},   {"hgv", CarAccess::no},
    {"goods", CarAccess::no},       {"hov", CarAccess::no},
    {"disabled", CarAccess::no},    {"use_sidepath", CarAccess::no},
    {"false", CarAccess::no},       {"0", CarAccess::no},
};

// Barrier kinds that no car passes unless the node's access tags say so.
constexpr const char* stoppingBarriers[] = {
    "bollard", "block",     "jersey_barrier",        "chain", "cycle_barrier", "kissing_gate",
    "stile",   "turnstile", "full-height_turnstile", "log",   "debris",
};

// Whether the `;`-separated list names `word` exactly, with spaces around each item ignored. For
// example, " bus ; motorcar" with "motorcar" skips the leading space, stops "bus " at the `;`,
// trims it to "bus", then matches "motorcar". "motorcar_x" would not match. A null list names
// nothing.
bool listNames(const char* list, const char* word) {
    if (!list)
        return false;
    const size_t n = std::strlen(word);
    for (const char* p = list; *p;) {
        while (*p == ' ' || *p == ';')
            ++p;
        const char* end = p;
        while (*end && *end != ';')
            ++end;
        const char* last = end;
        while (last > p && last[-1] == ' ')
            --last;
        if (static_cast<size_t>(last - p) == n && std::strncmp(p, word, n) == 0)
            return true;
        // `end` is at a `;` or the terminator. The skip loop at the top of the next pass steps
        // over the `;`.
        p = end;
    }
    return false;
}

}  // namespace

// A null value and any value not in the table both give `unknown`. carMayUse then passes over that
// key as if it were absent.
CarAccess carAccessOfValue(const char* value) {
    if (!value)
        return CarAccess::unknown;
    for (const AccessValue& a : accessTable)
        if (std::strcmp(a.value, value) == 0)
            return a.access;
    return CarAccess::unknown;
}

// The values with this effect, in table order. This is what the help text prints, so the help
// stays in step with the table.
std::vector<std::string> carAccessValues(CarAccess access) {
    std::vector<std::string> values;
    for (const AccessValue& a : accessTable)
        if (a.access == access)
            values.push_back(a.value);
    return values;
}

std::vector<std::string> stoppingBarrierKinds() {
    return {std::begin(stoppingBarriers), std::end(stoppingBarriers)};
}

namespace {

// `words` after `head`, joined by `sep`, wrapped at 80 columns with lines
// after the first indented by `indent` spaces.
std::string wrapped(const std::string& head, const std::vector<std::string>& words, const std::string& sep,
                    size_t indent) {
    // Each word gets `sep`, and the last one gets "." instead. A new line starts, indented by
    // `indent` spaces, once adding " word" would pass 80 columns. If there are no words, the
    // result is the head alone.
    std::string out, line = head;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string word = words[i] + (i + 1 < words.size() ? sep : ".");
        if (line.size() + 1 + word.size() > 80) {
            out += line + "\n";
            line = std::string(indent, ' ') + word;
        } else {
            // A head ending in a space takes the first word directly. For example, "    cars may:
            // " (18 columns) becomes "    cars may:     yes,".
            line += (line.size() == head.size() && head.back() == ' ' ? "" : " ") + word;
        }
    }
    return out + line + "\n";
}

}  // namespace

std::string driversRulesHelp() {
    std::string s =
        "\n"
        "Driver's rules (with --osm):\n"
        "  Access: the first of motorcar, motor_vehicle, vehicle and access whose value\n"
        "  is in this table decides (other values are passed over); without one, roads\n"
        "  are open to cars and ferries carry none.\n";
    s += wrapped("    cars may:     ", carAccessValues(CarAccess::yes), ",", 18);
    s += wrapped("    cars may not: ", carAccessValues(CarAccess::no), ",", 18);
    s += "  One-way: oneway:motorcar, then oneway:motor_vehicle, then oneway; yes, 1\n"
         "  and true one way, -1 and reverse the other, alternating both ways,\n"
         "  reversible not at all (the road is left out).\n";
    s += "  Barriers on a road's nodes that stop cars (no move passes them) unless their\n"
         "  own access tags allow cars (barrier=bollard with motorcar=yes passes):\n";
    s += wrapped("    ", stoppingBarrierKinds(), ",", 4);
    s += "  Gates and other barriers stop cars only where their access tags refuse them.\n"
         "  Ferries: route=ferry ways that carry cars become links of class 8, named by\n"
         "  the ferry's name or \"Veerpont\"; their crossing times (duration) give the\n"
         "  speed of class 8 in params.ra.\n"
         "  Turn restrictions: type=restriction relations (restriction:motorcar before\n"
         "  restriction) with a via node, no_* and only_*, are kept where their roads\n"
         "  are (a route never makes the turn they forbid); those naming motorcar in\n"
         "  except do not bind; those with a via way are counted and left out.\n"
         "  The summary names every place put more than 1 km from its point, and every\n"
         "  place whose own road fell out of the network, with the reason.\n";
    return s;
}

// Gathers the values of carAccessKeys in their order. osmium gives nullptr for an absent key.
bool carMayUse(const osmium::TagList& tags, bool byDefault) {
    std::array<const char*, std::size(carAccessKeys)> access;
    for (size_t k = 0; k < access.size(); ++k)
        access[k] = tags[carAccessKeys[k]];
    return carMayUse(access, byDefault);
}

bool carMayUse(const std::array<const char*, std::size(carAccessKeys)>& access, bool byDefault) {
    // The first key with a value from the table decides, and unknown values are skipped. For
    // example, motorcar=foo with access=private is refused, while motorcar=yes with access=no is
    // allowed.
    for (const char* value : access) {
        const CarAccess a = carAccessOfValue(value);
        if (a != CarAccess::unknown)
            return a == CarAccess::yes;
    }
    return byDefault;
}

CarDirections carDirections(const osmium::TagList& tags, bool implied) {
    std::array<const char*, std::size(carOnewayKeys)> oneway;
    for (size_t k = 0; k < oneway.size(); ++k)
        oneway[k] = tags[carOnewayKeys[k]];
    return carDirections(oneway, implied);
}

CarDirections carDirections(const std::array<const char*, std::size(carOnewayKeys)>& onewayTags,
                            bool implied) {
    // Unlike access, the first oneway tag present wins even when its value is unrecognised. For
    // example, oneway:motorcar=foo with oneway=yes reaches the `implied` branch and ignores
    // oneway=yes.
    const char* oneway = nullptr;
    for (const char* value : onewayTags)
        if ((oneway = value) != nullptr)
            break;
    // Both directions start allowed and usable. Each branch below clears at most one of them.
    CarDirections d;
    if (same(oneway, "reversible")) {
        d.usable = false;
    } else if (same(oneway, "-1") || same(oneway, "reverse")) {
        d.forward = false;
    } else if (same(oneway, "yes") || same(oneway, "true") || same(oneway, "1")) {
        d.backward = false;
    } else if (same(oneway, "no") || same(oneway, "false") || same(oneway, "0") ||
               same(oneway, "alternating")) {
        // both ways (alternating: one at a time, but both are driven)
    } else if (implied) {
        d.backward = false;
    }
    return d;
}

// A node without a barrier tag never stops cars. For a stopping kind the default is "refused", so
// a bare bollard stops cars. For any other kind the default is "allowed", so only tags such as
// access=private stop a gate.
bool barrierStopsCars(const osmium::TagList& tags) {
    const char* barrier = tags["barrier"];
    if (!barrier)
        return false;
    const bool stops = std::any_of(std::begin(stoppingBarriers), std::end(stoppingBarriers),
                                   [&](const char* kind) { return std::strcmp(kind, barrier) == 0; });
    return !carMayUse(tags, !stops);
}

double durationSeconds(const char* value) {
    if (!value || !*value)
        return 0;
    const char* p = value;
    // Each number must be followed by H, M or S. Any other unit, including the terminator after a
    // trailing number as in "PT5", drives the total negative, and the function returns 0. For
    // example, PT1H30M gives 3600 + 1800 = 5400.
    if (p[0] == 'P' && p[1] == 'T') {  // ISO 8601: PT#H#M#S
        p += 2;
        double total = 0;
        while (*p) {
            char* end = nullptr;
            const double v = std::strtod(p, &end);
            if (end == p || v < 0)
                return 0;
            const char unit = *end;
            total += unit == 'H' ? v * 3600 : unit == 'M' ? v * 60 : unit == 'S' ? v : -1e18;
            if (total < 0)
                return 0;
            // This point is reached only after a valid unit letter, so `end + 1` never passes the
            // terminator.
            p = end + 1;
        }
        return total;
    }
    // mm, hh:mm or hh:mm:ss
    double parts[3] = {0, 0, 0};
    int count = 0;
    while (true) {
        // Each part must start with a digit, so signs, spaces and a trailing ":" all give 0. A
        // fourth part is refused before it could overrun `parts`.
        if (*p < '0' || *p > '9' || count == 3)
            return 0;
        char* end = nullptr;
        parts[count++] = std::strtod(p, &end);
        p = end;
        if (*p == 0)
            break;
        if (*p != ':')
            return 0;
        ++p;
    }
    if (count == 1)
        return parts[0] * 60;
    if (count == 2)
        return parts[0] * 3600 + parts[1] * 60;
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

// The vehicle-specific values are tried first: motorcar, then motor_vehicle, then plain
// restriction. If `except` names motorcar or motor_vehicle, the relation does not bind.
bool readRestriction(int64_t id, const osmium::TagList& tags, ReadRestriction* r) {
    if (!same(tags["type"], "restriction"))
        return false;
    const char* value = tags["restriction:motorcar"];
    if (!value)
        value = tags["restriction:motor_vehicle"];
    if (!value)
        value = tags["restriction"];
    if (!value)
        return false;
    for (const char* who : {"motorcar", "motor_vehicle"})
        if (listNames(tags["except"], who))
            return false;
    *r = ReadRestriction{};
    r->id = id;
    if (std::strncmp(value, "only_", 5) == 0)
        r->only = true;
    else if (std::strncmp(value, "no_", 3) != 0)
        return false;
    // Any value containing "u_turn", whether no_ or only_, marks a U-turn.
    r->uTurn = std::strstr(value, "u_turn") != nullptr;
    return true;
}

}  // namespace zwr::build
