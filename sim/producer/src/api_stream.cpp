// Data stream, buffer and event functions.
#include "handover.h"
#include "info.h"
#include "library.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gtlsim {

namespace {

// With the library mutex held: the data stream whose new-buffer events the call is about. A
// handle that is no module (a port, an event) is invalid; any other module or event type is
// refused with `unsupported`.
GC_ERROR FindEventSource(Call& call, EVENTSRC_HANDLE handle, std::int32_t type, std::shared_ptr<Stream>& out,
                         GC_ERROR unsupported, const char* why)
{
    // Nothing here takes lib.mutex; both callers lock it first.
    Library& lib = Lib();
    if (!lib.initialized) return call.Fail(GC_ERR_NOT_INITIALIZED, kNotInitialized);
    auto it = lib.handles.find(handle);
    // Handle errors are reported before the kind and type checks.
    if (it == lib.handles.end() || it->second->kind == Kind::Port || it->second->kind == Kind::Event)
        return call.Fail(GC_ERR_INVALID_HANDLE, "not a module handle");
    // For example, a device handle with EVENT_NEW_BUFFER gets GC_ERR_NOT_IMPLEMENTED from
    // GCRegisterEvent but GC_ERR_NOT_AVAILABLE from GCUnregisterEvent.
    if (it->second->kind != Kind::Stream || type != EVENT_NEW_BUFFER) return call.Fail(unsupported, why);
    // The cast is valid because the kind was just checked to be Stream. out shares ownership with
    // the handle table.
    out = std::static_pointer_cast<Stream>(it->second);
    return GC_ERR_SUCCESS;
}

// Creates the buffer record under the stream mutex and files it twice. byHandle is for lookup by
// handle; buffers owns the record and keeps announcement order, which DSGetBufferID relies on.
GC_ERROR Announce(Call& call, Stream& stream, std::uint8_t* memory, std::size_t size, bool owned, void* user,
                  BUFFER_HANDLE* phBuffer)
{
    std::lock_guard<std::mutex> lock(stream.mutex);
    // This check is made under the stream mutex, so a stream closed after RunOnStream resolved it
    // is still refused.
    if (stream.closed) return call.Fail(GC_ERR_INVALID_HANDLE, "data stream closed");
    // Only caller-supplied memory is checked for duplicates, by base pointer. Memory allocated by
    // the library is always fresh.
    if (!owned) {
        for (const auto& b : stream.buffers)
            if (b->base == memory) return call.Fail(GC_ERR_RESOURCE_IN_USE, "this memory is already announced");
    }
    auto buffer = std::make_unique<Buffer>();
    buffer->handle = Lib().NewHandle();
    buffer->base = memory;
    buffer->size = size;
    buffer->user = user;
    buffer->owned = owned;
    *phBuffer = buffer->handle;
    // byHandle holds a raw pointer to the record that buffers owns. Removing a buffer means
    // erasing both, as DSRevokeBuffer does.
    stream.byHandle[buffer->handle] = buffer.get();
    stream.buffers.push_back(std::move(buffer));
    call.Handle("hBuffer_out", *phBuffer);
    return GC_ERR_SUCCESS;
}

}  // namespace

// The caller's memory stays the caller's (owned false). DSRevokeBuffer hands the base pointer
// back.
GC_ERROR DSAnnounceBuffer(DS_HANDLE hDataStream, void* pBuffer, std::size_t iSize, void* pPrivate,
                          BUFFER_HANDLE* phBuffer)
{
    Call call("DSAnnounceBuffer");
    call.Handle("hStream", hDataStream)
        .Handle("memory", pBuffer)
        .Num("size", iSize)
        .Handle("private", pPrivate)
        .HandsBack("hBuffer_out", phBuffer);
    return RunOnStream(call, hDataStream, [&](const std::shared_ptr<Stream>& stream) -> GC_ERROR {
        // These argument checks run only after the stream handle has been resolved.
        if (pBuffer == nullptr || iSize == 0 || phBuffer == nullptr)
            return call.Fail(GC_ERR_INVALID_PARAMETER, "null memory, zero size or null output");
        return Announce(call, *stream, static_cast<std::uint8_t*>(pBuffer), iSize, false, pPrivate, phBuffer);
    });
}

