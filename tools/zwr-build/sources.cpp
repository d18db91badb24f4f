// Readers of the builder's text sources: GeoNames rows, the project's name
// rules and corridor file, and a country outline from TopoJSON.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/printable.h"
#include "zwr-build/build.h"

namespace zwr::build {

namespace {

// Splits at every separator and keeps empty fields, so "a||b" gives "a", "", "b" and an empty
// string gives one empty part. Callers can therefore count columns exactly, for example the 19 of
// a GeoNames row whose middle columns are empty.
std::vector<std::string> splitOn(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(sep, start);
        if (end == std::string::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, end - start));
        start = end + 1;
    }
}

// Moves two indices toward each other past whitespace. A string of blanks alone gives "" because a
// stops where b is. The unsigned char cast keeps std::isspace defined for bytes above 127, as in
// UTF-8 names.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// A name from a source: without control characters (a terminal would act
// on them wherever the name is printed) and without blanks around it.
std::string nameOf(const std::string& s) {
    // Trimming comes after the control characters are removed, so blanks that those characters hid
    // at either end are trimmed as well.
    return trim(withoutControls(s));
}

// A finite decimal number and nothing else ("nan" and "inf" are no coordinates).
bool parseDouble(const std::string& s, double* out) {
    // Trimming first lets " 12.5 " pass. Anything left after the number, as in "12.5x", leaves end
    // short of the terminator, and the value is refused.
    const std::string t = trim(s);
    if (t.empty())
        return false;
    char* end = nullptr;
    *out = std::strtod(t.c_str(), &end);
    // strtod takes the spellings "nan" and "inf", and it turns an overflow such as "1e999" into
    // HUGE_VAL. std::isfinite refuses all three.
    return end && *end == '\0' && std::isfinite(*out);
}

bool onGlobe(const GeoPoint& g) {
    // Both bounds are inclusive, so the poles and longitudes of exactly ±180 pass.
    return g.lat >= -90 && g.lat <= 90 && g.lon >= -180 && g.lon <= 180;
}

// Always returns false, so callers can write `return fail(...), -1;`, where the comma expression
// drops the false and yields -1. A null error drops the text.
bool fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

std::string at(const std::string& path, int line) {
    // Builds the "path:line: " prefix of each message; callers count lines from 1 by incrementing
    // before any check.
    return path + ":" + std::to_string(line) + ": ";
}

}  // namespace

// ---- GeoNames -------------------------------------------------------------------

int readGeoNames(const std::string& path, const std::string& country, std::vector<Place>* places,
                 std::string* error) {
    // Binary mode keeps the '\r' of CRLF files. The loop strips it itself, so files with either
    // line ending read alike.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(error, path + ": cannot open the GeoNames file"), -1;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Rows are tab-separated. A row with fewer than 19 fields ends the whole read with -1
        // rather than being skipped, and places already appended stay in *places.
        const std::vector<std::string> f = splitOn(line, '\t');
        if (f.size() < 19)
            return fail(error, at(path, lineNo) + "GeoNames row has " + std::to_string(f.size()) +
                                   " columns, expected 19"),
                   -1;
        // Keeps only rows whose column 8 equals the requested country exactly, case included, and
        // whose column 6 is "P".
        if (f[8] != country || f[6] != "P")
            continue;
        const std::string& code = f[7];
        // Sections of places and places that no longer exist are no destinations.
        if (code == "PPLX" || code == "PPLH" || code == "PPLQ" || code == "PPLW" || code == "PPLCH" ||
            code == "PPLR")
            continue;
        Place p;
        p.name = nameOf(f[1]);
        // Latitude is read from column 4 and longitude from column 5. Any bad or off-globe value
        // fails the read, and this check comes before the name check, so a nameless row with bad
        // coordinates reports the coordinates.
        if (!parseDouble(f[4], &p.at.lat) || !parseDouble(f[5], &p.at.lon) || !onGlobe(p.at))
            return fail(error, at(path, lineNo) + "bad latitude or longitude"), -1;
        // atol gives 0 for an empty or non-numeric population field without raising an error.
        p.population = std::atol(f[14].c_str());
        p.featureCode = code;
        p.admin1 = f[10];
        if (p.name.empty())
            return fail(error, at(path, lineNo) + "place without a name"), -1;
        places->push_back(std::move(p));
    }
    // Success returns 0. Places are appended to *places, never cleared, so several files can be
    // read into one list.
    return 0;
}

