// The registry of display backends and the choice among them.
#include "platform/backend.h"

#include "platform/headless.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zwr {

namespace {

struct Registered {
    std::string name;
    DisplayBackendFactory factory;
};

// The headless backend is always there; others register themselves.
std::vector<Registered>& registry() {
    static std::vector<Registered> all{{"headless", makeHeadlessBackend}};
    return all;
}

std::unique_ptr<DisplayBackend> current;
bool chosen = false;

}  // namespace

// A name already present gets its factory replaced in place, so the order displayBackendNames
// reports stays the order of first registration.
void registerDisplayBackend(const char* name, DisplayBackendFactory factory) {
    for (Registered& r : registry()) {
        if (r.name == name) {
            r.factory = factory;
            return;
        }
    }
    registry().push_back({name, factory});
}

// The flag is set even when no backend matches, so currentDisplayBackend then returns null without
// choosing again.
DisplayBackend* chooseDisplayBackend() {
    if (current)
        current->close();
    current.reset();
    chosen = true;
    const char* wanted = std::getenv("ZWR_DISPLAY");
    if (!wanted || !*wanted)
        wanted = "window";
    // registerDisplayBackend keeps names unique, so at most one factory runs here; an entry with a
    // null factory is skipped.
    for (const Registered& r : registry())
        if (r.name == wanted && r.factory)
            current = r.factory();
    return current.get();
}

std::string displayBackendNames() {
    std::vector<std::string> names;
    for (const Registered& r : registry())
        if (r.factory)
            names.push_back(r.name);
    std::string text;
    // For names window, headless and sdl the text is "window, headless or sdl"; one name stands
    // alone.
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

// Only the first call chooses; later calls return what that choice gave, null included.
DisplayBackend* currentDisplayBackend() {
    if (!chosen)
        return chooseDisplayBackend();
    return current.get();
}

}  // namespace zwr
