// Writer of compressed name-list files.
//
// The names are sorted; each keeps up to 15 characters of its predecessor and
// spells the rest, ended by '\n', with references into a table of 256
// fragments. The fragments are every byte value that occurs (so any text can
// be spelled) plus substrings grown by repeatedly merging the most frequent
// adjacent pair of fragments in the text. Blocks are filled greedily; a
// block's last fragment may run on into the next block, which then starts
// inside it (startSkip).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "format/byteorder.h"
#include "format/dataformat.h"
#include "rawriters/rawriters.h"

namespace zwr {

namespace {

constexpr int defaultBlockSize = 512;
constexpr size_t maxFragmentLength = 32;
constexpr int maxPrefixLength = 15;

size_t commonPrefix(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Prefix length of name i when `first` is true (the name before it is the
// block's first name, which is name i itself) or else its predecessor.
size_t prefixOf(const std::vector<std::string>& names, size_t i, bool first) {
    size_t p = first ? names[i].size() : commonPrefix(names[i - 1], names[i]);
    return std::min<size_t>(p, maxPrefixLength);
}

// Chooses the 256 fragments from the text of all names as if in one block.
std::vector<std::string> chooseFragments(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += names[i].substr(prefixOf(names, i, i == 0));
        text += '\n';
    }
    std::vector<std::string> fragments;
    std::set<std::string> known;
    std::array<int, 256> idOfByte;
    idOfByte.fill(-1);
    auto add = [&](const std::string& s) {
        fragments.push_back(s);
        known.insert(s);
        return static_cast<int>(fragments.size()) - 1;
    };
    idOfByte['\n'] = add("\n");
    for (unsigned char c : text) {
        if (idOfByte[c] < 0)
            idOfByte[c] = add(std::string(1, static_cast<char>(c)));
    }
    std::vector<int> tokens;
    tokens.reserve(text.size());
    for (unsigned char c : text)
        tokens.push_back(idOfByte[c]);

    std::vector<int> pairCount(256 * 256);
    std::vector<int> pairsSeen;
    for (int round = 0; round < 2000 && fragments.size() < 256; ++round) {
        for (int pair : pairsSeen)
            pairCount[pair] = 0;
        pairsSeen.clear();
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (fragments[tokens[i]].size() + fragments[tokens[i + 1]].size() <= maxFragmentLength) {
                int pair = tokens[i] * 256 + tokens[i + 1];
                if (pairCount[pair]++ == 0)
                    pairsSeen.push_back(pair);
            }
        }
        // The most frequent pair; of equally frequent ones the smallest, so
        // that the table does not depend on the order of the text.
        int bestPair = -1;
        for (int pair : pairsSeen) {
            if (bestPair < 0 || pairCount[pair] > pairCount[bestPair] ||
                (pairCount[pair] == pairCount[bestPair] && pair < bestPair)) {
                bestPair = pair;
            }
        }
        if (bestPair < 0 || pairCount[bestPair] < 2)
            break;
        int a = bestPair / 256;
        int b = bestPair % 256;
        std::string joined = fragments[a] + fragments[b];
        int id;
        if (known.count(joined)) {
            id = static_cast<int>(std::find(fragments.begin(), fragments.end(), joined) - fragments.begin());
        } else {
            id = add(joined);
        }
        std::vector<int> merged;
        merged.reserve(tokens.size());
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (i + 1 < tokens.size() && tokens[i] == a && tokens[i + 1] == b) {
                merged.push_back(id);
                ++i;
            } else {
                merged.push_back(tokens[i]);
            }
        }
        tokens.swap(merged);
    }
    // Fill the table with distinct strings that no text needs.
    for (int c = 1; c < 256 && fragments.size() < 256; ++c) {
        std::string s(1, static_cast<char>(c));
        if (!known.count(s))
            add(s);
    }
    for (int c = 1; c < 256 && fragments.size() < 256; ++c) {
        for (int d = 1; d < 256 && fragments.size() < 256; ++d) {
            std::string s{static_cast<char>(c), static_cast<char>(d)};
            if (!known.count(s))
                add(s);
        }
    }
    return fragments;
}

// Longest-match spelling of a text with the fragment table.
class FragmentTrie {
public:
    explicit FragmentTrie(const std::vector<std::string>& fragments) {
        nodes_.push_back(emptyNode());
        for (size_t id = 0; id < fragments.size(); ++id) {
            int node = 0;
            for (unsigned char c : fragments[id]) {
                if (nodes_[node].child[c] < 0) {
                    nodes_[node].child[c] = static_cast<int>(nodes_.size());
                    nodes_.push_back(emptyNode());
                }
                node = nodes_[node].child[c];
            }
            nodes_[node].fragment = static_cast<int>(id);
        }
    }
    // The fragment that matches the most characters of text at pos, and the
    // number of characters; -1 when none matches.
    int longest(const std::string& text, size_t pos, size_t* length) const {
        int node = 0;
        int found = -1;
        for (size_t i = pos; i < text.size(); ++i) {
            node = nodes_[node].child[static_cast<unsigned char>(text[i])];
            if (node < 0)
                break;
            if (nodes_[node].fragment >= 0) {
                found = nodes_[node].fragment;
                *length = i + 1 - pos;
            }
        }
        return found;
    }

private:
    struct Node {
        std::array<int, 256> child;
        int fragment;
    };
    static Node emptyNode() {
        Node n;
        n.child.fill(-1);
        n.fragment = -1;
        return n;
    }
    std::vector<Node> nodes_;
};

struct Carry {
    int fragment = -1;  // fragment the block starts inside, -1 none
    int skip = 0;       // characters of it that belong to the previous block
};

struct EncodedBlock {
    std::vector<uint8_t> bytes;  // prefix lengths then fragment numbers
    Carry carryOut;              // where the next block starts
};

// Encodes names [s, e) as one block that starts with `carryIn`.
bool encodeBlock(const std::vector<std::string>& names, size_t s, size_t e, const Carry& carryIn,
                 const std::vector<std::string>& fragments, const FragmentTrie& trie, EncodedBlock* out) {
    size_t n = e - s;
    out->bytes.assign((n + 1) / 2, 0);
    std::string text;
    for (size_t i = s; i < e; ++i) {
        size_t p = prefixOf(names, i, i == s);
        size_t k = i - s;
        if (k % 2 == 0) {
            out->bytes[k / 2] |= static_cast<uint8_t>(p << 4);
        } else {
            out->bytes[k / 2] |= static_cast<uint8_t>(p);
        }
        text += names[i].substr(p);
        text += '\n';
    }
    size_t blockText = text.size();
    // The next block's name 0 may share the block's last fragment.
    if (e < names.size()) {
        text += names[e].substr(prefixOf(names, e, true));
        text += '\n';
    }
    size_t pos = 0;
    if (carryIn.fragment >= 0) {
        const std::string& f = fragments[carryIn.fragment];
        size_t rest = f.size() - static_cast<size_t>(carryIn.skip);
        if (rest > blockText || text.compare(0, rest, f, carryIn.skip, rest) != 0)
            return false;
        out->bytes.push_back(static_cast<uint8_t>(carryIn.fragment));
        pos = rest;
    }
    out->carryOut = Carry{};
    while (pos < blockText) {
        size_t length = 0;
        int id = trie.longest(text, pos, &length);
        if (id < 0)
            return false;
        out->bytes.push_back(static_cast<uint8_t>(id));
        if (pos + length > blockText) {
            out->carryOut.fragment = id;
            out->carryOut.skip = static_cast<int>(blockText - pos);
        }
        pos += length;
    }
    return true;
}

void putWord(std::string* out, uint16_t value) {
    byteorder::appendU16(*out, value);
}

bool fail(std::string* error, const std::string& message) {
    if (error != nullptr)
        *error = message;
    return false;
}

struct Layout {
    std::vector<EncodedBlock> blocks;
    std::vector<size_t> firstName;  // index of each block's name 0
    std::vector<size_t> nameCount;
};

bool layBlocks(const std::vector<std::string>& names, const std::vector<std::string>& fragments,
               const FragmentTrie& trie, int blockSize, int cap, Layout* layout, std::string* error) {
    layout->blocks.clear();
    layout->firstName.clear();
    layout->nameCount.clear();
    Carry carry;
    size_t s = 0;
    do {
        // The most names from s on that fit the block: grow the count by
        // doubling steps, then halve the gap between what fits and what not.
        size_t limit = names.size();
        if (cap > 0)
            limit = std::min(limit, s + static_cast<size_t>(cap));
        EncodedBlock best;
        size_t bestEnd = s;
        auto fits = [&](size_t e, bool* ok) {
            EncodedBlock candidate;
            if (!encodeBlock(names, s, e, carry, fragments, trie, &candidate)) {
                *ok = false;
                return false;
            }
            if (candidate.bytes.size() > static_cast<size_t>(blockSize))
                return false;
            best = std::move(candidate);
            bestEnd = e;
            return true;
        };
        bool ok = true;
        size_t tooMany = limit + 1;
        for (size_t step = 1; bestEnd < limit;) {
            size_t probe = std::min(limit, bestEnd + step);
            if (!fits(probe, &ok)) {
                tooMany = probe;
                break;
            }
            step *= 2;
        }
        while (ok && bestEnd > s && bestEnd + 1 < tooMany && bestEnd < limit) {
            size_t probe = bestEnd + (tooMany - bestEnd) / 2;
            if (!fits(probe, &ok))
                tooMany = probe;
        }
        if (!ok)
            return fail(error, "name list: a name cannot be spelled with the fragments");
        if (bestEnd == s && s < names.size()) {
            return fail(error, "name list: block size too small for the name \"" + names[s] + "\"");
        }
        layout->firstName.push_back(s);
        layout->nameCount.push_back(bestEnd - s);
        carry = best.carryOut;
        layout->blocks.push_back(std::move(best));
        s = bestEnd;
    } while (s < names.size());
    return true;
}

}  // namespace

