/*
 * Hands out zero-filled memory: calloc serves small blocks, and those of at least HUGE_PAGE_BYTES
 * get a private anonymous mapping that starts on a huge-page boundary. No record of a block is
 * kept, so a release must pass the same byte count as the allocation. Under AddressSanitizer every
 * block comes from calloc.
 */
#include "zeroed_blocks.h"

#include <sys/mman.h>

#include <cstdlib>

namespace coopt {

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define COOPT_ZEROED_BLOCKS_FROM_CALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define COOPT_ZEROED_BLOCKS_FROM_CALLOC 1
#endif
#endif

// Decided by the size alone, so that release finds the way allocate took.
bool is_mapped(std::size_t bytes) {
#ifdef COOPT_ZEROED_BLOCKS_FROM_CALLOC
  (void)bytes;
  return false;
#else
  return bytes >= HUGE_PAGE_BYTES;
#endif
}

std::size_t whole_pages(std::size_t bytes) { return (bytes + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES; }

}  // namespace

void* allocate_zeroed_block(std::size_t bytes) {
  if (!is_mapped(bytes)) {
    // calloc may return null for zero bytes, which the next line would take for a failure, so one
    // byte is requested.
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
  // With H = HUGE_PAGE_BYTES, an area starting at 5H + p (0 < p < H) is aligned to 6H: H - p bytes
  // go in front and p here. An area already aligned loses all H here.
  const std::size_t tail = mapped - (aligned - start) - length;
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // advice only
#endif
  return reinterpret_cast<void*>(aligned);
}

void release_zeroed_block(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (is_mapped(bytes)) {
    munmap(block, whole_pages(bytes));
  } else {
    std::free(block);
  }
}

void release_zeroed_pages(std::size_t bytes, const void* begin, const void* end) noexcept {
  if (!is_mapped(bytes)) return;
  // Rounds inwards, so a page only partly in the range keeps its contents: 1.5 to 3.5 pages drops
  // just page 2. Dropped pages stay mapped and read as zeros again.
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + PAGE_BYTES - 1) & ~(PAGE_BYTES - 1);
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(PAGE_BYTES - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace coopt
