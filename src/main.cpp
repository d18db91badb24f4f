// The planner's entry point: build/bin/zwr [divisor]
#include "shell/mainloop.h"

int main(int argc, char** argv) {
    mainLoop(argc, argv);
}