int writeNameListFile(const std::string& path, const std::vector<std::string>& names,
                      const NameListWriterOptions& options, std::string* error) {
    size_t longest = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].find('\n') != std::string::npos || names[i].find('\0') != std::string::npos) {
            fail(error, "name list: a name holds a newline or NUL");
            return -1;
        }
        if (i > 0 && names[i] < names[i - 1]) {
            fail(error, "name list: names not sorted at \"" + names[i] + "\"");
            return -1;
        }
        longest = std::max(longest, names[i].size());
    }
    if (longest + 1 > 0xFFFF) {
        fail(error, "name list: name too long");
        return -1;
    }
    if (options.blockSize < 0 || options.blockSize > 0x7FFF || options.namesPerBlock < 0 ||
        options.namesPerBlock > 0x7FFF) {
        fail(error, "name list: block size or names per block out of range");
        return -1;
    }

    std::vector<std::string> fragments = chooseFragments(names);
    FragmentTrie trie(fragments);
    std::string fragmentText;
    for (const std::string& f : fragments) {
        fragmentText += f;
        fragmentText += '\0';
    }

    int blockSize = options.blockSize > 0 ? options.blockSize : defaultBlockSize;
    Layout layout;
    std::string firstNameText;
    for (;;) {
        if (!layBlocks(names, fragments, trie, blockSize, options.namesPerBlock, &layout, error))
            return -1;
        firstNameText.clear();
        for (size_t a = 0; a < layout.blocks.size(); ++a) {
            if (layout.nameCount[a] > 0)
                firstNameText += names[layout.firstName[a]];
            firstNameText += '\n';
        }
        bool fits = layout.blocks.size() <= 0x7FFF && firstNameText.size() <= 0xFFFF;
        if (fits)
            break;
        if (options.blockSize > 0 || blockSize * 2 > 0x7FFF) {
            fail(error, "name list: too many blocks for the header");
            return -1;
        }
        blockSize *= 2;
    }

    int32_t blockCount = static_cast<int32_t>(layout.blocks.size());
    int32_t namesPerBlock = options.namesPerBlock;
    if (namesPerBlock == 0) {
        namesPerBlock = static_cast<int32_t>((names.size() + blockCount / 2) / blockCount);
        namesPerBlock = std::clamp(namesPerBlock, 1, 0x7FFF);
    }
    std::vector<int16_t> countOffsets(blockCount);
    int64_t total = 0;
    for (int32_t a = 0; a < blockCount; ++a) {
        total += static_cast<int64_t>(layout.nameCount[a]);
        int64_t offset = total - static_cast<int64_t>(a) * namesPerBlock;
        if (offset < -0x8000 || offset > 0x7FFF) {
            fail(error, "name list: block counts drift too far from names per block");
            return -1;
        }
        countOffsets[a] = static_cast<int16_t>(offset);
    }

    std::string header;
    putWord(&header, dataformat::nameListMagic);
    putWord(&header, 0);  // headerBlocks, filled in below
    putWord(&header, static_cast<uint16_t>(blockCount));
    putWord(&header, static_cast<uint16_t>(blockSize));
    putWord(&header, static_cast<uint16_t>(longest + 1));
    putWord(&header, static_cast<uint16_t>(fragmentText.size()));
    putWord(&header, static_cast<uint16_t>(firstNameText.size()));
    header += fragmentText;
    putWord(&header, static_cast<uint16_t>(namesPerBlock));
    for (int16_t offset : countOffsets)
        putWord(&header, static_cast<uint16_t>(offset));
    // startSkip: the characters of a block's first fragment that end the
    // previous block (the first block never starts inside a fragment).
    header.push_back(0);
    for (int32_t a = 1; a < blockCount; ++a) {
        const Carry& carry = layout.blocks[a - 1].carryOut;
        header.push_back(static_cast<char>(carry.fragment >= 0 ? carry.skip : 0));
    }
    header += firstNameText;
    size_t headerBlocks = (header.size() + blockSize - 1) / blockSize;
    if (headerBlocks > 0xFFFF) {
        fail(error, "name list: header too long");
        return -1;
    }
    byteorder::putU16(&header[2], static_cast<uint16_t>(headerBlocks));
    header.resize(headerBlocks * blockSize, '\0');

    std::string body;
    for (int32_t a = 0; a < blockCount; ++a) {
        std::string block(layout.blocks[a].bytes.begin(), layout.blocks[a].bytes.end());
        // The last block ends with its last fragment number.
        if (a + 1 < blockCount)
            block.resize(blockSize, '\0');
        body += block;
    }

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        fail(error, "cannot create " + path);
        return -1;
    }
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.close();
    if (!out) {
        fail(error, "cannot write " + path);
        return -1;
    }
    return 0;
}