GC_ERROR DSAllocAndAnnounceBuffer(DS_HANDLE hDataStream, std::size_t iBufferSize, void* pPrivate,
                                  BUFFER_HANDLE* phBuffer)
{
    Call call("DSAllocAndAnnounceBuffer");
    call.Handle("hStream", hDataStream)
        .Num("size", iBufferSize)
        .Handle("private", pPrivate)
        .HandsBack("hBuffer_out", phBuffer);
    return RunOnStream(call, hDataStream, [&](const std::shared_ptr<Stream>& stream) -> GC_ERROR {
        if (iBufferSize == 0 || phBuffer == nullptr)
            return call.Fail(GC_ERR_INVALID_PARAMETER, "zero size or null output");
        // The memory is 64-byte aligned, matching the alignment DSGetInfo reports. nothrow turns
        // allocation failure into a null pointer.
        auto* memory = static_cast<std::uint8_t*>(::operator new(iBufferSize, std::align_val_t(64), std::nothrow));
        if (memory == nullptr) return call.Fail(GC_ERR_OUT_OF_MEMORY, "cannot allocate the buffer");
        GC_ERROR status = Announce(call, *stream, memory, iBufferSize, true, pPrivate, phBuffer);
        // If Announce fails, for example because the stream is closed, the memory is freed with
        // the same aligned overload. On success the buffer owns it until DSRevokeBuffer.
        if (status != GC_ERR_SUCCESS) ::operator delete(memory, std::align_val_t(64));
        return status;
    });
}

// Delegates to Stream::Flush and logs its reason when the status is nonzero.
GC_ERROR DSFlushQueue(DS_HANDLE hDataStream, std::int32_t iOperation)
{
    Call call("DSFlushQueue");
    call.Handle("hStream", hDataStream).Int("operation", iOperation);
    return RunOnStream(call, hDataStream, [&](const std::shared_ptr<Stream>& stream) -> GC_ERROR {
        std::string why;
        GC_ERROR status = stream->Flush(iOperation, why);
        return status ? call.Fail(status, why) : status;
    });
}

// iStartFlags is logged only; Start receives just the count.
GC_ERROR DSStartAcquisition(DS_HANDLE hDataStream, std::int32_t iStartFlags, std::uint64_t iNumToAcquire)
{
    Call call("DSStartAcquisition");
    call.Handle("hStream", hDataStream).Int("flags", iStartFlags).Num("count", iNumToAcquire);
    return RunOnStream(call, hDataStream, [&](const std::shared_ptr<Stream>& stream) -> GC_ERROR {
        std::string why;
        GC_ERROR status = stream->Start(iNumToAcquire, why);
        return status ? call.Fail(status, why) : status;
    });
}

GC_ERROR DSStopAcquisition(DS_HANDLE hDataStream, std::int32_t iStopFlags)
{
    Call call("DSStopAcquisition");
    call.Handle("hStream", hDataStream).Int("flags", iStopFlags);
    return RunOnStream(call, hDataStream, [&](const std::shared_ptr<Stream>& stream) -> GC_ERROR {
        // Only the two known flags are accepted, and both lead to the same Stop call.
        if (iStopFlags != ACQ_STOP_FLAGS_DEFAULT && iStopFlags != ACQ_STOP_FLAGS_KILL)
            return call.Fail(GC_ERR_INVALID_PARAMETER, "unknown stop flags");
        std::string why;
        GC_ERROR status = stream->Stop(why);
        return status ? call.Fail(status, why) : status;
    });
}

