// The host's growable array and the allocation routines it uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace zeb {

// The host's heap. Null on failure; Free accepts null.
void* Alloc(std::size_t size);
void* Realloc(void* block, std::size_t size);
void Free(void* block);
// Throw std::bad_alloc and std::out_of_range (with `message`).
[[noreturn]] void ThrowBadAllocException();
[[noreturn]] void ThrowOutOfRangeException(const char* message);

// Data pointer, capacity and count. Appending to a full array grows the capacity to the
// first doubling of max(capacity, 1) that holds one more element (so 2, 4, 8, ...);
// trivially copyable elements move with Realloc, others are copied into a new block.
template <class T>
class TArray {
public:
    TArray() = default;
    TArray(const TArray& other) { Append(other); }
    TArray(TArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          capacity_(std::exchange(other.capacity_, 0)),
          count_(std::exchange(other.count_, 0))
    {
    }
    virtual ~TArray()
    {
        RemoveAll();
        Free(data_);
    }

    TArray& operator=(const TArray& other)
    {
        if (this != &other) {
            RemoveAll();
            Append(other);
        }
        return *this;
    }
    TArray& operator=(TArray&& other) noexcept
    {
        if (this != &other) {
            RemoveAll();
            Free(data_);
            data_ = std::exchange(other.data_, nullptr);
            capacity_ = std::exchange(other.capacity_, 0);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }

    // Appends a copy of `value` and returns its index.
    std::uint64_t Add(const T& value)
    {
        if (count_ + 1 > capacity_) {
            // `value` may live in the block that Grow replaces.
            T copy(value);
            Grow(count_ + 1);
            new (data_ + count_) T(std::move(copy));
        } else {
            new (data_ + count_) T(value);
        }
        return count_++;
    }
    void Append(const TArray& other)
    {
        for (std::uint64_t i = 0; i < other.count_; ++i)
            Add(other.data_[i]);
    }
    // Destroys the elements; the capacity stays.
    void RemoveAll()
    {
        for (std::uint64_t i = count_; i > 0; --i)
            data_[i - 1].~T();
        count_ = 0;
    }

    T& operator[](std::uint64_t index)
    {
        if (index >= count_) ThrowOutOfRangeException("TArray: index out of range.");
        return data_[index];
    }
    const T& operator[](std::uint64_t index) const
    {
        if (index >= count_) ThrowOutOfRangeException("TArray: index out of range.");
        return data_[index];
    }

    std::uint64_t count() const { return count_; }
    std::uint64_t size() const { return count_; }
    std::uint64_t capacity() const { return capacity_; }
    bool empty() const { return count_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

private:
    void Grow(std::uint64_t needed)
    {
        std::uint64_t capacity = capacity_ > 0 ? capacity_ : 1;
        do {
            if (capacity > UINT64_MAX / 2) ThrowBadAllocException();
            capacity *= 2;
        } while (capacity < needed);
        if (capacity > SIZE_MAX / sizeof(T)) ThrowBadAllocException();
        const std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(T);

        T* block;
        if constexpr (std::is_trivially_copyable_v<T>) {
            block = static_cast<T*>(Realloc(data_, bytes));
            if (!block) ThrowBadAllocException();
        } else {
            block = static_cast<T*>(Alloc(bytes));
            if (!block) ThrowBadAllocException();
            std::uint64_t built = 0;
            try {
                for (; built < count_; ++built)
                    new (block + built) T(data_[built]);
            } catch (...) {
                while (built > 0)
                    block[--built].~T();
                Free(block);
                throw;
            }
            for (std::uint64_t i = count_; i > 0; --i)
                data_[i - 1].~T();
            Free(data_);
        }
        data_ = block;
        capacity_ = capacity;
    }

    T* data_ = nullptr;
    std::uint64_t capacity_ = 0;
    std::uint64_t count_ = 0;
};

}  // namespace zeb
