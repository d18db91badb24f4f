// The web page's display backend (only in the WebAssembly build).
#pragma once

namespace zwr {

// Registers the page's canvas and keys as the display backend "web".
void registerWebBackend();

}  // namespace zwr