// The payload size comes from the device state and is answered without the stream mutex. Every
// other query reads stream fields under it.
GC_ERROR DSGetInfo(DS_HANDLE hDataStream, std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer,
                   std::size_t* piSize)
{
    Call call("DSGetInfo");
    call.Handle("hStream", hDataStream).Int("cmd", iInfoCmd).SizeIn(piSize);
    return RunOnStream(call, hDataStream, [&](const std::shared_ptr<Stream>& stream) -> GC_ERROR {
        DeviceState& state = *stream->state;
        if (iInfoCmd == STREAM_INFO_PAYLOAD_SIZE) {
            if (!state.definesPayloadSize)
                return call.Fail(GC_ERR_NOT_AVAILABLE, "the stream does not define the payload size");
            auto size = static_cast<std::size_t>(state.PayloadSize());
            call.Num("value", size);
            return WriteValue(INFO_DATATYPE_SIZET, size, piType, pBuffer, piSize);
        }
        // The counters are read under the stream mutex so each one matches a single state of the
        // queues.
        std::lock_guard<std::mutex> lock(stream->mutex);
        Stream& s = *stream;
        switch (iInfoCmd) {
            case STREAM_INFO_ID:
                return WriteString(s.id, piType, pBuffer, piSize);
            case STREAM_INFO_NUM_DELIVERED:
                return WriteValue<std::uint64_t>(INFO_DATATYPE_UINT64, s.delivered, piType, pBuffer, piSize);
            case STREAM_INFO_NUM_UNDERRUN:
                return WriteValue<std::uint64_t>(INFO_DATATYPE_UINT64, s.underruns, piType, pBuffer, piSize);
            case STREAM_INFO_NUM_ANNOUNCED:
                // Announced counts every buffer. Queued counts the input queue, and await delivery
                // counts the output queue.
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, s.buffers.size(), piType, pBuffer, piSize);
            case STREAM_INFO_NUM_QUEUED:
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, s.input.size(), piType, pBuffer, piSize);
            case STREAM_INFO_NUM_AWAIT_DELIVERY:
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, s.output.size(), piType, pBuffer, piSize);
            case STREAM_INFO_NUM_STARTED:
                return WriteValue<std::uint64_t>(INFO_DATATYPE_UINT64, s.started, piType, pBuffer, piSize);
            case STREAM_INFO_IS_GRABBING:
                return WriteValue<bool8_t>(INFO_DATATYPE_BOOL8, s.acquiring, piType, pBuffer, piSize);
            case STREAM_INFO_DEFINES_PAYLOADSIZE:
                call.Num("value", state.definesPayloadSize);
                return WriteValue<bool8_t>(INFO_DATATYPE_BOOL8, state.definesPayloadSize, piType, pBuffer, piSize);
            case STREAM_INFO_TLTYPE:
                return WriteString(kTransportType, piType, pBuffer, piSize);
            case STREAM_INFO_NUM_CHUNKS_MAX:
                // No chunks, at least one buffer, and 64-byte alignment, matching
                // DSAllocAndAnnounceBuffer.
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, 0, piType, pBuffer, piSize);
            case STREAM_INFO_BUF_ANNOUNCE_MIN:
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, 1, piType, pBuffer, piSize);
            case STREAM_INFO_BUF_ALIGNMENT:
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, 64, piType, pBuffer, piSize);
            default:
                return call.Fail(GC_ERR_NOT_IMPLEMENTED, "unknown stream information");
        }
    });
}

