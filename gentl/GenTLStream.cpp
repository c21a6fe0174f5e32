// The throwing forms of GenTLLibrary for data streams, buffers and events. None takes a lock:
// the grab thread and the host's thread reach the producer concurrently, as GenTL allows.
#include "gentl/GenTLLibrary.h"

namespace zeb::cam {

// The producer allocates the memory itself. `buffer` starts null, so a call that reports success
// without writing a handle reaches CheckHandle as null, and CheckHandle's result is what the
// caller gets. `privateData` comes back from RevokeBuffer and in each new-buffer event for this
// buffer.
BUFFER_HANDLE GenTLLibrary::AllocAndAnnounceBuffer(DS_HANDLE stream, std::size_t size, void* privateData)
{
    BUFFER_HANDLE buffer = nullptr;
    CheckStatus(DSAllocAndAnnounceBuffer(stream, size, privateData, &buffer));
    return CheckHandle(buffer, "DSAllocAndAnnounceBuffer");
}

// As AllocAndAnnounceBuffer, but over `size` bytes at `memory` that the caller owns; that memory
// must stay valid until RevokeBuffer hands it back.
BUFFER_HANDLE GenTLLibrary::AnnounceBuffer(DS_HANDLE stream, void* memory, std::size_t size, void* privateData)
{
    BUFFER_HANDLE buffer = nullptr;
    CheckStatus(DSAnnounceBuffer(stream, memory, size, privateData, &buffer));
    return CheckHandle(buffer, "DSAnnounceBuffer");
}

void GenTLLibrary::QueueBuffer(DS_HANDLE stream, BUFFER_HANDLE buffer) { CheckStatus(DSQueueBuffer(stream, buffer)); }

// Withdraws an announced buffer. Through `memory` and `privateData` the producer returns the block
// and the pointer given at announcement, so the caller can release memory it supplied to
// AnnounceBuffer.
void GenTLLibrary::RevokeBuffer(DS_HANDLE stream, BUFFER_HANDLE buffer, void** memory, void** privateData)
{
    CheckStatus(DSRevokeBuffer(stream, buffer, memory, privateData));
}

// `operation` is one of the ACQ_QUEUE_* values, 0 to 4, so the cast to the producer's int32_t
// keeps it unchanged.
void GenTLLibrary::FlushQueue(DS_HANDLE stream, std::uint32_t operation)
{
    CheckStatus(DSFlushQueue(stream, static_cast<std::int32_t>(operation)));
}

// `count` is the number of frames to acquire, and GENTL_INFINITE asks for no limit; `flags` is an
// ACQ_START_FLAGS value.
void GenTLLibrary::StartAcquisition(DS_HANDLE stream, std::uint32_t flags, std::uint64_t count)
{
    CheckStatus(DSStartAcquisition(stream, static_cast<std::int32_t>(flags), count));
}

void GenTLLibrary::StopAcquisition(DS_HANDLE stream, std::uint32_t flags)
{
    CheckStatus(DSStopAcquisition(stream, static_cast<std::int32_t>(flags)));
}

void GenTLLibrary::GetStreamInfo(DS_HANDLE stream, std::uint32_t command, std::int32_t* type, void* buffer,
                                 std::size_t* size)
{
    CheckStatus(DSGetInfo(stream, static_cast<std::int32_t>(command), type, buffer, size));
}

void GenTLLibrary::GetBufferInfo(DS_HANDLE stream, BUFFER_HANDLE buffer, std::uint32_t command, std::int32_t* type,
                                 void* value, std::size_t* size)
{
    CheckStatus(DSGetBufferInfo(stream, buffer, static_cast<std::int32_t>(command), type, value, size));
}

// Returns the announced buffer at `index`. Unlike the announce methods it skips CheckHandle, so a
// success that leaves the handle unwritten yields nullptr.
BUFFER_HANDLE GenTLLibrary::GetBufferID(DS_HANDLE stream, std::uint32_t index)
{
    BUFFER_HANDLE buffer = nullptr;
    CheckStatus(DSGetBufferID(stream, index, &buffer));
    return buffer;
}

void GenTLLibrary::GetBufferChunkData(DS_HANDLE stream, BUFFER_HANDLE buffer, SINGLE_CHUNK_DATA* chunks,
                                      std::size_t* count)
{
    CheckStatus(DSGetBufferChunkData(stream, buffer, chunks, count));
}

// `parts` starts at 0, so a success that writes nothing reads as a buffer with no parts.
std::uint32_t GenTLLibrary::GetNumBufferParts(DS_HANDLE stream, BUFFER_HANDLE buffer)
{
    std::uint32_t parts = 0;
    CheckStatus(DSGetNumBufferParts(stream, buffer, &parts));
    return parts;
}

void GenTLLibrary::GetBufferPartInfo(DS_HANDLE stream, BUFFER_HANDLE buffer, std::uint32_t part, std::uint32_t command,
                                     std::int32_t* type, void* value, std::size_t* size)
{
    CheckStatus(DSGetBufferPartInfo(stream, buffer, part, static_cast<std::int32_t>(command), type, value, size));
}

DEV_HANDLE GenTLLibrary::GetParentDevice(DS_HANDLE stream)
{
    DEV_HANDLE device = nullptr;
    CheckStatus(DSGetParentDev(stream, &device));
    return device;
}

EVENT_HANDLE GenTLLibrary::RegisterEvent(EVENTSRC_HANDLE source, std::uint32_t type)
{
    EVENT_HANDLE event = nullptr;
    CheckStatus(GCRegisterEvent(source, static_cast<std::int32_t>(type), &event));
    return CheckHandle(event, "GCRegisterEvent");
}

void GenTLLibrary::UnregisterEvent(EVENTSRC_HANDLE source, std::uint32_t type)
{
    CheckStatus(GCUnregisterEvent(source, static_cast<std::int32_t>(type)));
}

// `size` goes in as the capacity of `buffer` and comes back as the byte count the producer wrote,
// which is returned. For a new-buffer event on a 64-bit build that is
// sizeof(EVENT_NEW_BUFFER_DATA), 16. A `timeoutMs` of GENTL_INFINITE waits without limit.
std::size_t GenTLLibrary::GetEventData(EVENT_HANDLE event, void* buffer, std::size_t size, std::uint64_t timeoutMs)
{
    CheckStatus(EventGetData(event, buffer, &size, timeoutMs));
    return size;
}

// `data` and `dataSize` are an event record already read by GetEventData; `command` selects one
// field of it.
void GenTLLibrary::GetEventDataInfo(EVENT_HANDLE event, const void* data, std::size_t dataSize, std::uint32_t command,
                                    std::int32_t* type, void* value, std::size_t* size)
{
    CheckStatus(EventGetDataInfo(event, data, dataSize, static_cast<std::int32_t>(command), type, value, size));
}

void GenTLLibrary::GetEventInfo(EVENT_HANDLE event, std::uint32_t command, std::int32_t* type, void* value,
                                std::size_t* size)
{
    CheckStatus(EventGetInfo(event, static_cast<std::int32_t>(command), type, value, size));
}

void GenTLLibrary::FlushEvent(EVENT_HANDLE event) { CheckStatus(EventFlush(event)); }

// Ends a pending wait in GetEventData on this event, which lets another thread stop a blocked
// wait.
void GenTLLibrary::KillEvent(EVENT_HANDLE event) { CheckStatus(EventKill(event)); }

}  // namespace zeb::cam
