
namespace zwr {
// Options of the sanitizers in every fuzz target: undefined behaviour stops
// the run like a crash, so that the fuzzer keeps the input.
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

}  // namespace zwr