GC_ERROR DSGetBufferID(DS_HANDLE hDataStream, std::uint32_t iIndex, BUFFER_HANDLE* phBuffer)
{
    Call call("DSGetBufferID");
    call.Handle("hStream", hDataStream).Num("index", iIndex);
    return RunOnStream(call, hDataStream, [&](const std::shared_ptr<Stream>& stream) -> GC_ERROR {
        if (phBuffer == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        std::lock_guard<std::mutex> lock(stream->mutex);
        // Indices follow announcement order. Revoking a buffer shifts the later ones down by one.
        if (iIndex >= stream->buffers.size()) return call.Fail(GC_ERR_INVALID_INDEX, "no buffer at this index");
        *phBuffer = stream->buffers[iIndex]->handle;
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR DSClose(DS_HANDLE hDataStream)
{
    Call call("DSClose");
    call.Handle("hStream", hDataStream);
    return RunOn<Stream>(call, hDataStream, Kind::Stream, [&](const std::shared_ptr<Stream>& stream) -> GC_ERROR {
        Library& lib = Lib();
        // The device pointer is read before CloseStream. Unlisting the stream afterwards stops
        // port writes from kicking it.
        Device* device = stream->device;
        lib.CloseStream(stream, lib.orphans);
        if (device != nullptr) Unlist(device->streams, stream);
        return GC_ERR_SUCCESS;
    });
}

// Only a buffer back in the Announced state can be revoked. One in the input or output queue, or
// being filled, is refused. StreamLock::Block waits for the stream mutex.
GC_ERROR DSRevokeBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void** pBuffer, void** pPrivate)
{
    Call call("DSRevokeBuffer");
    call.Handle("hStream", hDataStream).Handle("hBuffer", hBuffer);
    return RunOnBuffer(call, hDataStream, hBuffer, StreamLock::Block, [&](Stream& stream, Buffer& b) -> GC_ERROR {
        if (b.where != Buffer::Where::Announced)
            return call.Fail(GC_ERR_BUSY, "the buffer is queued or being filled; flush the queues first");
        // For owned memory, null is returned because that memory is freed just below.
        if (pBuffer != nullptr) *pBuffer = b.owned ? nullptr : b.base;
        if (pPrivate != nullptr) *pPrivate = b.user;
        if (b.owned) ::operator delete(b.base, std::align_val_t(64));
        // The record is removed from both containers. Erasing it from buffers destroys it, so b
        // must not be used after that line.
        stream.byHandle.erase(hBuffer);
        auto& list = stream.buffers;
        list.erase(std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &b; }));
        return GC_ERR_SUCCESS;
    });
}

// Moves an announced buffer to the back of the input queue, so buffers are filled in the order
// they are queued.
GC_ERROR DSQueueBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer)
{
    Call call("DSQueueBuffer");
    call.Handle("hStream", hDataStream).Handle("hBuffer", hBuffer);
    return RunOnBuffer(call, hDataStream, hBuffer, StreamLock::SpinFirst, [&](Stream& stream, Buffer& b) -> GC_ERROR {
        if (b.where != Buffer::Where::Announced)
            return call.Fail(GC_ERR_RESOURCE_IN_USE, "the buffer is already queued or awaiting delivery");
        b.where = Buffer::Where::Input;
        stream.input.push_back(&b);
        stream.PublishLocked();
        // The producer is signalled only when it is waiting.
        if (stream.producerWaiting) stream.producerWake.notify_one();
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR DSGetBufferInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, std::int32_t iInfoCmd, std::int32_t* piType,
                         void* pBuffer, std::size_t* piSize)
{
    Call call("DSGetBufferInfo");
    call.Handle("hStream", hDataStream).Handle("hBuffer", hBuffer).Int("cmd", iInfoCmd).SizeIn(piSize);
    return RunOnBuffer(call, hDataStream, hBuffer, StreamLock::SpinFirst, [&](Stream&, Buffer& b) -> GC_ERROR {
        using W = Buffer::Where;
        // Delivered lines are filled bytes divided by bytes per line, with bits per pixel rounded
        // up to whole bytes. Example: width 640, 12 bits gives 2 bytes per pixel; 614400 filled
        // bytes give 480 lines. A width of 0 gives 0 lines.
        std::size_t lines = b.width == 0 ? 0 : b.filled / (std::size_t(b.width) * ((PixelBits(b.pixelFormat) + 7) / 8));
        switch (iInfoCmd) {
            case BUFFER_INFO_BASE:
                return WriteValue<void*>(INFO_DATATYPE_PTR, b.base, piType, pBuffer, piSize);
            case BUFFER_INFO_SIZE:
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, b.size, piType, pBuffer, piSize);
            case BUFFER_INFO_USER_PTR:
                return WriteValue<void*>(INFO_DATATYPE_PTR, b.user, piType, pBuffer, piSize);
            case BUFFER_INFO_TIMESTAMP:
            case BUFFER_INFO_TIMESTAMP_NS:
                // Both timestamp queries return the nanosecond value.
                return WriteValue<std::uint64_t>(INFO_DATATYPE_UINT64, b.timestampNs, piType, pBuffer, piSize);
            case BUFFER_INFO_NEW_DATA:
                return WriteValue<bool8_t>(INFO_DATATYPE_BOOL8, b.newData, piType, pBuffer, piSize);
            case BUFFER_INFO_IS_QUEUED:
                // Queued means waiting in the input queue or awaiting delivery in the output
                // queue. A buffer being filled reports IS_ACQUIRING instead.
                return WriteValue<bool8_t>(INFO_DATATYPE_BOOL8, b.where == W::Input || b.where == W::Output, piType,
                                           pBuffer, piSize);
            case BUFFER_INFO_IS_ACQUIRING:
                return WriteValue<bool8_t>(INFO_DATATYPE_BOOL8, b.where == W::Filling, piType, pBuffer, piSize);
            case BUFFER_INFO_IS_INCOMPLETE:
                return WriteValue<bool8_t>(INFO_DATATYPE_BOOL8, b.incomplete, piType, pBuffer, piSize);
            case BUFFER_INFO_TLTYPE:
                return WriteString(kTransportType, piType, pBuffer, piSize);
            case BUFFER_INFO_SIZE_FILLED:
            case BUFFER_INFO_DATA_SIZE:
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, b.filled, piType, pBuffer, piSize);
            case BUFFER_INFO_WIDTH:
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, b.width, piType, pBuffer, piSize);
            case BUFFER_INFO_HEIGHT:
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, b.height, piType, pBuffer, piSize);
            case BUFFER_INFO_XOFFSET:
            case BUFFER_INFO_YOFFSET:
            case BUFFER_INFO_XPADDING:
            case BUFFER_INFO_YPADDING:
            case BUFFER_INFO_IMAGEOFFSET:
                // No offsets or padding: the image starts at the base and lines are packed.
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, 0, piType, pBuffer, piSize);
            case BUFFER_INFO_FRAMEID:
                return WriteValue<std::uint64_t>(INFO_DATATYPE_UINT64, b.frameId, piType, pBuffer, piSize);
            case BUFFER_INFO_IMAGEPRESENT:
                return WriteValue<bool8_t>(INFO_DATATYPE_BOOL8, b.filled > 0, piType, pBuffer, piSize);
            case BUFFER_INFO_PAYLOADTYPE:
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, 1, piType, pBuffer, piSize);
            case BUFFER_INFO_PIXELFORMAT:
                return WriteValue<std::uint64_t>(INFO_DATATYPE_UINT64, b.pixelFormat, piType, pBuffer, piSize);
            case BUFFER_INFO_PIXELFORMAT_NAMESPACE:
                return WriteValue<std::uint64_t>(INFO_DATATYPE_UINT64, 4, piType, pBuffer, piSize);  // PFNC 32-bit
            case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, lines, piType, pBuffer, piSize);
            case BUFFER_INFO_PIXEL_ENDIANNESS:
                return WriteValue<std::int32_t>(INFO_DATATYPE_INT32, 1, piType, pBuffer, piSize);
            case BUFFER_INFO_DATA_LARGER_THAN_BUFFER:
                // A frame that did not fit is reported through the same incomplete flag.
                return WriteValue<bool8_t>(INFO_DATATYPE_BOOL8, b.incomplete, piType, pBuffer, piSize);
            case BUFFER_INFO_CONTAINS_CHUNKDATA:
                return WriteValue<bool8_t>(INFO_DATATYPE_BOOL8, 0, piType, pBuffer, piSize);
            default:
                return call.Fail(GC_ERR_NOT_IMPLEMENTED, "unknown buffer information");
        }
    });
}