// ---- name rules -------------------------------------------------------------------

int readNameRules(const std::string& path, std::vector<NameRule>* rules, std::vector<Place>* added,
                  std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(error, path + ": cannot open the name list"), -1;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // The whole line is trimmed, so indentation and a CRLF '\r' are gone before the '#'
        // comment test.
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        // rfind(..., 0) == 0 is a prefix test: only lines starting with "place " (space included)
        // add a place.
        if (t.rfind("place ", 0) == 0) {
            const std::vector<std::string> f = splitOn(t.substr(6), '|');
            Place p;
            // With the wrong field count the stream reads an empty string, a and b stay empty, and
            // parseDouble then sends the line to the error below.
            std::istringstream ll(f.size() == 3 ? f[1] : std::string());
            std::string a, b;
            ll >> a >> b;
            char* end = nullptr;
            // The population is trimmed so that strtol's end pointer lands on the terminator only
            // when the whole field is a number: "300 " passes, while "300x" leaves end on 'x' and
            // is refused.
            const std::string population = f.size() == 3 ? trim(f[2]) : std::string();
            if (f.size() == 3)
                p.population = std::strtol(population.c_str(), &end, 10);
            // end stays null when f.size() is not 3, so that case fails here even though strtol
            // never ran.
            if (f.size() != 3 || trim(f[0]).empty() || !parseDouble(a, &p.at.lat) ||
                !parseDouble(b, &p.at.lon) || !onGlobe(p.at) || !end || *end != '\0')
                return fail(error,
                            at(path, lineNo) + "expected 'place Name | latitude longitude | population'"),
                       -1;
            p.name = nameOf(f[0]);
            if (p.name.empty())  // nothing left once control characters are dropped
                return fail(error, at(path, lineNo) + "the place has no name"), -1;
            // Added places get the plain feature code "PPL" and no admin1, unlike rows read from
            // GeoNames.
            p.featureCode = "PPL";
            added->push_back(std::move(p));
            continue;
        }
        // Any other line is a rule, "from | to" or "from | to | extras". Two fields or three are
        // accepted, and both names must be non-blank.
        const std::vector<std::string> f = splitOn(t, '|');
        if (f.size() < 2 || f.size() > 3 || trim(f[0]).empty() || trim(f[1]).empty())
            return fail(error, at(path, lineNo) + "expected 'GeoNames name | name used | other names'"), -1;
        NameRule r;
        r.from = nameOf(f[0]);
        r.to = nameOf(f[1]);
        // A name of control characters alone is no name once they are dropped.
        if (r.from.empty() || r.to.empty())
            return fail(error, at(path, lineNo) + "expected 'GeoNames name | name used | other names'"), -1;
        // A '@' in the from field pins the rule to a position: "Name @ lat lon". applyNameRules
        // then uses it only for places within nameRuleReach of that point.
        const size_t atSign = r.from.find('@');
        if (atSign != std::string::npos) {
            std::istringstream ll(r.from.substr(atSign + 1));
            std::string a, b, rest;
            ll >> a >> b;
            r.from = nameOf(r.from.substr(0, atSign));
            r.atPosition = true;
            // A successful (ll >> rest) means a token follows the longitude, and the line is
            // refused for it, just as for a missing or off-globe coordinate.
            if (r.from.empty() || !parseDouble(a, &r.position.lat) || !parseDouble(b, &r.position.lon) ||
                (ll >> rest) || !onGlobe(r.position))
                return fail(error, at(path, lineNo) +
                                       "expected 'GeoNames name @ latitude longitude | name used | other "
                                       "names'"),
                       -1;
        }
        // Extra names are comma-separated. Those that are blank after nameOf are dropped, so "a,
        // ,b" adds two names.
        if (f.size() == 3)
            for (const std::string& x : splitOn(f[2], ','))
                if (!nameOf(x).empty())
                    r.extra.push_back(nameOf(x));
        rules->push_back(std::move(r));
    }
    return 0;
}

