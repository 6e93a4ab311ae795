// Provider container hot paths: a cached read, a change running down a long
// chain of dependents, and creating and disposing many family members.

#include "lib/async/microtask.h"
#include "lib/reactive/reactive.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <deque>

namespace {

// Times a small graph of derived values whose single source is an integer notifier. Each benchmark
// makes its own container and holds a subscription for the whole loop, so the values it depends on
// stay alive between reads. Changes enter through the notifier and are pulled out by a read at the
// far end. The chain and family benchmarks check the final state after the loop and report an
// error if it is wrong.
class Root : public reactive::Notifier<int> {
public:
    int build() override { return 0; }
    void set(int v) { setState(v); }
};

inline const auto rootProvider = reactive::NotifierProvider<Root>("rootProvider");
inline const auto cachedProvider =
    reactive::Provider<int>("cachedProvider", [](reactive::Ref &ref) { return ref.watch(rootProvider) + 1; });

void BM_CachedRead(benchmark::State &state)
{
    reactive::Container c;
    auto sub = c.listen(cachedProvider, [](int) {});
    for (auto _ : state)
        benchmark::DoNotOptimize(c.read(cachedProvider));
}
BENCHMARK(BM_CachedRead);

void BM_ChainPropagation(benchmark::State &state)
{
    const int depth = static_cast<int>(state.range(0));
    std::deque<reactive::Provider<int>> chain;
    chain.emplace_back("chain0", [](reactive::Ref &ref) { return ref.watch(rootProvider); });
    for (int i = 1; i < depth; ++i) {
        // The next lambda keeps this reference. Adding at the end of a deque leaves existing
        // elements in place, whereas a growing vector would move them and leave the reference
        // dangling.
        const auto &prev = chain.back();
        chain.emplace_back(QStringLiteral("chain%1").arg(i), [&prev](reactive::Ref &ref) { return ref.watch(prev) + 1; });
    }
    reactive::Container c;
    auto sub = c.listen(chain.back(), [](int) {});
    auto &root = c.notifier(rootProvider);
    int v = 0;
    for (auto _ : state) {
        root.set(++v);
        benchmark::DoNotOptimize(c.read(chain.back()));
    }
    // The first link equals v and the other depth - 1 links add one each: with depth 1000 and v =
    // 3 the end reads 1002.
    if (c.read(chain.back()) != v + depth - 1)
        state.SkipWithError("wrong value at the end of the chain");
}
BENCHMARK(BM_ChainPropagation)->Arg(1000)->Unit(benchmark::kMicrosecond);

struct PanelKey {
    int dashboard = 0;
    int panel = 0;
    bool operator==(const PanelKey &) const = default;
};
size_t qHash(const PanelKey &k, size_t seed = 0) { return qHashMulti(seed, k.dashboard, k.panel); }

inline const auto panelProvider = reactive::Family<int, PanelKey>(
    "panelProvider", [](reactive::Ref &ref, PanelKey k) { return ref.watch(rootProvider) + k.panel; });

void BM_FamilyCreateDispose(benchmark::State &state)
{
    const int members = static_cast<int>(state.range(0));
    reactive::Container c;
    auto keep = c.listen(rootProvider, [](int) {});
    std::vector<reactive::Subscription> subs;
    subs.reserve(members);
    for (auto _ : state) {
        for (int i = 0; i < members; ++i)
            subs.push_back(c.listen(panelProvider({1, i}), [](int) {}));
        subs.clear();
        // Flushed in the timed part, so disposal still pending after the clear counts towards this
        // round.
        c.flush();
    }
    // Only the root, held by keep, may remain.
    if (c.elementCount() != 1)
        state.SkipWithError("members were not disposed");
    state.SetItemsProcessed(state.iterations() * members);
}
BENCHMARK(BM_FamilyCreateDispose)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    async::drainMicrotasks();
    return 0;
}
