// The host's file interface and its in-memory file.
#pragma once

#include "zeb/SharedPtr.h"

#include <cstdint>

namespace zeb {

class IFile {
public:
    enum ESeekOrigin { eBegin = 0, eCurrent = 1, eEnd = 2 };

    virtual ~IFile();
    // Bytes read or written; a write past the end extends the file.
    virtual std::uint64_t Read(void* buffer, std::uint64_t count) = 0;
    virtual std::uint64_t Write(const void* buffer, std::uint64_t count) = 0;
    // False (position unchanged) when the target lies before the start.
    virtual bool Seek(std::int64_t offset, ESeekOrigin origin) = 0;
    virtual std::uint64_t Tell() const = 0;
    virtual std::uint64_t GetLength() const = 0;
    virtual bool Flush() = 0;
    virtual void Close() = 0;

    bool SeekToBegin() { return Seek(0, eBegin); }
    bool SeekToEnd() { return Seek(0, eEnd); }
    bool PutChar(char c) { return Write(&c, 1) == 1; }
};

// A file held in memory. Its bytes are contiguous at data() and stay valid until the
// next change of length.
class CMemFile : public IFile {
public:
    static TSharedPtr<CMemFile> Create();

    ~CMemFile() override;
    std::uint64_t Read(void* buffer, std::uint64_t count) override;
    std::uint64_t Write(const void* buffer, std::uint64_t count) override;
    bool Seek(std::int64_t offset, ESeekOrigin origin) override;
    std::uint64_t Tell() const override;
    std::uint64_t GetLength() const override;
    bool Flush() override;
    // Empties the file.
    void Close() override;
    // Sets the length: new bytes are zero; the position is kept (it may lie past the
    // end). False when the memory cannot be had.
    virtual bool SetLength(std::uint64_t length);

    unsigned char* data() const;

private:
    CMemFile();
    bool Reserve(std::uint64_t capacity);

    unsigned char* data_ = nullptr;
    std::uint64_t length_ = 0;
    std::uint64_t capacity_ = 0;
    std::uint64_t position_ = 0;
};

}  // namespace zeb