// Tests each place against every rule in file order. A matching rule whose target is "-" drops the
// place; any other renames it and appends its extras. Since the name changes at once, later rules
// see the new name: "A | B" followed by "B | C" turns A into C and collects both rules' extras.
void applyNameRules(const std::vector<NameRule>& rules, std::vector<Place>* places) {
    // Kept places go into a new vector, which keeps their order and avoids erasing from the middle
    // of *places.
    std::vector<Place> kept;
    kept.reserve(places->size());
    for (Place& p : *places) {
        bool drop = false;
        for (const NameRule& r : rules) {
            // A rule matches on the exact name. A pinned rule also needs the place's great-circle
            // distance to its position to be at most nameRuleReach.
            if (p.name != r.from || (r.atPosition && greatCircleMetres(p.at, r.position) > nameRuleReach))
                continue;
            if (r.to == "-") {
                drop = true;
                break;
            }
            p.name = r.to;
            for (const std::string& x : r.extra)
                p.extra.push_back(x);
        }
        if (!drop)
            kept.push_back(std::move(p));
    }
    *places = std::move(kept);
}

// ---- JSON and TopoJSON --------------------------------------------------------------

namespace {

// A tagged value: only the fields of its type are filled. Booleans keep 1 or 0 in num, and a
// default Json is null.
struct Json {
    enum Type { null, boolean, number, string, array, object } type = null;
    double num = 0;
    std::string str;
    std::vector<Json> items;        // of an array
    // keys[i] belongs to values[i]. Duplicate keys are all kept, in file order.
    std::vector<std::string> keys;  // of an object, with their values in `values`
    std::vector<Json> values;
    const Json* get(const std::string& key) const;
};

// Linear search that returns the first value of a duplicated key. The pointer stays valid while
// the object is not changed.
const Json* Json::get(const std::string& key) const {
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key)
            return &values[i];
    return nullptr;
}

// A recursive-descent parser over borrowed text. s_ is a reference, so the text must outlive the
// parser; in readTopoJsonBorder it is the local `text`.
class JsonParser {
public:
    explicit JsonParser(const std::string& text) : s_(text) {}
    // Accepts exactly one value with only whitespace after it. Error messages give the byte offset
    // where parsing stopped.
    bool parse(Json* out, std::string* error) {
        if (!value(out, 0)) {
            *error = "JSON error at byte " + std::to_string(pos_) + ": " + why_;
            return false;
        }
        skip();
        if (pos_ != s_.size()) {
            *error = "JSON error at byte " + std::to_string(pos_) + ": text after the value";
            return false;
        }
        return true;
    }

private:
    void skip() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
    }
    bool bad(const char* why) {
        why_ = why;
        return false;
    }
    bool value(Json* out, int depth) {
        // The top-level value has depth 0 and each container adds one. Refusing depth 65 bounds
        // the recursion, so deeply nested input cannot exhaust the stack.
        if (depth > 64)
            return bad("nested too deeply");
        skip();
        if (pos_ >= s_.size())
            return bad("unexpected end");
        const char c = s_[pos_];
        if (c == '{') {
            out->type = Json::object;
            ++pos_;
            skip();
            if (pos_ < s_.size() && s_[pos_] == '}')
                return ++pos_, true;
            // After a ',' another key is required, so a trailing comma in {"a":1,} fails in
            // stringValue with "string expected".
            for (;;) {
                skip();
                std::string key;
                if (!stringValue(&key))
                    return false;
                skip();
                if (pos_ >= s_.size() || s_[pos_] != ':')
                    return bad("':' expected");
                ++pos_;
                out->keys.push_back(std::move(key));
                // The member is parsed in place at the back of values. Nested calls grow only the
                // child's own vectors, so the pointer stays valid through the recursion.
                out->values.emplace_back();
                if (!value(&out->values.back(), depth + 1))
                    return false;
                skip();
                if (pos_ < s_.size() && s_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (pos_ < s_.size() && s_[pos_] == '}')
                    return ++pos_, true;
                return bad("',' or '}' expected");
            }
        }
        if (c == '[') {
            out->type = Json::array;
            ++pos_;
            skip();
            if (pos_ < s_.size() && s_[pos_] == ']')
                return ++pos_, true;
            for (;;) {
                out->items.emplace_back();
                if (!value(&out->items.back(), depth + 1))
                    return false;
                skip();
                if (pos_ < s_.size() && s_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (pos_ < s_.size() && s_[pos_] == ']')
                    return ++pos_, true;
                return bad("',' or ']' expected");
            }
        }
        if (c == '"') {
            out->type = Json::string;
            return stringValue(&out->str);
        }
        // A literal is taken without looking at what follows it. A stray character such as the 'x'
        // of "truex" then fails at the caller's ',' test or at parse's trailing-text test.
        if (s_.compare(pos_, 4, "true") == 0)
            return out->type = Json::boolean, out->num = 1, pos_ += 4, true;
        if (s_.compare(pos_, 5, "false") == 0)
            return out->type = Json::boolean, pos_ += 5, true;
        if (s_.compare(pos_, 4, "null") == 0)
            return pos_ += 4, true;
        // c_str() is null-terminated, so strtod stops at the end of the text. end == start means
        // no number could be read at all.
        const char* start = s_.c_str() + pos_;
        char* end = nullptr;
        out->num = std::strtod(start, &end);
        if (end == start)
            return bad("value expected");
        out->type = Json::number;
        pos_ += static_cast<size_t>(end - start);
        return true;
    }
    bool stringValue(std::string* out) {
        if (pos_ >= s_.size() || s_[pos_] != '"')
            return bad("string expected");
        ++pos_;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            if (s_[pos_] == '\\') {
                ++pos_;
                // A backslash as the last byte leaves the loop and is reported as an unterminated
                // string.
                if (pos_ >= s_.size())
                    break;
                const char e = s_[pos_];
                if (e == 'u') {
                    // Names are not needed from the outline file; keep a placeholder.
                    out->push_back('?');
                    // Together with the ++pos_ below, this skips the 'u' and four characters. If
                    // fewer remain, pos_ passes the end, and the >= test below reports the string
                    // as unterminated.
                    pos_ += 4;
                } else {
                    out->push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
                }
                ++pos_;
            } else {
                out->push_back(s_[pos_++]);
            }
        }
        if (pos_ >= s_.size())
            return bad("unterminated string");
        ++pos_;
        return true;
    }

    const std::string& s_;
    size_t pos_ = 0;
    std::string why_;
};