// Deterministic list of a few thousand Dutch-looking place names in code page
// 437, sorted in byte order: "'s-" and "'t " prefixes, hyphens and spaces,
// e-diaeresis (0x89) and e-acute (0x82), '+' and '*' markers, and
// "~Knooppunt ..." names that sort last.
std::vector<std::string> generatedPlaceNames(size_t wanted) {
    static const char* const heads[] = {
        "Am",     "Rotter", "Utr",    "Zwol",  "Ap",   "Hoog",   "Ber",   "Wage", "Ede",   "Bus",   "Oost",
        "West",   "Noord",  "Zuid",   "Nieuw", "Oud",  "Groot",  "Klein", "Sint", "Hei",   "Dor",   "Lei",
        "Haar",   "Del",    "Gou",    "Bre",   "Til",  "Ein",    "Ven",   "Maas", "Roer",  "Zaan",  "Alk",
        "Hoorn",  "Ens",    "Hengel", "Alme",  "Lely", "Dronte", "Emmel", "Wijk", "Zeven", "Vlaar", "Winter",
        "Zoeter", "Kerk",   "Rijs",   "Boxt",  "Ach",  "Scha",   "Dui",   "Mid",  "Ter",   "Valk"};
    static const char* const tails[] = {
        "dam",    "echt",  "le",    "eldoorn", "veen",  "gen",  "ningen", "wijk",  "horst", "broek",
        "loo",    "hoven", "burg",  "huizen",  "kerk",  "dijk", "meer",   "woude", "stad",  "zijl",
        "sum",    "um",    "rade",  "mond",    "sluis", "brug", "kamp",   "berg",  "heim",  "ingen",
        "erveen", "wolde", "haven", "\x89n",   "r\x82", "laar", "oord",   "beek"};
    static const char* const additions[] = {" aan Zee", " aan den Rijn", "-Noord", "-Zuid",
                                            "-Oost",    "-West",         " (Gld)", " (NH)",
                                            "-Centrum", " bij Nijmegen"};
    uint32_t state = 20261216;
    auto next = [&state](uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    std::set<std::string> names;
    while (names.size() < wanted) {
        std::string name;
        uint32_t form = next(40);
        static const char* const leads[] = {"'s-", "'t ", "+", "*"};
        if (form < 4)
            name.append(leads[form]);
        name += heads[next(sizeof heads / sizeof *heads)];
        name += tails[next(sizeof tails / sizeof *tails)];
        if (next(3) == 0)
            name += tails[next(sizeof tails / sizeof *tails)];
        if (next(5) == 0)
            name += additions[next(sizeof additions / sizeof *additions)];
        if (next(60) == 0)
            name = "~Knooppunt " + name;
        names.insert(name);
    }
    return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace zwr
