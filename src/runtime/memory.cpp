#include "runtime/memory.hpp"

#include <cstdint>
#include <mutex>
#include <new>

#include "runtime/memory_limit.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/sysinfo.h>
#endif

namespace tg {

namespace {

std::size_t machine_memory() {
#if defined(__linux__)
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    const unsigned long long unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    const unsigned long long total =
        (static_cast<unsigned long long>(info.totalram) + info.totalswap) * unit;
    return static_cast<std::size_t>(total);
  }
#endif
  return static_cast<std::size_t>(-1);  // unknown: leave it to the allocator
}

// ---- large blocks ---------------------------------------------------------------------------
//
// Large blocks are whole multiples of the huge page size and start on a huge page boundary, so
// that the kernel can back all of them with huge pages. Freed blocks wait in `kept` (oldest
// first) for a request they can serve: one of the same size, or a larger one of at most twice
// the size, whose tail beyond the request is then unmapped, so that every block in use has the
// size its owner asked for. Of the smallest blocks that can serve, the one freed last is taken:
// its pages are the likeliest to be in the caches still. The oldest are the first unmapped.

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMaxKeptBlocks = 8;

struct Block {
  void* data;
  std::size_t bytes;
};

std::mutex kept_mutex;
Block kept[kMaxKeptBlocks];
std::size_t kept_count = 0;
std::size_t kept_bytes = 0;

std::size_t block_size(std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(-1) - kHugePage) throw std::bad_alloc();
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

#if defined(__linux__)

void* map_block(std::size_t size) {
  // Mapped with one huge page to spare, then trimmed to a huge page boundary at both ends.
  void* raw =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (begin + kHugePage - 1) & ~(kHugePage - 1);
  if (start > begin) munmap(raw, start - begin);
  const std::uintptr_t tail = begin + size + kHugePage - (start + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(start + size), tail);
  void* data = reinterpret_cast<void*>(start);
#if defined(MADV_HUGEPAGE)
  madvise(data, size, MADV_HUGEPAGE);
#endif
  return data;
}

void unmap_block(void* data, std::size_t size) noexcept { munmap(data, size); }

#else

void* map_block(std::size_t size) { return ::operator new (size, std::align_val_t{kHugePage}); }
void unmap_block(void* data, std::size_t) noexcept {
  ::operator delete (data, std::align_val_t{kHugePage});
}

#endif

void drop_kept(std::size_t i) noexcept {
  kept_bytes -= kept[i].bytes;
  for (std::size_t j = i + 1; j < kept_count; ++j) kept[j - 1] = kept[j];
  --kept_count;
}

}  // namespace

void check_memory(std::size_t count, std::size_t bytes_per_item) {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, bytes_per_item, &bytes) || bytes > machine_memory()) {
    throw std::bad_alloc();
  }
  // What is left: available memory, and the limit of the container the process runs in (where
  // exceeding it gets the process killed). Only for large requests: a small one cannot be what
  // ends the process, and it is spared reading the files.
  // The kept blocks count as used there (their pages are resident), so they are given back
  // before a request is refused.
  constexpr std::size_t large = std::size_t{64} << 20;
  if (bytes >= large && bytes > memory_headroom()) {
    if (!release_kept_blocks() || bytes > memory_headroom()) throw std::bad_alloc();
  }
}

void* allocate_large(std::size_t bytes) {
  const std::size_t size = block_size(bytes);
  {
    std::lock_guard<std::mutex> lock(kept_mutex);
    std::size_t best = kept_count;
    for (std::size_t i = 0; i < kept_count; ++i) {
      const std::size_t b = kept[i].bytes;
      if (b >= size && b / 2 <= size && (best == kept_count || b <= kept[best].bytes)) best = i;
    }
    if (best != kept_count) {
      const Block block = kept[best];
      drop_kept(best);
#if defined(__linux__)
      if (block.bytes > size)
        unmap_block(static_cast<char*>(block.data) + size, block.bytes - size);
#else
      if (block.bytes > size) {
        // Without partial unmapping a block is only reused at its own size.
        kept[kept_count++] = block;
        kept_bytes += block.bytes;
        return map_block(size);
      }
#endif
      return block.data;
    }
  }
  try {
    return map_block(size);
  } catch (const std::bad_alloc&) {
    if (!release_kept_blocks()) throw;
  }
  return map_block(size);
}

bool release_kept_blocks() noexcept {
  Block released[kMaxKeptBlocks];
  std::size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(kept_mutex);
    count = kept_count;
    for (std::size_t i = 0; i < count; ++i) released[i] = kept[i];
    kept_count = 0;
    kept_bytes = 0;
  }
  for (std::size_t i = 0; i < count; ++i) unmap_block(released[i].data, released[i].bytes);
  return count > 0;
}

void release_large(void* data, std::size_t bytes) noexcept {
  const std::size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  if (size > kKeptBytes) {
    unmap_block(data, size);
    return;
  }
  Block evicted[kMaxKeptBlocks + 1];
  std::size_t evicted_count = 0;
  {
    std::lock_guard<std::mutex> lock(kept_mutex);
    while (kept_count > 0 && (kept_count == kMaxKeptBlocks || kept_bytes + size > kKeptBytes)) {
      evicted[evicted_count++] = kept[0];
      drop_kept(0);
    }
    kept[kept_count++] = {data, size};
    kept_bytes += size;
  }
  for (std::size_t i = 0; i < evicted_count; ++i) unmap_block(evicted[i].data, evicted[i].bytes);
}

}  // namespace tg