// Needs at least two numbers. Further entries, such as a third coordinate, are ignored.
bool isNumberPair(const Json& j) {
    return j.type == Json::array && j.items.size() >= 2 && j.items[0].type == Json::number &&
           j.items[1].type == Json::number;
}

// A quantized topology's arcs are delta-coded integers mapped through its
// transform; without one they are plain longitude/latitude pairs.
struct TopoTransform {
    // The defaults are the identity mapping, used when the file has no transform.
    double sx = 1, sy = 1, tx = 0, ty = 0;
    bool quantized = false;
};

// Reads the topology's "transform", if any; false where it is malformed.
bool readTopoTransform(const Json& root, TopoTransform* t) {
    // A missing transform is not an error: positions are then plain longitude/latitude.
    const Json* tr = root.get("transform");
    if (!tr)
        return true;
    const Json* scale = tr->get("scale");
    const Json* translate = tr->get("translate");
    if (!scale || !translate || !isNumberPair(*scale) || !isNumberPair(*translate))
        return false;
    t->sx = scale->items[0].num;
    t->sy = scale->items[1].num;
    t->tx = translate->items[0].num;
    t->ty = translate->items[1].num;
    t->quantized = true;
    return true;
}

// The country's geometry in any object collection, or null.
const Json* findTopoCountry(const Json& objects, const std::string& countryId) {
    // Looks through every named object in "objects" and returns the first geometry whose id
    // matches.
    for (const Json& object : objects.values) {
        const Json* geometries = object.get("geometries");
        if (!geometries || geometries->type != Json::array)
            continue;
        for (const Json& g : geometries->items) {
            const Json* id = g.get("id");
            if (!id)
                continue;
            // String ids are compared as they are. Numeric ids are converted after truncation, so
            // 250 and 250.7 both become "250".
            std::string idText = id->type == Json::string ? id->str : "";
            // A numeric id is compared as a whole number; one too large for that names no country here.
            if (id->type == Json::number && std::fabs(id->num) < 1e15)
                idText = std::to_string(static_cast<long>(id->num));
            if (idText == countryId)
                return &g;
        }
    }
    return nullptr;
}

