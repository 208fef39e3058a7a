// Failed allocations end the process with one report instead of throwing std::bad_alloc.
// Sanitizer builds keep their own allocator so that they can check every allocation.
#include <cstdlib>
#include <new>

#include "support/fatal.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace {

// Zero-byte requests ask malloc for one byte, so each such request gets a distinct non-null
// pointer and a null result can only mean the allocation failed.
void* allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) sorn::fatal_allocation_failure(size);
  return p;
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc takes only sizes that are multiples of the alignment, so the size is rounded up:
  // size 40 with alignment 32 gives (40 + 31) / 32 * 32 = 64, and size 0 asks for one alignment's
  // worth. The failure report still names the size the caller asked for.
  std::size_t rounded = (size + align - 1) / align * align;
  void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded);
  if (p == nullptr) sorn::fatal_allocation_failure(size);
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms hand a null result back to the caller instead of ending the process.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
// Every delete form calls free, because every new form above gets its memory from malloc or
// aligned_alloc; the size and alignment arguments are not needed for that.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#endif
