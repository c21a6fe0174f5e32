// The GenICam GenTL C interface as the plug-in uses it: handle and status types, the values it
// passes and tests, the exchanged structures, and the one list of the 57 functions from which
// the function table, its resolution and the forwarders are made. Names are the standard's.
#pragma once

#include <cstddef>
#include <cstdint>

using GC_ERROR = std::int32_t;
using TL_HANDLE = void*;
using IF_HANDLE = void*;
using DEV_HANDLE = void*;
using DS_HANDLE = void*;
using PORT_HANDLE = void*;
using BUFFER_HANDLE = void*;
using EVENTSRC_HANDLE = void*;
using EVENT_HANDLE = void*;
using bool8_t = std::uint8_t;  // one byte, as the standard's bool8_t

#pragma pack(push, 1)
// Packed to one-byte alignment, as GenTL's exchanged structures are, so each one matches the
// producer's layout field for field. This is the record EventGetData fills for an EVENT_NEW_BUFFER
// event: two pointers, 16 bytes on a 64-bit build and 8 on a 32-bit one.
struct EVENT_NEW_BUFFER_DATA {
    // The buffer the producer has filled and delivered, one of the handles returned when that
    // buffer was announced.
    BUFFER_HANDLE BufferHandle;
    // The private pointer passed as pPrivate at announcement, returned so the receiver can find
    // its own bookkeeping without a lookup.
    void* pUserPointer;
};
// One register access for GCReadPortStacked or GCWritePortStacked, which take an array of these
// with its count in piNumEntries. Packed, an entry is 24 bytes on a 64-bit build, so eight entries
// take 192 bytes.
struct PORT_REGISTER_STACK_ENTRY {
    // Register address in the port's address space.
    std::uint64_t Address;
    // Bytes to write, or the place that receives the bytes read.
    void* pBuffer;
    std::size_t Size;
};
// One chunk as DSGetBufferChunkData describes it; the caller passes an array and its capacity in
// piNumChunks. The packed size is 24 bytes on a 64-bit build, so room for four chunks is 96 bytes.
struct SINGLE_CHUNK_DATA {
    std::uint64_t ChunkID;
    // Start of the chunk's data, counted in bytes from the start of the buffer.
    std::ptrdiff_t ChunkOffset;
    // Length of the chunk's data in bytes.
    std::size_t ChunkLength;
};
#pragma pack(pop)

// This is the one layout that is checked: two packed pointers with no padding, so a byte count
// from GetEventData can be compared with sizeof to tell whether a whole record arrived.
static_assert(sizeof(EVENT_NEW_BUFFER_DATA) == 2 * sizeof(void*), "EVENT_NEW_BUFFER_DATA layout");

// Zero is the one success code. Every failure code below is negative, and they run without gaps
// from -1001 to -1022, twenty-two codes in all.
constexpr GC_ERROR GC_ERR_SUCCESS = 0;
constexpr GC_ERROR GC_ERR_ERROR = -1001;
// The standard's answer to a call made before GCInitLib or after GCCloseLib.
constexpr GC_ERROR GC_ERR_NOT_INITIALIZED = -1002;
constexpr GC_ERROR GC_ERR_NOT_IMPLEMENTED = -1003;
constexpr GC_ERROR GC_ERR_RESOURCE_IN_USE = -1004;
constexpr GC_ERROR GC_ERR_ACCESS_DENIED = -1005;
// A handle the producer does not know, such as one already closed.
constexpr GC_ERROR GC_ERR_INVALID_HANDLE = -1006;
constexpr GC_ERROR GC_ERR_INVALID_ID = -1007;
constexpr GC_ERROR GC_ERR_NO_DATA = -1008;
constexpr GC_ERROR GC_ERR_INVALID_PARAMETER = -1009;
constexpr GC_ERROR GC_ERR_IO = -1010;
// EventGetData gives this when no event arrived within its timeout; it is an empty wait, not a
// fault of the stream.
constexpr GC_ERROR GC_ERR_TIMEOUT = -1011;
// EventGetData gives this when EventKill ended its wait.
constexpr GC_ERROR GC_ERR_ABORT = -1012;
constexpr GC_ERROR GC_ERR_INVALID_BUFFER = -1013;
constexpr GC_ERROR GC_ERR_NOT_AVAILABLE = -1014;
constexpr GC_ERROR GC_ERR_INVALID_ADDRESS = -1015;
// Info and string calls give this when *piSize is smaller than the value. The size needed comes
// from a first call with a null buffer, which writes it to *piSize, so the caller can then retry
// with enough room.
constexpr GC_ERROR GC_ERR_BUFFER_TOO_SMALL = -1016;
constexpr GC_ERROR GC_ERR_INVALID_INDEX = -1017;
constexpr GC_ERROR GC_ERR_PARSING_CHUNK_DATA = -1018;
constexpr GC_ERROR GC_ERR_INVALID_VALUE = -1019;
constexpr GC_ERROR GC_ERR_RESOURCE_EXHAUSTED = -1020;
constexpr GC_ERROR GC_ERR_OUT_OF_MEMORY = -1021;
constexpr GC_ERROR GC_ERR_BUSY = -1022;

