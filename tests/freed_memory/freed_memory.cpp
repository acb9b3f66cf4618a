// The replacement of the global operator new and delete behind the watch.
// Blocks come from malloc and go back to free, so that the address sanitizer
// still guards them; a new block is filled with a pattern of its own, so that
// a secret found in it at its release was written during its life.
#include "freed_memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "sim/core.h"

namespace freed_memory {
namespace {

constexpr std::size_t kMaxFindings = 64;

// What the watch may touch while a block is freed: nothing that allocates.
struct Hit {
    std::size_t pattern;
    std::size_t blockBytes;
};
struct Watch {
    bool armed = false;
    bool busy = false;
    const std::vector<Pattern>* patterns = nullptr;
    Hit hits[kMaxFindings];
    std::size_t found = 0;
};

Watch& watch() {
    static Watch w;
    return w;
}

std::vector<Pattern>& patternStore() {
    static std::vector<Pattern> store;
    return store;
}

void inspect(void* block) {
    Watch& w = watch();
    if (block == nullptr || !w.armed || w.busy || sim::simulatorAtWork()) return;
    w.busy = true;
    const std::size_t bytes = malloc_usable_size(block);
    for (std::size_t i = 0; i < w.patterns->size(); ++i) {
        const std::string& p = (*w.patterns)[i].bytes;
        if (p.empty() || memmem(block, bytes, p.data(), p.size()) == nullptr) continue;
        if (w.found < kMaxFindings) w.hits[w.found] = {i, bytes};
        ++w.found;
    }
    w.busy = false;
}

void* allocate(std::size_t bytes) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) std::memset(block, 0xA5, malloc_usable_size(block));
    return block;
}

void release(void* block) {
    inspect(block);
    std::free(block);
}

}  // namespace

void arm(const std::vector<Pattern>& patterns) {
    patternStore() = patterns;
    watch().patterns = &patternStore();
    watch().found = 0;
    watch().armed = true;
}

std::vector<Finding> disarm() {
    watch().armed = false;
    std::vector<Finding> out;
    for (std::size_t i = 0; i < watch().found; ++i) {
        if (i == kMaxFindings) {
            out.push_back({"(further findings not kept)", 0});
            break;
        }
        out.push_back({patternStore()[watch().hits[i].pattern].name, watch().hits[i].blockBytes});
    }
    return out;
}

}  // namespace freed_memory

void* operator new(std::size_t bytes) {
    if (void* block = freed_memory::allocate(bytes)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) { return ::operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return freed_memory::allocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return freed_memory::allocate(bytes); }
void operator delete(void* block) noexcept { freed_memory::release(block); }
void operator delete[](void* block) noexcept { freed_memory::release(block); }
void operator delete(void* block, std::size_t) noexcept { freed_memory::release(block); }
void operator delete[](void* block, std::size_t) noexcept { freed_memory::release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { freed_memory::release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { freed_memory::release(block); }