// Appends arc `index` (negative: ~index, reversed) to out; false where the
// index or the arc is bad.
bool decodeTopoArc(const Json& arcs, const TopoTransform& t, long index, std::vector<GeoPoint>* out) {
    // TopoJSON writes arc i reversed as ~i, which is -i-1: -1 is arc 0 reversed, and -3 is arc 2
    // reversed.
    const bool reversed = index < 0;
    const long i = reversed ? ~index : index;
    if (i < 0 || static_cast<size_t>(i) >= arcs.items.size())
        return false;
    const Json& arc = arcs.items[static_cast<size_t>(i)];
    if (arc.type != Json::array)
        return false;
    std::vector<GeoPoint> pts;
    // Quantized positions are deltas from the previous one, so the running sums start again at
    // zero for each arc.
    double x = 0, y = 0;
    for (const Json& pos : arc.items) {
        if (!isNumberPair(pos))
            return false;
        if (t.quantized) {
            x += pos.items[0].num;
            y += pos.items[1].num;
            // x maps to longitude and y to latitude. With scale (0.001, 0.001) and translate (10,
            // 40), the deltas (100, 200) then (5, -3) give lon 10.1, lat 40.2, then lon 10.105,
            // lat 40.197.
            pts.push_back(GeoPoint{y * t.sy + t.ty, x * t.sx + t.tx});
        } else {
            pts.push_back(GeoPoint{pos.items[1].num, pos.items[0].num});
        }
    }
    // Reversal comes after decoding because the deltas must be summed in stored order.
    if (reversed)
        std::reverse(pts.begin(), pts.end());
    // Consecutive TopoJSON arcs share an end point, and it is appended twice here.
    out->insert(out->end(), pts.begin(), pts.end());
    return true;
}

// A ring's points from its arc references; false where a reference is bad.
bool decodeTopoRing(const Json& ring, const Json& arcs, const TopoTransform& t, std::vector<GeoPoint>* pts) {
    // Each entry must be a number. The 1e15 bound keeps the cast to long defined, and a fractional
    // entry is truncated.
    for (const Json& a : ring.items) {
        // Arc numbers index the arcs: anything far outside that range is no reference.
        if (a.type != Json::number || !(std::fabs(a.num) < 1e15) ||
            !decodeTopoArc(arcs, t, static_cast<long>(a.num), pts))
            return false;
    }
    return true;
}

}  // namespace

// Reads the whole file, finds the country's geometry, and decodes each ring of each polygon. Only
// polygons lying wholly within [lonMin, lonMax] are kept, and their rings are appended as separate
// lines. It fails with -1 when no polygon is kept.
int readTopoJsonBorder(const std::string& path, const std::string& countryId, double lonMin, double lonMax,
                       std::vector<std::vector<GeoPoint>>* lines, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(error, path + ": cannot open the TopoJSON file"), -1;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    Json root;
    std::string why;
    // The temporary parser borrows text, which lives until the function returns.
    if (!JsonParser(text).parse(&root, &why))
        return fail(error, path + ": " + why), -1;
    const Json* arcs = root.get("arcs");
    const Json* objects = root.get("objects");
    // get on a non-object finds nothing because its key list is empty, so the type test after the
    // lookups still catches such a root.
    if (root.type != Json::object || !arcs || arcs->type != Json::array || !objects ||
        objects->type != Json::object)
        return fail(error, path + ": not a TopoJSON topology (no \"arcs\" or \"objects\")"), -1;
    TopoTransform transform;
    if (!readTopoTransform(root, &transform))
        return fail(error, path + ": bad \"transform\""), -1;
    const Json* country = findTopoCountry(*objects, countryId);
    if (!country)
        return fail(error, path + ": no country with id \"" + countryId + "\""), -1;
    // type->str is empty when the type is not a string, which leads to the "not a polygon" error
    // below.
    const Json* type = country->get("type");
    const Json* garcs = country->get("arcs");
    if (!type || !garcs || garcs->type != Json::array)
        return fail(error, path + ": country " + countryId + " has no arcs"), -1;
    // Polygons: list of rings; MultiPolygon: list of polygons.
    std::vector<const Json*> polygons;
    // A Polygon's arcs are its list of rings. A MultiPolygon's arcs are a list of such lists, one
    // for each polygon.
    if (type->str == "Polygon") {
        polygons.push_back(garcs);
    } else if (type->str == "MultiPolygon") {
        for (const Json& p : garcs->items)
            polygons.push_back(&p);
    } else {
        return fail(error, path + ": country " + countryId + " is a " + type->str + ", not a polygon"), -1;
    }
    for (const Json* polygon : polygons) {
        if (polygon->type != Json::array)
            return fail(error, path + ": bad polygon of " + countryId), -1;
        std::vector<std::vector<GeoPoint>> rings;
        // A polygon is kept or dropped as a whole: one point outside the longitude range drops all
        // of its rings, holes included. Latitude is not tested.
        bool inside = true;
        for (const Json& ring : polygon->items) {
            if (ring.type != Json::array)
                return fail(error, path + ": bad ring of " + countryId), -1;
            std::vector<GeoPoint> pts;
            if (!decodeTopoRing(ring, *arcs, transform, &pts))
                return fail(error, path + ": bad arc reference in country " + countryId), -1;
            for (const GeoPoint& g : pts)
                if (g.lon < lonMin || g.lon > lonMax)
                    inside = false;
            rings.push_back(std::move(pts));
        }
        if (!inside)
            continue;
        // Rings of fewer than two points are skipped. Holes are appended just like outer rings, so
        // the lines carry no sign of which is which.
        for (auto& r : rings)
            if (r.size() >= 2)
                lines->push_back(std::move(r));
    }
    // The test is on the whole output, so points already in *lines before the call also avoid this
    // error.
    if (lines->empty())
        return fail(error, path + ": country " + countryId + " has no polygon in the region"), -1;
    return 0;
}