// All 64 bits set, the largest uint64_t. As a timeout it means wait without limit; as
// DSStartAcquisition's count it means acquire until stopped.
constexpr std::uint64_t GENTL_INFINITE = 0xFFFFFFFFFFFFFFFFull;

// INFO_DATATYPE
constexpr std::int32_t INFO_DATATYPE_STRING = 1;
// Datatypes a producer reports through piType, telling how to read the value it wrote. The codes
// are not consecutive (1, 5, 8, 10, 11 and 12), so they cannot index a dense table. INT32 means
// four bytes in the buffer.
constexpr std::int32_t INFO_DATATYPE_INT32 = 5;
// Eight bytes, as used for frame IDs, timestamps and counters.
constexpr std::int32_t INFO_DATATYPE_UINT64 = 8;
// A pointer, whose size follows the build: 8 bytes on 64-bit, 4 on 32-bit.
constexpr std::int32_t INFO_DATATYPE_PTR = 10;
// One byte, the size of bool8_t; nonzero reads as true.
constexpr std::int32_t INFO_DATATYPE_BOOL8 = 11;
// A size_t, again 8 or 4 bytes depending on the build.
constexpr std::int32_t INFO_DATATYPE_SIZET = 12;

// DEVICE_ACCESS_FLAGS
constexpr std::int32_t DEVICE_ACCESS_READONLY = 2;
// Access modes passed as iOpenFlag to IFOpenDevice, rising in strength from 2: CONTROL lets other
// openers read but only this one write, and EXCLUSIVE admits no other opener.
constexpr std::int32_t DEVICE_ACCESS_CONTROL = 3;
constexpr std::int32_t DEVICE_ACCESS_EXCLUSIVE = 4;

// EVENT_TYPE
constexpr std::int32_t EVENT_NEW_BUFFER = 1;

// ACQ_START_FLAGS, ACQ_STOP_FLAGS, ACQ_QUEUE_TYPE
constexpr std::int32_t ACQ_START_FLAGS_DEFAULT = 0;
// Stop flags for DSStopAcquisition: DEFAULT is a normal stop, and KILL is an immediate one that
// does not wait for the transfer in progress.
constexpr std::int32_t ACQ_STOP_FLAGS_DEFAULT = 0;
constexpr std::int32_t ACQ_STOP_FLAGS_KILL = 1;
// Operations for DSFlushQueue, running 0 to 4 without gaps. INPUT_TO_OUTPUT moves the buffers
// still waiting to be filled into the output queue, where they are read back like delivered ones.
constexpr std::int32_t ACQ_QUEUE_INPUT_TO_OUTPUT = 0;
// Drops what waits in the output queue; the buffers stay announced and can be queued again.
constexpr std::int32_t ACQ_QUEUE_OUTPUT_DISCARD = 1;
// Puts every announced buffer back in the input queue, whatever state it was in, ready for a fresh
// start.
constexpr std::int32_t ACQ_QUEUE_ALL_TO_INPUT = 2;
// Queues only the announced buffers that are in neither queue, leaving delivered ones where they
// are.
constexpr std::int32_t ACQ_QUEUE_UNQUEUED_TO_INPUT = 3;
// Empties both queues; the buffers stay announced, so they can then be revoked or queued again.
constexpr std::int32_t ACQ_QUEUE_ALL_DISCARD = 4;

