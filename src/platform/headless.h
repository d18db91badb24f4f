// The headless display backend: shows nothing and reads its keys from the
// key script named by ZWR_KEYS (keyscript.h), taking the script's snapshots
// where they stand. Registered as "headless".
#pragma once
#include <memory>

#include "platform/backend.h"

namespace zwr {

std::unique_ptr<DisplayBackend> makeHeadlessBackend();

}  // namespace zwr
