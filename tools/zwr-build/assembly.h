// The data builder's parts that assemble.cpp shares with osmimport.cpp:
// the places as network nodes and the OSM import as a whole.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "zwr-build/build.h"

namespace zwr::build {

// Places as network nodes: plain names, markers, extra names.
struct PlaceNode {
    std::string plain;  // CP437, without marker
    std::string marker;
    std::vector<std::string> extra;
    GeoPoint at;
    std::string admin1;
    std::string kind;  // feature code or OSM place kind
    long population = 0;
};

// The places with the names the network gives them: plain names, markers,
// and places of the same name told apart.
std::vector<PlaceNode> namePlaces(const std::vector<Place>& places, const BuildOptions& o);

using Note = std::function<void(const std::string&)>;

// The roads of an OpenStreetMap extract as a network (see makeOsmNetwork),
// with the extract's places where no GeoNames file gives them (`placesRead`,
// the name rules `rules` then applied and the places `added` put in); the
// import's closing line in `result`.
int osmNetwork(const BuildOptions& o, const std::vector<NameRule>& rules, const std::vector<Place>& added,
               std::vector<Place>* placesRead, GeoNetwork* net, BuildResult* result, const Note& note,
               std::string* error);

}  // namespace zwr::build