// ---- corridors ----------------------------------------------------------------------

namespace {
bool classOfWord(const std::string& w, uint8_t* c) {
    // Built once, on first use. Only the exact lowercase words listed are accepted.
    static const std::map<std::string, uint8_t> classes = {
        {"motorway", roadclass::motorway}, {"trunk", roadclass::trunk},
        {"primary", roadclass::primary},   {"secondary", roadclass::secondary},
        {"tertiary", roadclass::tertiary}, {"local", roadclass::local}};
    auto it = classes.find(w);
    if (it == classes.end())
        return false;
    *c = it->second;
    return true;
}

// "name | place > place | kilometres" of an F line. The length is at most
// what a link's 16-bit hectometres hold.
bool readFerryLine(const std::string& text, int lineNo, std::vector<Corridors::Ferry>* ferries) {
    // Needs exactly three fields and exactly two ends around '>'. At most 6000 km means 60000
    // hectometres, which fits in the 65535 that 16 bits hold.
    const std::vector<std::string> f = splitOn(text, '|');
    if (f.size() != 3)
        return false;
    Corridors::Ferry ferry;
    ferry.name = nameOf(f[0]);
    ferry.line = lineNo;
    const std::vector<std::string> ends = splitOn(f[1], '>');
    if (ferry.name.empty() || ends.size() != 2)
        return false;
    ferry.from = nameOf(ends[0]);
    ferry.to = nameOf(ends[1]);
    if (ferry.from.empty() || ferry.to.empty() || !parseDouble(trim(f[2]), &ferry.kilometres) ||
        !(ferry.kilometres >= 0.1 && ferry.kilometres <= 6000.0))
        return false;
    ferries->push_back(std::move(ferry));
    return true;
}

}  // namespace