GC_ERROR DSGetBufferChunkData(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, SINGLE_CHUNK_DATA* pChunkData,
                              std::size_t* piNumChunks)
{
    Call call("DSGetBufferChunkData");
    call.Handle("hStream", hDataStream).Handle("hBuffer", hBuffer);
    return RunOnBuffer(call, hDataStream, hBuffer, StreamLock::Block, [&](Stream&, Buffer&) -> GC_ERROR {
        if (piNumChunks == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "count is null");
        (void)pChunkData;
        *piNumChunks = 0;  // frames carry no chunk data
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR DSGetParentDev(DS_HANDLE hDataStream, DEV_HANDLE* phDevice)
{
    Call call("DSGetParentDev");
    call.Handle("hStream", hDataStream);
    return RunOn<Stream>(call, hDataStream, Kind::Stream, [&](const std::shared_ptr<Stream>& stream) -> GC_ERROR {
        if (phDevice == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        *phDevice = stream->device->handle;
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR DSGetNumBufferParts(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, std::uint32_t* piNumParts)
{
    Call call("DSGetNumBufferParts");
    call.Handle("hStream", hDataStream).Handle("hBuffer", hBuffer);
    return RunOnBuffer(call, hDataStream, hBuffer, StreamLock::Block, [&](Stream&, Buffer&) -> GC_ERROR {
        if (piNumParts == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        *piNumParts = 0;  // single-part buffers
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR DSGetBufferPartInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, std::uint32_t iPartIndex,
                             std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer, std::size_t* piSize)
{
    Call call("DSGetBufferPartInfo");
    call.Handle("hStream", hDataStream).Handle("hBuffer", hBuffer).Num("part", iPartIndex).Int("cmd", iInfoCmd);
    return RunOnBuffer(call, hDataStream, hBuffer, StreamLock::Block, [&](Stream&, Buffer&) -> GC_ERROR {
        (void)piType, (void)pBuffer, (void)piSize;
        // Every part index fails once both handles are valid.
        return call.Fail(GC_ERR_INVALID_INDEX, "single-part buffers have no parts");
    });
}

// ---- Events ---------------------------------------------------------------------------

GC_ERROR GCRegisterEvent(EVENTSRC_HANDLE hEventSrc, std::int32_t iEventID, EVENT_HANDLE* phEvent)
{
    Call call("GCRegisterEvent");
    call.Handle("hSource", hEventSrc).Int("type", iEventID).HandsBack("hEvent_out", phEvent);
    return Run(call, [&]() -> GC_ERROR {
        Library& lib = Lib();
        // The library mutex is taken before the stream mutex, the same order as in
        // GCUnregisterEvent.
        std::lock_guard<std::mutex> lock(lib.mutex);
        std::shared_ptr<Stream> stream;
        if (GC_ERROR s = FindEventSource(call, hEventSrc, iEventID, stream, GC_ERR_NOT_IMPLEMENTED,
                                         "only new-buffer events on data streams are supported"))
            return s;
        if (phEvent == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        std::lock_guard<std::mutex> streamLock(stream->mutex);
        // A stream has at most one registered event.
        if (stream->event) return call.Fail(GC_ERR_RESOURCE_IN_USE, "event already registered");
        auto event = std::make_shared<Event>(lib.NewHandle(), stream);
        stream->event = event;
        // The event is shared by the handle table, the library's event list and the stream.
        lib.handles[event->handle] = event;
        lib.events.push_back(event);
        *phEvent = event->handle;
        call.Handle("hEvent_out", *phEvent);
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR GCUnregisterEvent(EVENTSRC_HANDLE hEventSrc, std::int32_t iEventID)
{
    Call call("GCUnregisterEvent");
    call.Handle("hSource", hEventSrc).Int("type", iEventID);
    return Run(call, [&]() -> GC_ERROR {
        Library& lib = Lib();
        std::lock_guard<std::mutex> lock(lib.mutex);
        std::shared_ptr<Stream> stream;
        if (GC_ERROR s =
                FindEventSource(call, hEventSrc, iEventID, stream, GC_ERR_NOT_AVAILABLE, "no such event registered"))
            return s;
        std::lock_guard<std::mutex> streamLock(stream->mutex);
        if (!stream->event) return call.Fail(GC_ERR_NOT_AVAILABLE, "no such event registered");
        // The handle leaves the table before the event is detached from the stream.
        lib.handles.erase(stream->event->handle);
        // The flag is false only in the EventGetData never_end mode, the same mode that stops
        // EventFlush from ending waits.
        stream->DetachEventLocked(!lib.HasMode("EventGetData", "never_end"));
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR EventGetData(EVENT_HANDLE hEvent, void* pBuffer, std::size_t* piSize, std::uint64_t iTimeout)
{
    Call call("EventGetData");
    call.Handle("hEvent", hEvent).SizeIn(piSize).Num("timeout", iTimeout);
    return RunOnEvent(call, hEvent, [&](const std::shared_ptr<Event>& event) -> GC_ERROR {
        Library& lib = Lib();
        if (piSize == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "size pointer is null");
        // The size is checked only when there is a buffer. With a null pBuffer, a delivered buffer
        // is still taken off the queue but its data is not reported.
        if (pBuffer != nullptr && *piSize < sizeof(EVENT_NEW_BUFFER_DATA))
            return call.Fail(GC_ERR_BUFFER_TOO_SMALL, "the event data takes 16 bytes");

        using Clock = std::chrono::steady_clock;
        // Anything beyond a year is as good as forever, and keeps the deadline from overflowing.
        const bool forever = iTimeout == GENTL_INFINITE || iTimeout > 365ull * 24 * 3600 * 1000;
        // Example: a timeout of 500 sets the deadline 500 ms from now.
        const auto deadline = forever ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(iTimeout);

        Stream& stream = *event->stream;
        auto lock = HoldBriefly(stream.mutex);
        // An event that is already unregistered fails at once, without waiting.
        if (!event->registered) return call.Fail(GC_ERR_ABORT, "the event was unregistered");
        // Flushes and library releases are compared against this snapshot, so only those that
        // happen during this call end it. kills are not snapshotted, so a kill made before the
        // call still ends it.
        const std::uint64_t aborts = event->aborts, releases = event->releases;
        bool waiting = false, spun = iTimeout == 0;
        GC_ERROR status = GC_ERR_SUCCESS;
        for (;;) {
            // The checks run in order: kill, release, flush, delivery, then timeout. A pending
            // kill therefore wins even over a queued buffer.
            if (event->kills > 0) {
                --event->kills;
                status = call.Fail(GC_ERR_ABORT, "ended by EventKill");
                break;
            }
            if (event->releases != releases) {
                status = call.Fail(GC_ERR_ABORT, "ended by the library");
                break;
            }
            if (event->aborts != aborts) {
                status = call.Fail(GC_ERR_ABORT, "ended by a flush or an unregistration of the event");
                break;
            }
            // Delivery takes the oldest output buffer and returns it to Announced, so it can be
            // queued again or revoked.
            if (event->registered && !stream.output.empty()) {
                Buffer* b = stream.output.front();
                stream.output.pop_front();
                stream.PublishLocked();
                b->where = Buffer::Where::Announced;
                if (pBuffer != nullptr) {
                    EVENT_NEW_BUFFER_DATA data{b->handle, b->user};
                    std::memcpy(pBuffer, &data, sizeof data);
                    *piSize = sizeof data;
                }
                call.Handle("hBuffer_out", b->handle);
                break;
            }
            // The deadline is checked after delivery, so a timeout of 0 still returns a buffer
            // that is already waiting.
            if (!forever && Clock::now() >= deadline) {
                status = call.Fail(GC_ERR_TIMEOUT, "no buffer delivered in time");
                break;
            }
            // The spin happens at most once per call and never with a zero timeout. The lock is
            // dropped while spinning so the producer can deliver.
            if (!spun && event->registered) {
                // A frame may be about to arrive: spin briefly before going to sleep.
                spun = true;
                lock.unlock();
                SpinFor([&stream] { return stream.outputSize.load(std::memory_order_relaxed) > 0; });
                Relock(lock);
                continue;
            }
            // waiters and WaitBegins are counted once per call, and undone once after the loop,
            // whatever ended the wait.
            if (!waiting) {
                waiting = true;
                ++event->waiters;
                lib.WaitBegins();
            }
            if (forever) {
                // After each wakeup, real or spurious, the loop runs every check again.
                stream.consumerWake.wait(lock);
            } else {
                stream.consumerWake.wait_until(lock, deadline);
            }
        }
        if (waiting) {
            --event->waiters;
            lib.WaitEnds();
        }
        return status;
    });
}

GC_ERROR EventGetDataInfo(EVENT_HANDLE hEvent, const void* pInBuffer, std::size_t iInSize, std::int32_t iInfoCmd,
                          std::int32_t* piType, void* pOutBuffer, std::size_t* piOutSize)
{
    Call call("EventGetDataInfo");
    call.Handle("hEvent", hEvent).Num("in_size", iInSize).Int("cmd", iInfoCmd);
    return RunOnEvent(call, hEvent, [&](const std::shared_ptr<Event>& event) -> GC_ERROR {
        // The input must be at least the 16 bytes EventGetData writes. memcpy copes with any
        // alignment.
        if (pInBuffer == nullptr || iInSize < sizeof(EVENT_NEW_BUFFER_DATA))
            return call.Fail(GC_ERR_INVALID_PARAMETER, "no event data");
        EVENT_NEW_BUFFER_DATA data;
        std::memcpy(&data, pInBuffer, sizeof data);
        switch (iInfoCmd) {
            case EVENT_DATA_ID:
                return WriteValue<void*>(INFO_DATATYPE_PTR, data.BufferHandle, piType, pOutBuffer, piOutSize);
            case EVENT_DATA_VALUE:
                return WriteValue<void*>(INFO_DATATYPE_PTR, data.pUserPointer, piType, pOutBuffer, piOutSize);
            default:
                return call.Fail(GC_ERR_NOT_IMPLEMENTED, "unknown event data information");
        }
    });
}

GC_ERROR EventGetInfo(EVENT_HANDLE hEvent, std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer,
                      std::size_t* piSize)
{
    Call call("EventGetInfo");
    call.Handle("hEvent", hEvent).Int("cmd", iInfoCmd).SizeIn(piSize);
    return RunOnEvent(call, hEvent, [&](const std::shared_ptr<Event>& event) -> GC_ERROR {
        std::lock_guard<std::mutex> lock(event->stream->mutex);
        switch (iInfoCmd) {
            case EVENT_EVENT_TYPE:
                return WriteValue<std::int32_t>(INFO_DATATYPE_INT32, EVENT_NEW_BUFFER, piType, pBuffer, piSize);
            case EVENT_NUM_IN_QUEUE:
                // The number in the queue is the stream's output queue, the buffers awaiting
                // delivery.
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, event->stream->output.size(), piType, pBuffer,
                                               piSize);
            case EVENT_NUM_FIRED:
                return WriteValue<std::uint64_t>(INFO_DATATYPE_UINT64, event->fired, piType, pBuffer, piSize);
            case EVENT_SIZE_MAX:
            case EVENT_INFO_DATA_SIZE_MAX:
                return WriteValue<std::size_t>(INFO_DATATYPE_SIZET, sizeof(EVENT_NEW_BUFFER_DATA), piType, pBuffer,
                                               piSize);
            default:
                return call.Fail(GC_ERR_NOT_IMPLEMENTED, "unknown event information");
        }
    });
}

GC_ERROR EventFlush(EVENT_HANDLE hEvent)
{
    Call call("EventFlush");
    call.Handle("hEvent", hEvent);
    return RunOnEvent(call, hEvent, [&](const std::shared_ptr<Event>& event) -> GC_ERROR {
        // The mode is read before the stream mutex is taken.
        bool endWaits = !Lib().HasMode("EventGetData", "never_end");
        std::lock_guard<std::mutex> lock(event->stream->mutex);
        event->stream->ReleaseOutputLocked();
        // Raising aborts ends every wait that is in progress, since each one compares against its
        // snapshot. In never_end mode, the output is still released but waiters keep waiting.
        if (endWaits) {
            ++event->aborts;
            event->stream->consumerWake.notify_all();
        }
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR EventKill(EVENT_HANDLE hEvent)
{
    Call call("EventKill");
    call.Handle("hEvent", hEvent);
    return RunOnEvent(call, hEvent, [&](const std::shared_ptr<Event>& event) -> GC_ERROR {
        std::lock_guard<std::mutex> lock(event->stream->mutex);
        ++event->kills;  // ends one pending wait, or the next one when none is pending
        // All waiters wake, but only as many waits end as there are kills counted. The rest see
        // zero and go back to sleep.
        event->stream->consumerWake.notify_all();
        return GC_ERR_SUCCESS;
    });
}

}  // namespace gtlsim
