/*
 * An in-memory file: one heap block holds the bytes, with a length, a capacity and a read/write
 * position kept apart. A write past the end grows the length through SetLength, which reserves
 * capacity by doubling and zero-fills the new bytes, while reads stop at the length. Seek may move
 * the position past the length, and a later write there zero-fills the gap.
 */
#include "zeb/File.h"

#include "zeb/Array.h"

#include <cstring>

namespace zeb {

IFile::~IFile() = default;

TSharedPtr<CMemFile> CMemFile::Create() { return TSharedPtr<CMemFile>(new CMemFile()); }

CMemFile::CMemFile() = default;

CMemFile::~CMemFile() { Free(data_); }

bool CMemFile::Reserve(std::uint64_t capacity)
{
    if (capacity <= capacity_) return true;
    // Capacity doubles from the current one, or from 64 when the block is empty: reserving 100 in
    // an empty file gives 64, then 128.
    std::uint64_t grown = capacity_ ? capacity_ : 64;
    while (grown < capacity) {
        // Fails rather than let the doubling overflow.
        if (grown > UINT64_MAX / 2) return false;
        grown *= 2;
    }
    // A capacity that size_t cannot hold fails instead of being cut short by the cast.
    if (grown > SIZE_MAX) return false;
    void* block = Realloc(data_, static_cast<std::size_t>(grown));
    if (!block) return false;
    data_ = static_cast<unsigned char*>(block);
    capacity_ = grown;
    return true;
}

std::uint64_t CMemFile::Read(void* buffer, std::uint64_t count)
{
    // Nothing is read when the position is at or past the end, as after seeking beyond it.
    if (position_ >= length_ || !buffer) return 0;
    const std::uint64_t n = count < length_ - position_ ? count : length_ - position_;
    std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::uint64_t CMemFile::Write(const void* buffer, std::uint64_t count)
{
    if (!buffer || count == 0) return 0;
    // A position plus count that would overflow 64 bits writes nothing.
    if (position_ > UINT64_MAX - count) return 0;
    const std::uint64_t end = position_ + count;
    if (end > length_ && !SetLength(end)) return 0;
    std::memcpy(data_ + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

bool CMemFile::Seek(std::int64_t offset, ESeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == eCurrent) base = static_cast<std::int64_t>(position_);
    if (origin == eEnd) base = static_cast<std::int64_t>(length_);
    const std::int64_t target = base + offset;
    if (target < 0) return false;
    position_ = static_cast<std::uint64_t>(target);
    return true;
}

std::uint64_t CMemFile::Tell() const { return position_; }

std::uint64_t CMemFile::GetLength() const { return length_; }

bool CMemFile::Flush() { return true; }

void CMemFile::Close()
{
    Free(data_);
    data_ = nullptr;
    length_ = capacity_ = position_ = 0;
}

bool CMemFile::SetLength(std::uint64_t length)
{
    if (length > length_) {
        if (!Reserve(length)) return false;
        // Bytes between the old and the new length are zeroed; shrinking keeps the block and only
        // lowers the length.
        std::memset(data_ + length_, 0, static_cast<std::size_t>(length - length_));
    }
    length_ = length;
    return true;
}

unsigned char* CMemFile::data() const { return data_; }

}  // namespace zeb
