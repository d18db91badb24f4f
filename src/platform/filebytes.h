// Whole files in memory, and C streams that close themselves. The loaders
// read a file's bytes with these, parse the bytes into a value of their own,
// and only then install that value where the program uses it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace zwr {

struct StreamCloser {
    void operator()(std::FILE* stream) const {
        if (stream != nullptr)
            std::fclose(stream);
    }
};
// An open C stream, closed when its owner goes.
using OwnedStream = std::unique_ptr<std::FILE, StreamCloser>;

// Reads the stream from its position to its end into *bytes (replacing what
// they held): false on a read error, with the bytes read before it kept. The
// size is not asked for first: a directory opens but does not read, and its
// size says nothing.
bool readStreamBytes(std::FILE* stream, std::vector<uint8_t>* bytes);

}  // namespace zwr
