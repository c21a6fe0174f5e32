/*
 * Heap and exception helpers over malloc, realloc, free and the standard exceptions.
 */
#include "zeb/Array.h"

#include <cstdlib>
#include <stdexcept>

namespace zeb {

// A zero-byte request asks for one byte, so a success never gives the null pointer that malloc may
// return for zero.
void* Alloc(std::size_t size) { return std::malloc(size ? size : 1); }

void* Realloc(void* block, std::size_t size) { return std::realloc(block, size ? size : 1); }

void Free(void* block) { std::free(block); }

void ThrowBadAllocException() { throw std::bad_alloc(); }

void ThrowOutOfRangeException(const char* message) { throw std::out_of_range(message ? message : ""); }

}  // namespace zeb