int readCorridors(const std::string& path, Corridors* corridors, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(error, path + ": cannot open the corridor file"), -1;
    std::string line;
    int lineNo = 0;
    // Maps each junction name to the line that first defined it, both to refuse duplicates and to
    // name that line in the error.
    std::map<std::string, int> junctionLine;
    while (std::getline(in, line)) {
        ++lineNo;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        // The kind letter must be followed by whitespace: "J\tA | 1 2" passes, while "JA" and a
        // lone "J" fail.
        const char kind = t[0];
        if ((kind != 'J' && kind != 'R' && kind != 'B' && kind != 'F' && kind != 'C') || t.size() < 2 ||
            !std::isspace(static_cast<unsigned char>(t[1])))
            return fail(error, at(path, lineNo) +
                                   "a line starts with 'J ' (junction), 'R ' (road), 'B ' (barrier), 'F ' "
                                   "(car ferry) or 'C ' (places no car reaches)"),
                   -1;
        if (kind == 'F') {
            if (!readFerryLine(t.substr(2), lineNo, &corridors->ferries))
                return fail(error, at(path, lineNo) +
                                       "expected 'F name | place > place | kilometres' (0.1 to 6000 km)"),
                       -1;
            continue;
        }
        if (kind == 'C') {
            // The name field must not be blank, but only the places are kept, each stored with
            // this line number.
            const std::vector<std::string> f = splitOn(t.substr(2), '|');
            std::vector<std::string> places;
            if (f.size() == 2 && !trim(f[0]).empty())
                for (const std::string& p : splitOn(f[1], '>'))
                    places.push_back(nameOf(p));
            // Any blank place, as in "a > > b", fails the whole line.
            if (places.empty() || std::find(places.begin(), places.end(), "") != places.end())
                return fail(error, at(path, lineNo) + "expected 'C name | place > place ...'"), -1;
            for (std::string& p : places)
                corridors->carFree.push_back({std::move(p), lineNo});
            continue;
        }
        if (kind == 'B') {
            const std::vector<std::string> f = splitOn(t.substr(2), '|');
            std::vector<GeoPoint> line;
            bool ok = f.size() == 2 && !trim(f[0]).empty();
            if (ok) {
                for (const std::string& point : splitOn(f[1], '>')) {
                    std::istringstream ll(point);
                    std::string a, b, rest;
                    ll >> a >> b;
                    GeoPoint g;
                    // A point needs exactly two coordinates, and a third token fails it.
                    if (!parseDouble(a, &g.lat) || !parseDouble(b, &g.lon) || (ll >> rest)) {
                        ok = false;
                        break;
                    }
                    line.push_back(g);
                }
            }
            // A barrier needs at least two points to form a segment. Its name is not stored.
            if (!ok || line.size() < 2)
                return fail(error, at(path, lineNo) +
                                       "expected 'B name | latitude longitude > latitude longitude ...'"),
                       -1;
            corridors->barriers.push_back(std::move(line));
            continue;
        }
        const std::vector<std::string> f = splitOn(t.substr(2), '|');
        if (kind == 'J') {
            if (f.size() != 2)
                return fail(error, at(path, lineNo) + "expected 'J name | latitude longitude'"), -1;
            Corridors::Junction j;
            j.name = nameOf(f[0]);
            std::istringstream ll(f[1]);
            std::string a, b, rest;
            ll >> a >> b;
            if (j.name.empty() || !parseDouble(a, &j.at.lat) || !parseDouble(b, &j.at.lon) || (ll >> rest))
                return fail(error, at(path, lineNo) + "expected 'J name | latitude longitude'"), -1;
            // The line number in the message comes from the map, so a name defined twice points
            // back to its first definition.
            if (junctionLine.count(j.name))
                return fail(error, at(path, lineNo) + "junction '" + j.name +
                                       "' is already defined on line " +
                                       std::to_string(junctionLine[j.name])),
                       -1;
            junctionLine[j.name] = lineNo;
            corridors->junctions.push_back(std::move(j));
        } else {
            // A road needs three fields: name, class and stops.
            if (f.size() != 3)
                return fail(error, at(path, lineNo) + "expected 'R name | class | stop > stop > ...'"), -1;
            Corridors::Road r;
            r.name = nameOf(f[0]);
            r.line = lineNo;
            if (r.name.empty())
                return fail(error, at(path, lineNo) + "road without a name"), -1;
            if (!classOfWord(trim(f[1]), &r.roadClass))
                return fail(error, at(path, lineNo) + "unknown road class '" + trim(f[1]) + "'"), -1;
            // Stops are separated by '>', and a blank stop such as in "A > > B" fails the line.
            for (const std::string& s : splitOn(f[2], '>')) {
                const std::string stop = nameOf(s);
                if (stop.empty())
                    return fail(error, at(path, lineNo) + "empty stop"), -1;
                r.stops.push_back(stop);
            }
            // Stops are only checked for count here, not for being distinct or defined as
            // junctions.
            if (r.stops.size() < 2)
                return fail(error, at(path, lineNo) + "a road needs at least two stops"), -1;
            corridors->roads.push_back(std::move(r));
        }
    }
    return 0;
}

// Treats longitude as x and latitude as y in a flat plane. side returns +1 when r lies left of
// p→q, -1 when right and 0 when on the line. Only strict crossings count: a touching end point or
// a collinear overlap gives a zero factor and so false. Example: a(lat 0, lon 0)-b(0, 2) against
// c(-1, 1)-d(1, 1) gives d1 = -1, d2 = 1, d3 = 1, d4 = -1, so both products are negative, and the
// result is true.
bool segmentsCross(GeoPoint a, GeoPoint b, GeoPoint c, GeoPoint d) {
    auto side = [](GeoPoint p, GeoPoint q, GeoPoint r) {
        const double v = (q.lon - p.lon) * (r.lat - p.lat) - (q.lat - p.lat) * (r.lon - p.lon);
        return (v > 0) - (v < 0);
    };
    const int d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
    return d1 * d2 < 0 && d3 * d4 < 0;
}

}  // namespace zwr::build
