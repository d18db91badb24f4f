// OpenStreetMap import: PBF files checked before libosmium reads them (see
// pbfcheck.cpp for what is checked and why).
#pragma once
#include <cstdint>
#include <functional>

#include <osmium/io/file.hpp>

namespace zwr::build {

// Runs `read(file, size)` on `file` with every PBF blob header checked
// before libosmium reads it: an uncompressed PBF file on disk is passed
// through a pipe (`file` then names the pipe, `size` is the file's), blob
// after blob, each header checked as it goes by, so that the check costs no
// read of its own; an extract in memory is checked first. Throws
// std::runtime_error("PBF format error: a BlobHeader without a type") where
// a header has none (after `read`, which then met the end of its input
// before that header, or failed there).
void readCheckedPbf(const osmium::io::File& file,
                    const std::function<void(const osmium::io::File& file, uint64_t size)>& read);

}  // namespace zwr::build
