// The one comparison of a drawn screen with its golden image, for every
// screen test. Golden images are indexed PNGs in the tests' golden folders.
//
// ZWR_UPDATE_GOLDEN=1 rewrites the golden image from what is drawn now (the
// comparison then passes); look at the new image before committing it. On a
// difference the drawn screen and a difference picture (unchanged pixels dim
// grey where lit, black where not; differing pixels red) are written beside
// the test's files as NAME-PID-actual.png and NAME-PID-diff.png, and the
// failure names them.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png.h"

namespace zwr::test {

inline ::testing::AssertionResult matchesGolden(const std::filesystem::path& golden, const uint8_t* pixels,
                                                int width, int height, const std::filesystem::path& outDir) {
    const char* update = std::getenv("ZWR_UPDATE_GOLDEN");
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        if (pngWriteIndexed(golden.c_str(), pixels, width, height) != 0)
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    std::vector<uint8_t> expected;
    int goldenWidth = 0, goldenHeight = 0;
    if (pngReadIndexed(golden.c_str(), &expected, &goldenWidth, &goldenHeight) != 0)
        return ::testing::AssertionFailure()
               << golden << " is missing; run with ZWR_UPDATE_GOLDEN=1 to make it";
    if (goldenWidth != width || goldenHeight != height)
        return ::testing::AssertionFailure() << golden << " is " << goldenWidth << "x" << goldenHeight
                                             << ", the screen " << width << "x" << height;
    size_t differing = 0;
    std::vector<uint8_t> diff(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < diff.size(); ++i) {
        const bool same = expected[i] == pixels[i];
        differing += !same;
        diff[i] = same ? (pixels[i] == 0 ? 0 : 8) : 12;
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    const std::string base = (outDir / (golden.stem().string() + "-" + std::to_string(getpid()))).string();
    pngWriteIndexed((base + "-actual.png").c_str(), pixels, width, height);
    pngWriteIndexed((base + "-diff.png").c_str(), diff.data(), width, height);
    return ::testing::AssertionFailure() << differing << " pixels differ from " << golden << "; see " << base
                                         << "-actual.png and " << base << "-diff.png";
}

}  // namespace zwr::test
