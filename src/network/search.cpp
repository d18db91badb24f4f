// Least-cost route search over the road network: a label-setting search with
// integer costs and a bucket queue, rooted at the destination, and the walk
// that reads the route back from the labels.
#include "network/search.h"

#include <cstdlib>

#include "names/settings.h"
#include "network/network.h"

namespace zwr {

struct BucketQueue {
    QueueEntry* buckets[bucketCount];
    uint16_t cursor;
    QueueBlock* blocks;
    QueueEntry* freeEntries;
    int blockCount;
};

NodeLabel* labels = nullptr;
NodeId searchRoot = noNode;
NodeId searchCurrent = noNode;
bool costFactorsStale = false;
BucketQueue* frontier = nullptr;
int queueBlockLimit = 0;

namespace {

// Costs are kept modulo 16384 in the 14 cost bits of a label.
constexpr uint16_t costMask = 0x3FFF;
constexpr int entriesPerBlock = 100;

// Number of labels allocated with the search state.
uint32_t labelCount = 0;

inline NodeLabel makeLabel(uint16_t cost, uint16_t state) {
    return static_cast<NodeLabel>(((cost & costMask) << 2) | state);
}

inline uint16_t bucketOf(uint16_t cost) {
    return static_cast<uint16_t>(cost & (bucketCount - 1));
}

// The speed or weight of a class as a divisor: 0 is taken as 1, so such a
// class is the most expensive one rather than a division by zero.
inline double divisorOf(uint8_t value) {
    return value ? value : 1.0;
}

// The frontier operations, inlined into the search loop.
inline int insertEntry(BucketQueue* queue, NodeId node, uint16_t cost) {
    if (!queue->freeEntries) {
        if (queueBlockLimit > 0 && queue->blockCount >= queueBlockLimit) {
            return -1;
        }
        QueueBlock* block = static_cast<QueueBlock*>(std::malloc(sizeof(QueueBlock)));
        if (!block) {
            return -1;
        }
        chainBlock(block, nullptr);
        block->next = queue->blocks;
        queue->blocks = block;
        queue->blockCount++;
        queue->freeEntries = &block->entries[0];
    }
    QueueEntry* entry = queue->freeEntries;
    queue->freeEntries = entry->next;
    entry->node = node;
    QueueEntry** bucket = &queue->buckets[bucketOf(cost)];
    entry->next = *bucket;
    *bucket = entry;
    return 0;
}

inline void moveEntry(BucketQueue* queue, NodeId node, uint16_t oldCost, uint16_t newCost) {
    QueueEntry** link = &queue->buckets[bucketOf(oldCost)];
    while (*link && (*link)->node != node) {
        link = &(*link)->next;
    }
    QueueEntry* entry = *link;
    if (!entry) {
        return;
    }
    *link = entry->next;
    QueueEntry** bucket = &queue->buckets[bucketOf(newCost)];
    entry->next = *bucket;
    *bucket = entry;
}

// Takes the head of the first non-empty bucket from the cursor on; the cursor
// stays on that bucket. noNode when every bucket is empty.
inline NodeId popEntry(BucketQueue* queue) {
    uint16_t cursor = queue->cursor;
    const uint16_t start = cursor;
    while (!queue->buckets[cursor]) {
        cursor = static_cast<uint16_t>((cursor + 1) & (bucketCount - 1));
        if (cursor == start) {
            return noNode;
        }
    }
    queue->cursor = cursor;
    QueueEntry* entry = queue->buckets[cursor];
    queue->buckets[cursor] = entry->next;
    entry->next = queue->freeEntries;
    queue->freeEntries = entry;
    return entry->node;
}

}  // namespace

int allocateLabels(uint16_t nodeCount) {
    freeLabels();
    labels = static_cast<NodeLabel*>(std::calloc(nodeCount ? nodeCount : 1u, sizeof(NodeLabel)));
    if (!labels) {
        return -1;
    }
    labelCount = nodeCount;
    for (uint32_t i = 0; i < labelCount; ++i) {
        labels[i] = labelUnreached;
    }
    return 0;
}

void freeLabels() {
    std::free(labels);
    labels = nullptr;
    labelCount = 0;
}

uint16_t linkCost(LinkId link) {
    const LinkRecord& record = network.links[link];
    return stepCost(roadClassTable[record.roadClass].costFactor, record.distance);
}

void updateCostFactors() {
    if (!costFactorsStale) {
        return;
    }
    // An unknown criterion gives no factors to compute: the factors of every
    // class stay as the settings file has them, like those of class 0.
    if (routeCriterion <= 2) {
        uint16_t maxDist[roadClassCount] = {};
        for (uint32_t k = 0; k < network.linkCount; ++k) {
            const LinkRecord& record = network.links[k];
            if (record.roadClass != 0 && record.distance > maxDist[record.roadClass]) {
                maxDist[record.roadClass] = record.distance;
            }
        }
        double factor[roadClassCount] = {};
        double most = 0.0;
        for (int c = 1; c < roadClassCount; ++c) {
            double speed = divisorOf(roadClassTable[c].speed);
            double weight = divisorOf(roadClassTable[c].weight);
            switch (routeCriterion) {
                case 0:
                    factor[c] = (100.0 / weight) / speed;
                    break;
                case 1:
                    factor[c] = 100.0 / weight;
                    break;
                default:
                    factor[c] = ((timeRate / speed) * 60.0 + distanceRate) * (100.0 / weight);
                    break;
            }
            double product = maxDist[c] * factor[c];
            if (product > most) {
                most = product;
            }
        }
        // Without links of classes 1 to 15 there is nothing to scale to:
        // their factors become 0.
        double scale = most > 0.0 ? 65535.0 / most : 0.0;
        for (int c = 1; c < roadClassCount; ++c) {
            double value = factor[c] * scale;
            // A class without links may come out above 16 bits; it costs nothing.
            if (value > 65535.0) {
                value = 65535.0;
            }
            roadClassTable[c].costFactor = static_cast<uint16_t>(value);
        }
    }
    searchRoot = noNode;
    costFactorsStale = false;
}

int findRoute(NodeId from, NodeId to) {
    if (checkLoaded(dataLinks | dataSearch) != 0 || !labels || !frontier || to >= network.nodeCount ||
        to >= labelCount || (from != noNode && from >= network.nodeCount) || network.nodeCount > labelCount) {
        return -1;
    }
    updateCostFactors();
    if (to == searchRoot) {
        bool fromSettled = from != noNode && labelState(labels[from]) == labelSettled;
        if (searchCurrent == noNode || fromSettled) {
            return (from == noNode || fromSettled) ? 0 : -1;
        }
    } else {
        queueReset();
        searchRoot = to;
        for (uint32_t i = 0; i < network.nodeCount; ++i) {
            labels[i] = static_cast<NodeLabel>((labels[i] & ~3u) | labelUnreached);
        }
        labels[to] = makeLabel(0, labelSettled);
        searchCurrent = to;
        // The destination itself is reached at once; its links are expanded
        // when the tree has to grow.
        if (from == to) {
            return 0;
        }
    }
    // The loop works on local copies of the network arrays, the factors and
    // the current node; searchCurrent is stored when the loop ends.
    const LinkRecord* links = network.links;
    NodeLabel* label = labels;
    BucketQueue* queue = frontier;
    uint16_t factor[roadClassCount];
    for (int c = 0; c < roadClassCount; ++c) {
        factor[c] = roadClassTable[c].costFactor;
    }
    NodeId current = searchCurrent;
    do {
        uint16_t cost = labelCost(label[current]);
        uint32_t end = firstLink(current + 1u);
        for (uint32_t k = firstLink(current); k < end; ++k) {
            const LinkRecord record = links[k];
            if (!record.backwardOpen) {
                continue;
            }
            NodeId far = record.farNode;
            NodeLabel farLabel = label[far];
            uint16_t state = labelState(farLabel);
            if (state == labelSettled) {
                continue;
            }
            uint16_t step = static_cast<uint16_t>(stepCost(factor[record.roadClass], record.distance) + 1);
            uint16_t reached = static_cast<uint16_t>((cost + step) & costMask);
            if (state == labelQueued) {
                // Queued costs lie 0 to 2048 above the current cost; their
                // distance from it, taken modulo 16384, compares them exactly.
                uint16_t old = labelCost(farLabel);
                if (step < ((old - cost) & costMask)) {
                    label[far] = makeLabel(reached, labelQueued);
                    moveEntry(queue, far, old, reached);
                }
            } else {
                if (insertEntry(queue, far, reached) != 0) {
                    // No memory for the frontier: the tree is incomplete and is
                    // not used again.
                    searchRoot = noNode;
                    searchCurrent = noNode;
                    return -1;
                }
                label[far] = makeLabel(reached, labelQueued);
            }
        }
        current = popEntry(queue);
        if (current != noNode) {
            label[current] = static_cast<NodeLabel>(label[current] & ~3u);
        }
    } while (current != from && current != noNode);
    searchCurrent = current;
    return searchCurrent == from ? 0 : -1;
}

LinkId nextRouteLink(NodeId node) {
    // The walk ends at the root, whatever the labels of its neighbours say.
    // Labels made for fewer nodes than the network has (search state loaded
    // before the links) cannot be read for it.
    if (node == searchRoot || node >= network.nodeCount || !labels || !network.links ||
        network.nodeCount > labelCount) {
        return noLink;
    }
    uint16_t cost = labelCost(labels[node]);
    uint32_t end = firstLink(node + 1u);
    for (uint32_t k = firstLink(node); k < end; ++k) {
        const LinkRecord& record = network.links[k];
        if (!record.forwardOpen) {
            continue;
        }
        NodeLabel farLabel = labels[record.farNode];
        uint16_t arrives =
            static_cast<uint16_t>((labelCost(farLabel) + linkCost(static_cast<LinkId>(k)) + 1) & costMask);
        if (arrives == cost && labelState(farLabel) == labelSettled) {
            return static_cast<LinkId>(k);
        }
    }
    return noLink;
}

void routeTotals(NodeId from, uint16_t* minutesOut, uint16_t* distanceOut) {
    uint16_t distance = 0;
    double hours = 0.0;
    NodeId node = from;
    // A walk of more links than there are nodes would be going round in circles.
    for (uint32_t steps = 0; steps < network.nodeCount; ++steps) {
        LinkId link = nextRouteLink(node);
        if (link == noLink) {
            break;
        }
        const LinkRecord& record = network.links[link];
        distance = static_cast<uint16_t>(distance + record.distance);
        hours += record.distance / divisorOf(roadClassTable[record.roadClass].speed);
        node = record.farNode;
    }
    if (minutesOut) {
        double minutes = 6.0 * hours;
        *minutesOut = minutes < 65535.0 ? static_cast<uint16_t>(minutes) : 65535;
    }
    if (distanceOut) {
        *distanceOut = distance;
    }
}

NodeId getSearchRoot() {
    return searchRoot;
}

// --- the frontier ------------------------------------------------------------

void chainBlock(QueueBlock* block, QueueEntry* after) {
    for (int i = 0; i < entriesPerBlock - 1; ++i) {
        block->entries[i].next = &block->entries[i + 1];
    }
    block->entries[entriesPerBlock - 1].next = after;
}

int queueCreate() {
    if (frontier) {
        return 0;
    }
    frontier = static_cast<BucketQueue*>(std::calloc(1, sizeof(BucketQueue)));
    if (!frontier) {
        return -1;
    }
    frontier->blocks = nullptr;
    frontier->freeEntries = nullptr;
    frontier->blockCount = 0;
    return 0;
}

void queueDestroy() {
    if (!frontier) {
        return;
    }
    QueueBlock* block = frontier->blocks;
    while (block) {
        QueueBlock* next = block->next;
        std::free(block);
        block = next;
    }
    std::free(frontier);
    frontier = nullptr;
}

void queueReset() {
    for (int b = 0; b < bucketCount; ++b) {
        frontier->buckets[b] = nullptr;
    }
    frontier->cursor = 0;
    for (QueueBlock* block = frontier->blocks; block; block = block->next) {
        chainBlock(block, block->next ? &block->next->entries[0] : nullptr);
    }
    frontier->freeEntries = frontier->blocks ? &frontier->blocks->entries[0] : nullptr;
}

int queueInsert(NodeId node, uint16_t cost) {
    return insertEntry(frontier, node, cost);
}

void queueMove(NodeId node, uint16_t oldCost, uint16_t newCost) {
    moveEntry(frontier, node, oldCost, newCost);
}

NodeId queuePopMin() {
    return popEntry(frontier);
}

}  // namespace zwr
