// Least-cost route search with a bucket queue, and the route walk.
#pragma once
#include <cstdint>
#include "types.h"

namespace zwr {

// NodeLabel: bits 0-1 state, bits 2-15 cost modulo 16384.
using NodeLabel = uint16_t;
constexpr uint16_t labelSettled = 0;
constexpr uint16_t labelUnreached = 1;
constexpr uint16_t labelQueued = 2;
inline uint16_t labelState(NodeLabel l) {
    return l & 3;
}
inline uint16_t labelCost(NodeLabel l) {
    return l >> 2;
}

extern NodeLabel* labels;
extern NodeId searchRoot;
extern NodeId searchCurrent;
extern bool costFactorsStale;

struct QueueEntry {
    NodeId node;
    QueueEntry* next;
};
struct QueueBlock {
    QueueEntry entries[100];
    QueueBlock* next;
};
struct BucketQueue;  // defined by the search; its bucket count is its own
extern BucketQueue* frontier;

// Number of buckets of the frontier. Every step costs 1 to 2048, so all
// queued costs lie within 2048 above the cost being settled; with twice that
// many buckets each queued cost has a bucket of its own and nodes are settled
// in the order of their costs.
constexpr int bucketCount = 4096;

// The search labels: allocated for N nodes when the search state is loaded.
int allocateLabels(uint16_t nodeCount);
void freeLabels();

// Upper bound on the number of queue blocks (0: none). Lets tests make a
// block allocation fail as it would when memory runs out.
extern int queueBlockLimit;

void updateCostFactors();
int findRoute(NodeId from, NodeId to);
LinkId nextRouteLink(NodeId node);
void routeTotals(NodeId from, uint16_t* minutesOut, uint16_t* distanceOut);
NodeId getSearchRoot();
// The cost of one step over a link: the class's cost factor times the
// link's distance, kept to 16 bits (wrapping), divided by 32. The search
// adds 1 to every step so that no step is free.
constexpr uint16_t stepCost(uint16_t costFactor, uint16_t distance) {
    return static_cast<uint16_t>(static_cast<uint16_t>(costFactor * distance) >> 5);
}
uint16_t linkCost(LinkId link);

int queueCreate();
void queueDestroy();
void queueReset();
int queueInsert(NodeId node, uint16_t cost);
void queueMove(NodeId node, uint16_t oldCost, uint16_t newCost);
NodeId queuePopMin();
void chainBlock(QueueBlock* block, QueueEntry* after);

}  // namespace zwr
