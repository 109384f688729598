// Zero-filled storage for large arrays, taken straight from the kernel.
//
//   void* block = coopt::allocate_zeroed_block(bytes);  // every byte is 0
//   ...
//   coopt::release_zeroed_block(block, bytes);          // the same byte count
//
// Fresh pages from the kernel are already zero, so a zeroed block of any size
// costs no fill pass of its own. Blocks of 2 MiB and more are aligned to
// 2 MiB and offered to the kernel for transparent huge pages: on a virtual
// machine each 4 KiB page fault is expensive, and a matrix read from text
// touches every page once, so 512 times fewer faults take most of the cost
// of fresh memory away. Where the kernel offers no huge pages the block is
// plain anonymous memory, with the same contents.
//
// Smaller blocks, and every block in builds with the address sanitizer
// (which must see them), come from calloc.
//
// allocate_zeroed_block throws std::bad_alloc when the memory is refused;
// release_zeroed_block accepts nullptr.
//
// ZeroedBlockAllocator puts a std::vector's storage in such blocks:
//
//   coopt::LargeVector<std::int64_t> values;  // a std::vector
//   values.reserve(cells);                    // one block, no fault yet
//
// It changes where the elements live, not how the vector fills them.
#ifndef COOPT_ZEROED_BLOCKS_H
#define COOPT_ZEROED_BLOCKS_H

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace coopt {

#if defined(__SANITIZE_ADDRESS__)
#define COOPT_ZEROED_BLOCKS_FROM_CALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define COOPT_ZEROED_BLOCKS_FROM_CALLOC 1
#endif
#endif

inline constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{1} << 21;
inline constexpr std::size_t PAGE_BYTES = 4096;

inline bool zeroed_block_is_mapped(std::size_t bytes) {
#ifdef COOPT_ZEROED_BLOCKS_FROM_CALLOC
  (void)bytes;
  return false;
#else
  return bytes >= HUGE_PAGE_BYTES;
#endif
}

inline std::size_t whole_pages(std::size_t bytes) { return (bytes + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES; }

inline void* allocate_zeroed_block(std::size_t bytes) {
  if (!zeroed_block_is_mapped(bytes)) {
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }
  const std::size_t length = whole_pages(bytes);
  if (length > SIZE_MAX - HUGE_PAGE_BYTES) throw std::bad_alloc();
  // Map a huge page more than needed, then give back the ends so that the
  // block starts on a huge-page boundary.
  const std::size_t mapped = length + HUGE_PAGE_BYTES;
  void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(area);
  const std::uintptr_t aligned = (start + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
  if (aligned > start) munmap(area, aligned - start);
  const std::size_t tail = mapped - (aligned - start) - length;
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // advice only
#endif
  return reinterpret_cast<void*>(aligned);
}

inline void release_zeroed_block(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (zeroed_block_is_mapped(bytes)) {
    munmap(block, whole_pages(bytes));
  } else {
    std::free(block);
  }
}

// Gives the whole pages within [begin, end), a part of a block that
// allocate_zeroed_block returned, back to the kernel: the block's memory
// shrinks, and those pages read as zeros after. bytes is at most the
// block's size (the cells of a matrix, say): a block that may have come
// from calloc keeps its pages.
inline void release_zeroed_pages(std::size_t bytes, const void* begin, const void* end) noexcept {
  if (!zeroed_block_is_mapped(bytes)) return;
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + PAGE_BYTES - 1) & ~(PAGE_BYTES - 1);
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(PAGE_BYTES - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

template <class T>
struct ZeroedBlockAllocator {
  using value_type = T;
  ZeroedBlockAllocator() = default;
  template <class U>
  ZeroedBlockAllocator(const ZeroedBlockAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocate_zeroed_block(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { release_zeroed_block(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const ZeroedBlockAllocator<U>&) const {
    return true;
  }
};

template <class T>
using LargeVector = std::vector<T, ZeroedBlockAllocator<T>>;

}  // namespace coopt

#endif
