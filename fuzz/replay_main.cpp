// Runs the fuzz targets over their corpus once, without libFuzzer, so the
// ordinary build and `make test` keep every input that ever broke a parser as
// a regression test. A crash, a failed property or an escaping exception ends
// the run as it would under the fuzzer, after naming the input.
//
//     vo_fuzz_replay <target> <file or directory>...

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The build renames each target's LLVMFuzzerTestOneInput to voFuzz_<name>.
#define VO_FUZZ_TARGET(name) extern "C" int voFuzz_##name(const std::uint8_t *, std::size_t);
#include "fuzz_targets.inc"
#undef VO_FUZZ_TARGET

namespace {

struct Target {
    const char *name;
    int (*run)(const std::uint8_t *, std::size_t);
};

const Target kTargets[] = {
#define VO_FUZZ_TARGET(name) {#name, voFuzz_##name},
#include "fuzz_targets.inc"
#undef VO_FUZZ_TARGET
};

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path &path)
{
    std::vector<std::filesystem::path> out;
    if (std::filesystem::is_directory(path)) {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file())
                out.push_back(entry.path());
        std::sort(out.begin(), out.end());
    } else {
        out.push_back(path);
    }
    return out;
}

const std::string *g_current = nullptr;

// Names the input that brought the run down; must be safe inside a signal handler.
void nameCurrentInput()
{
    if (!g_current)
        return;
    static const char prefix[] = "\nfailing input: ";
    (void)!write(2, prefix, sizeof prefix - 1);
    (void)!write(2, g_current->data(), g_current->size());
    (void)!write(2, "\n", 1);
}

void onFatalSignal(int sig)
{
    nameCurrentInput();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

// Present when the sanitizers are linked in; they report first, then call back.
extern "C" void __sanitizer_set_death_callback(void (*)(void)) __attribute__((weak));

int main(int argc, char **argv)
{
    const Target *target = nullptr;
    for (const Target &t : kTargets)
        if (argc > 1 && std::strcmp(argv[1], t.name) == 0)
            target = &t;
    if (argc < 3 || !target) {
        std::fprintf(stderr, "usage: %s <target> <file or directory>...\ntargets:", argv[0]);
        for (const Target &t : kTargets)
            std::fprintf(stderr, " %s", t.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(nameCurrentInput);
    else
        for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            std::signal(sig, onFatalSignal);
    std::signal(SIGABRT, onFatalSignal); // failed properties, uncaught exceptions

    std::size_t count = 0;
    for (int i = 2; i < argc; ++i) {
        if (!std::filesystem::exists(argv[i])) {
            std::fprintf(stderr, "%s: no such corpus\n", argv[i]);
            return 2;
        }
        for (const auto &file : inputsOf(argv[i])) {
            const std::string name = file.string();
            g_current = &name;
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
            // A copy of exactly the input's size, as the fuzzer passes it, so
            // the address sanitizer sees a read past the end.
            const auto data = std::make_unique<std::uint8_t[]>(bytes.size());
            std::copy(bytes.begin(), bytes.end(), data.get());
            target->run(data.get(), bytes.size());
            ++count;
        }
    }
    std::printf("%s: %zu inputs\n", target->name, count);
    return 0;
}
