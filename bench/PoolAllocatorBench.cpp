// Pool allocator against malloc: allocate-and-free cycles of blocks of one size, single-threaded and
// with four threads at once.
#include "Core/CPoolAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kBatch = 64; // blocks held at once, so each round pops and pushes a short run

void BM_Pool(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& p : blocks) p = tml::CPoolAllocator::poolAllocate(size);
        benchmark::DoNotOptimize(blocks);
        for (void* p : blocks) tml::CPoolAllocator::poolFree(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Malloc(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& p : blocks) p = std::malloc(size);
        benchmark::DoNotOptimize(blocks);
        for (void* p : blocks) std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {16, 64, 256, 1024, 4080}) b->Arg(n);
}

} // namespace

BENCHMARK(BM_Pool)->Apply(sizes)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Malloc)->Apply(sizes)->Threads(1)->Threads(4)->UseRealTime();