// STREAM_INFO_CMD
constexpr std::int32_t STREAM_INFO_NUM_DELIVERED = 1;
// Commands for DSGetInfo. NUM_DELIVERED is a uint64 count of buffers delivered since the last
// acquisition start.
constexpr std::int32_t STREAM_INFO_NUM_UNDERRUN = 2;
// Count of frames lost because no buffer was waiting in the input queue.
constexpr std::int32_t STREAM_INFO_NUM_ANNOUNCED = 3;
// Buffers announced to the stream, whether by AnnounceBuffer or by AllocAndAnnounceBuffer.
constexpr std::int32_t STREAM_INFO_NUM_QUEUED = 4;
// Buffers filled and waiting in the output queue to be delivered.
constexpr std::int32_t STREAM_INFO_NUM_AWAIT_DELIVERY = 5;
// Bytes a buffer must hold for one payload, reported as size_t; meaningful when
// DEFINES_PAYLOADSIZE is true.
constexpr std::int32_t STREAM_INFO_PAYLOAD_SIZE = 7;
// bool8: whether the stream is acquiring now.
constexpr std::int32_t STREAM_INFO_IS_GRABBING = 8;
// bool8: whether the stream, rather than the device's own features, states how big a payload is;
// when false the size comes from the device.
constexpr std::int32_t STREAM_INFO_DEFINES_PAYLOADSIZE = 9;

// BUFFER_INFO_CMD
constexpr std::int32_t BUFFER_INFO_BASE = 0;
// Commands for GetBufferInfo; only 0 to 7, 9 to 11, 16 and 20 are listed. BASE is the pointer to
// the buffer's memory, and SIZE is its capacity in bytes.
constexpr std::int32_t BUFFER_INFO_SIZE = 1;
// The private pointer given when the buffer was announced.
constexpr std::int32_t BUFFER_INFO_USER_PTR = 2;
// Device timestamp as a uint64, in units the device defines.
constexpr std::int32_t BUFFER_INFO_TIMESTAMP = 3;
// bool8: whether the buffer holds data not yet read since it was delivered.
constexpr std::int32_t BUFFER_INFO_NEW_DATA = 4;
constexpr std::int32_t BUFFER_INFO_IS_QUEUED = 5;
// bool8: whether the producer is filling this buffer now.
constexpr std::int32_t BUFFER_INFO_IS_ACQUIRING = 6;
// bool8: whether the transfer ended before the payload was complete, so part of it may be missing.
constexpr std::int32_t BUFFER_INFO_IS_INCOMPLETE = 7;
// Bytes actually written, which can be fewer than SIZE; only this many should be read.
constexpr std::int32_t BUFFER_INFO_SIZE_FILLED = 9;
// Image width in pixels, as size_t.
constexpr std::int32_t BUFFER_INFO_WIDTH = 10;
// Image height in lines, as size_t.
constexpr std::int32_t BUFFER_INFO_HEIGHT = 11;
// Frame counter from the device, a uint64; a jump between consecutive delivered buffers shows
// missed frames.
constexpr std::int32_t BUFFER_INFO_FRAMEID = 16;
// Pixel format code of the payload, a uint64.
constexpr std::int32_t BUFFER_INFO_PIXELFORMAT = 20;

// URL_INFO_CMD
constexpr std::int32_t URL_INFO_URL = 0;

// EVENT_INFO_CMD
constexpr std::int32_t EVENT_NUM_IN_QUEUE = 1;
// EventGetInfo commands: IN_QUEUE counts the events waiting to be read and FIRED those fired so
// far, both as uint64.
constexpr std::int32_t EVENT_NUM_FIRED = 2;

