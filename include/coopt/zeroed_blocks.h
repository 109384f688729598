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
// Smaller blocks, and every block when the library is built with the
// address sanitizer (which must see them), come from calloc.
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

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace coopt {

// Blocks of HUGE_PAGE_BYTES and more are mapped (outside sanitizer builds
// of the library) on huge-page boundaries; PAGE_BYTES is the kernel's page.
inline constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{1} << 21;
inline constexpr std::size_t PAGE_BYTES = 4096;

// Defined in the library, not here: the system's memory-mapping names
// (mmap, PROT_READ, ...) stay out of every includer.
void* allocate_zeroed_block(std::size_t bytes);
void release_zeroed_block(void* block, std::size_t bytes) noexcept;

// Gives the whole pages within [begin, end), a part of a block that
// allocate_zeroed_block returned, back to the kernel: the block's memory
// shrinks, and those pages read as zeros after. bytes is at most the
// block's size (the cells of a matrix, say): a block that may have come
// from calloc keeps its pages.
void release_zeroed_pages(std::size_t bytes, const void* begin, const void* end) noexcept;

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
