// Place and road name indexes and the data-file paths.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "types.h"

namespace zwr {

struct NameList;

constexpr int dataPathSize = 260;
extern char dataDirectory[dataPathSize];  // "."

extern NameList* placeNames;
extern std::FILE* placeIndex;
extern int32_t placeNameTotal;
extern NameList* roadNames;
extern std::FILE* roadIndex;

// The place-name list "ndname.ra" and its index "ndind.ra", opened for a
// network of nodeCount nodes: both are installed (placeNames, placeIndex,
// placeNameTotal) only when the index holds an ordinal for every node and a
// node for every name and the list is whole; 0, or -1 with nothing installed
// or left open. The network's loader decides the count and keeps the record
// of what is loaded (loadPlaceNames); the names need nothing else of it.
int openPlaceNames(uint16_t nodeCount);
void closePlaceNames();
// The road-name list "rdname.ra" and its index "rdind.ra", opened for a
// network of linkCount links, on the same terms.
int openRoadNames(uint32_t linkCount);
void closeRoadNames();
const char* placeNameOfNode(NodeId node);
const char* placeNameByOrdinal(Ordinal ordinal);
Ordinal placeOrdinalOfText(const char* text);
NodeId nodeOfPlaceText(const char* text);
int32_t placeNameCount();
Ordinal roadOrdinalOfLink(LinkId link);
Ordinal placeOrdinalOfNode(NodeId node);
NodeId nodeOfPlaceOrdinal(Ordinal ordinal);
const char* extraPlaceName(Ordinal ordinal);
Ordinal extraPlaceOrdinal(const char* text);
const char* dataFilePath(const char* name);
std::FILE* openDataFile(const char* name, const char* mode);
// The whole of a data file: false when it cannot be opened or read.
bool readDataFile(const char* name, std::vector<uint8_t>* bytes);
int ignoreNameListError(int16_t code);

}  // namespace zwr