// The 57 GenTL functions in the order of the function table, which is also the order of their
// resolution: X(group, sharing, name, (parameters), (arguments)).
//  group:   Core for the original set, whose absence reads as "not initialised"; Later for the
//           functions that later versions of the standard added, whose absence reads as "not
//           implemented" while a producer is loaded.
//  sharing: Plain for a forwarder that passes the call through; Shared for the six whose
//           forwarders keep the process-wide sharing of system, interface and device handles.
#define GENTL_FUNCTIONS(X)                                                                                             \
    X(Core, Plain, GCGetInfo, (std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer, std::size_t* piSize),      \
      (iInfoCmd, piType, pBuffer, piSize))                                                                             \
    X(Core, Plain, GCGetLastError, (GC_ERROR * piErrorCode, char* sErrText, std::size_t* piSize),                      \
      (piErrorCode, sErrText, piSize))                                                                                 \
    X(Core, Plain, GCInitLib, (), ())                                                                                  \
    X(Core, Plain, GCCloseLib, (), ())                                                                                 \
    X(Core, Plain, GCReadPort, (PORT_HANDLE hPort, std::uint64_t iAddress, void* pBuffer, std::size_t* piSize),        \
      (hPort, iAddress, pBuffer, piSize))                                                                              \
    X(Core, Plain, GCWritePort, (PORT_HANDLE hPort, std::uint64_t iAddress, const void* pBuffer, std::size_t* piSize), \
      (hPort, iAddress, pBuffer, piSize))                                                                              \
    X(Core, Plain, GCGetPortURL, (PORT_HANDLE hPort, char* sURL, std::size_t* piSize), (hPort, sURL, piSize))          \
    X(Core, Plain, GCGetPortInfo,                                                                                      \
      (PORT_HANDLE hPort, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer, std::size_t* piSize),           \
      (hPort, iInfoCmd, piType, pBuffer, piSize))                                                                      \
    X(Core, Plain, GCRegisterEvent, (EVENTSRC_HANDLE hEventSrc, std::int32_t iEventID, EVENT_HANDLE * phEvent),        \
      (hEventSrc, iEventID, phEvent))                                                                                  \
    X(Core, Plain, GCUnregisterEvent, (EVENTSRC_HANDLE hEventSrc, std::int32_t iEventID), (hEventSrc, iEventID))       \
    X(Core, Plain, EventGetData, (EVENT_HANDLE hEvent, void* pBuffer, std::size_t* piSize, std::uint64_t iTimeout),    \
      (hEvent, pBuffer, piSize, iTimeout))                                                                             \
    X(Core, Plain, EventGetDataInfo,                                                                                   \
      (EVENT_HANDLE hEvent, const void* pInBuffer, std::size_t iInSize, std::int32_t iInfoCmd, std::int32_t* piType,   \
       void* pOutBuffer, std::size_t* piOutSize),                                                                      \
      (hEvent, pInBuffer, iInSize, iInfoCmd, piType, pOutBuffer, piOutSize))                                           \
    X(Core, Plain, EventGetInfo,                                                                                       \
      (EVENT_HANDLE hEvent, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer, std::size_t* piSize),         \
      (hEvent, iInfoCmd, piType, pBuffer, piSize))                                                                     \
    X(Core, Plain, EventFlush, (EVENT_HANDLE hEvent), (hEvent))                                                        \
    X(Core, Plain, EventKill, (EVENT_HANDLE hEvent), (hEvent))                                                         \
    X(Core, Shared, TLOpen, (TL_HANDLE * phTL), (phTL))                                                                \
    X(Core, Shared, TLClose, (TL_HANDLE hTL), (hTL))                                                                   \
    X(Core, Plain, TLGetInfo,                                                                                          \
      (TL_HANDLE hTL, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer, std::size_t* piSize),               \
      (hTL, iInfoCmd, piType, pBuffer, piSize))                                                                        \
    X(Core, Plain, TLGetNumInterfaces, (TL_HANDLE hTL, std::uint32_t * piNumIfaces), (hTL, piNumIfaces))               \
    X(Core, Plain, TLGetInterfaceID, (TL_HANDLE hTL, std::uint32_t iIndex, char* sID, std::size_t* piSize),            \
      (hTL, iIndex, sID, piSize))                                                                                      \
    X(Core, Plain, TLGetInterfaceInfo,                                                                                 \
      (TL_HANDLE hTL, const char* sIfaceID, std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer,                \
       std::size_t* piSize),                                                                                           \
      (hTL, sIfaceID, iInfoCmd, piType, pBuffer, piSize))                                                              \
    X(Core, Shared, TLOpenInterface, (TL_HANDLE hTL, const char* sIfaceID, IF_HANDLE* phIface),                        \
      (hTL, sIfaceID, phIface))                                                                                        \
    X(Core, Plain, TLUpdateInterfaceList, (TL_HANDLE hTL, bool8_t * pbChanged, std::uint64_t iTimeout),                \
      (hTL, pbChanged, iTimeout))                                                                                      \
    X(Core, Shared, IFClose, (IF_HANDLE hIface), (hIface))                                                             \
    X(Core, Plain, IFGetInfo,                                                                                          \
      (IF_HANDLE hIface, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer, std::size_t* piSize),            \
      (hIface, iInfoCmd, piType, pBuffer, piSize))                                                                     \
    X(Core, Plain, IFGetNumDevices, (IF_HANDLE hIface, std::uint32_t * piNumDevices), (hIface, piNumDevices))          \
    X(Core, Plain, IFGetDeviceID, (IF_HANDLE hIface, std::uint32_t iIndex, char* sIDeviceID, std::size_t* piSize),     \
      (hIface, iIndex, sIDeviceID, piSize))                                                                            \
    X(Core, Plain, IFUpdateDeviceList, (IF_HANDLE hIface, bool8_t * pbChanged, std::uint64_t iTimeout),                \
      (hIface, pbChanged, iTimeout))                                                                                   \
    X(Core, Plain, IFGetDeviceInfo,                                                                                    \
      (IF_HANDLE hIface, const char* sDeviceID, std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer,            \
       std::size_t* piSize),                                                                                           \
      (hIface, sDeviceID, iInfoCmd, piType, pBuffer, piSize))                                                          \
    X(Core, Shared, IFOpenDevice,                                                                                      \
      (IF_HANDLE hIface, const char* sDeviceID, std::int32_t iOpenFlag, DEV_HANDLE* phDevice),                         \
      (hIface, sDeviceID, iOpenFlag, phDevice))                                                                        \
    X(Core, Plain, DevGetPort, (DEV_HANDLE hDevice, PORT_HANDLE * phRemoteDevice), (hDevice, phRemoteDevice))          \
    X(Core, Plain, DevGetNumDataStreams, (DEV_HANDLE hDevice, std::uint32_t * piNumDataStreams),                       \
      (hDevice, piNumDataStreams))                                                                                     \
    X(Core, Plain, DevGetDataStreamID,                                                                                 \
      (DEV_HANDLE hDevice, std::uint32_t iIndex, char* sDataStreamID, std::size_t* piSize),                            \
      (hDevice, iIndex, sDataStreamID, piSize))                                                                        \
    X(Core, Plain, DevOpenDataStream, (DEV_HANDLE hDevice, const char* sDataStreamID, DS_HANDLE* phDataStream),        \
      (hDevice, sDataStreamID, phDataStream))                                                                          \
    X(Core, Plain, DevGetInfo,                                                                                         \
      (DEV_HANDLE hDevice, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer, std::size_t* piSize),          \
      (hDevice, iInfoCmd, piType, pBuffer, piSize))                                                                    \
    X(Core, Shared, DevClose, (DEV_HANDLE hDevice), (hDevice))                                                         \
    X(Core, Plain, DSAnnounceBuffer,                                                                                   \
      (DS_HANDLE hDataStream, void* pBuffer, std::size_t iSize, void* pPrivate, BUFFER_HANDLE* phBuffer),              \
      (hDataStream, pBuffer, iSize, pPrivate, phBuffer))                                                               \
    X(Core, Plain, DSAllocAndAnnounceBuffer,                                                                           \
      (DS_HANDLE hDataStream, std::size_t iBufferSize, void* pPrivate, BUFFER_HANDLE* phBuffer),                       \
      (hDataStream, iBufferSize, pPrivate, phBuffer))                                                                  \
    X(Core, Plain, DSFlushQueue, (DS_HANDLE hDataStream, std::int32_t iOperation), (hDataStream, iOperation))          \
    X(Core, Plain, DSStartAcquisition, (DS_HANDLE hDataStream, std::int32_t iStartFlags, std::uint64_t iNumToAcquire), \
      (hDataStream, iStartFlags, iNumToAcquire))                                                                       \
    X(Core, Plain, DSStopAcquisition, (DS_HANDLE hDataStream, std::int32_t iStopFlags), (hDataStream, iStopFlags))     \
    X(Core, Plain, DSGetInfo,                                                                                          \
      (DS_HANDLE hDataStream, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer, std::size_t* piSize),       \
      (hDataStream, iInfoCmd, piType, pBuffer, piSize))                                                                \
    X(Core, Plain, DSGetBufferID, (DS_HANDLE hDataStream, std::uint32_t iIndex, BUFFER_HANDLE * phBuffer),             \
      (hDataStream, iIndex, phBuffer))                                                                                 \
    X(Core, Plain, DSClose, (DS_HANDLE hDataStream), (hDataStream))                                                    \
    X(Core, Plain, DSRevokeBuffer, (DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void** pBuffer, void** pPrivate),    \
      (hDataStream, hBuffer, pBuffer, pPrivate))                                                                       \
    X(Core, Plain, DSQueueBuffer, (DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer), (hDataStream, hBuffer))              \
    X(Core, Plain, DSGetBufferInfo,                                                                                    \
      (DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer,      \
       std::size_t* piSize),                                                                                           \
      (hDataStream, hBuffer, iInfoCmd, piType, pBuffer, piSize))                                                       \
    X(Later, Plain, GCGetNumPortURLs, (PORT_HANDLE hPort, std::uint32_t * piNumURLs), (hPort, piNumURLs))              \
    X(Later, Plain, GCGetPortURLInfo,                                                                                  \
      (PORT_HANDLE hPort, std::uint32_t iURLIndex, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer,        \
       std::size_t* piSize),                                                                                           \
      (hPort, iURLIndex, iInfoCmd, piType, pBuffer, piSize))                                                           \
    X(Later, Plain, GCReadPortStacked,                                                                                 \
      (PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY * pEntries, std::size_t * piNumEntries),                           \
      (hPort, pEntries, piNumEntries))                                                                                 \
    X(Later, Plain, GCWritePortStacked,                                                                                \
      (PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY * pEntries, std::size_t * piNumEntries),                           \
      (hPort, pEntries, piNumEntries))                                                                                 \
    X(Later, Plain, DSGetBufferChunkData,                                                                              \
      (DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, SINGLE_CHUNK_DATA * pChunkData, std::size_t * piNumChunks),       \
      (hDataStream, hBuffer, pChunkData, piNumChunks))                                                                 \
    X(Later, Plain, IFGetParentTL, (IF_HANDLE hIface, TL_HANDLE * phSystem), (hIface, phSystem))                       \
    X(Later, Plain, DevGetParentIF, (DEV_HANDLE hDevice, IF_HANDLE * phIface), (hDevice, phIface))                     \
    X(Later, Plain, DSGetParentDev, (DS_HANDLE hDataStream, DEV_HANDLE * phDevice), (hDataStream, phDevice))           \
    X(Later, Plain, DSGetNumBufferParts, (DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, std::uint32_t * piNumParts),   \
      (hDataStream, hBuffer, piNumParts))                                                                              \
    X(Later, Plain, DSGetBufferPartInfo,                                                                               \
      (DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, std::uint32_t iPartIndex, std::int32_t iInfoCmd,                  \
       std::int32_t * piType, void* pBuffer, std::size_t* piSize),                                                     \
      (hDataStream, hBuffer, iPartIndex, iInfoCmd, piType, pBuffer, piSize))

// The function type of each entry, as the producer exports it: GCInitLib_t and so on.
#define GENTL_DECLARE_FUNCTION_TYPE(group, sharing, name, params, args) using name##_t = GC_ERROR params;
// Only the name and parameters of each entry are used here. GCInitLib gives using GCInitLib_t =
// GC_ERROR (); and DSQueueBuffer gives using DSQueueBuffer_t = GC_ERROR (DS_HANDLE hDataStream,
// BUFFER_HANDLE hBuffer);. These are function types, not pointers, so a table entry holds a
// GCInitLib_t*. Of the 57 entries, 47 are Core and 10 are Later, and 6 are Shared.
GENTL_FUNCTIONS(GENTL_DECLARE_FUNCTION_TYPE)
#undef GENTL_DECLARE_FUNCTION_TYPE
