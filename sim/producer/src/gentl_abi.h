// The GenTL C interface as the simulated producer exports it: types, the values it uses and
// the list of its 57 functions. The simulator keeps its own declarations, independent of the
// plug-in's, so that a mismatch between the two shows up in the tests instead of being hidden
// behind one shared header.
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
using bool8_t = std::uint8_t;

#pragma pack(push, 1)
// The three records are byte-packed, so their layout does not depend on compiler padding. With
// these members the packed layout equals the natural one on 32- and 64-bit targets, because each
// member starts at a multiple of its own size. For example, the stack entry is 8 + 8 + 8 = 24
// bytes on a 64-bit target. This first record is the data of an EVENT_NEW_BUFFER event.
struct EVENT_NEW_BUFFER_DATA {
    // The handle that DSAnnounceBuffer or DSAllocAndAnnounceBuffer handed back for the buffer that
    // was filled.
    BUFFER_HANDLE BufferHandle;
    // The pPrivate value given when that buffer was announced.
    void* pUserPointer;
};
// One register access of GCReadPortStacked or GCWritePortStacked. Those functions take an array of
// these entries together with a count through piNumEntries.
struct PORT_REGISTER_STACK_ENTRY {
    // Register address, in the same address space as GCReadPort's iAddress.
    std::uint64_t Address;
    // Memory that a read fills or a write takes its bytes from; it must hold at least Size bytes.
    void* pBuffer;
    std::size_t Size;
};
// One chunk in a buffer. DSGetBufferChunkData fills an array of these and reports the count
// through piNumChunks.
struct SINGLE_CHUNK_DATA {
    std::uint64_t ChunkID;
    // A signed byte offset, so its type is ptrdiff_t, while the length after it is an unsigned
    // size_t.
    std::ptrdiff_t ChunkOffset;
    std::size_t ChunkLength;
};
#pragma pack(pop)

namespace gtlsim {

// Status codes that every listed function returns as GC_ERROR: 0 for success and a negative value
// for each error. The errors run without a gap from -1001 to -1022, so a result below 0 separates
// every one of them from GC_ERR_SUCCESS.
enum : GC_ERROR {
    GC_ERR_SUCCESS = 0,
    GC_ERR_ERROR = -1001,
    GC_ERR_NOT_INITIALIZED = -1002,
    GC_ERR_NOT_IMPLEMENTED = -1003,
    GC_ERR_RESOURCE_IN_USE = -1004,
    GC_ERR_ACCESS_DENIED = -1005,
    GC_ERR_INVALID_HANDLE = -1006,
    GC_ERR_INVALID_ID = -1007,
    GC_ERR_NO_DATA = -1008,
    GC_ERR_INVALID_PARAMETER = -1009,
    GC_ERR_IO = -1010,
    GC_ERR_TIMEOUT = -1011,
    GC_ERR_ABORT = -1012,
    GC_ERR_INVALID_BUFFER = -1013,
    GC_ERR_NOT_AVAILABLE = -1014,
    GC_ERR_INVALID_ADDRESS = -1015,
    GC_ERR_BUFFER_TOO_SMALL = -1016,
    GC_ERR_INVALID_INDEX = -1017,
    GC_ERR_PARSING_CHUNK_DATA = -1018,
    GC_ERR_INVALID_VALUE = -1019,
    GC_ERR_RESOURCE_EXHAUSTED = -1020,
    GC_ERR_OUT_OF_MEMORY = -1021,
    GC_ERR_BUSY = -1022,
};

// All 64 bits set, the largest uint64_t value, as taken by the uint64_t timeout parameters such as
// TLUpdateInterfaceList's and EventGetData's iTimeout. Added to a clock reading it would overflow,
// so it must be tested for before a timeout is turned into a deadline.
constexpr std::uint64_t GENTL_INFINITE = 0xFFFFFFFFFFFFFFFFull;

// Type codes that the info functions write through piType, telling the caller how to read what was
// placed in pBuffer and piSize. They run from 0 to 13 without a gap.
enum : std::int32_t {
    INFO_DATATYPE_UNKNOWN = 0,
    INFO_DATATYPE_STRING = 1,
    INFO_DATATYPE_STRINGLIST = 2,
    INFO_DATATYPE_INT16 = 3,
    INFO_DATATYPE_UINT16 = 4,
    INFO_DATATYPE_INT32 = 5,
    INFO_DATATYPE_UINT32 = 6,
    INFO_DATATYPE_INT64 = 7,
    INFO_DATATYPE_UINT64 = 8,
    INFO_DATATYPE_FLOAT64 = 9,
    INFO_DATATYPE_PTR = 10,
    INFO_DATATYPE_BOOL8 = 11,
    INFO_DATATYPE_SIZET = 12,
    INFO_DATATYPE_BUFFER = 13,
};

// Open modes for IFOpenDevice's iOpenFlag. Only 2, 3 and 4 have names here, so a flag of 0 or 1
// matches none of them.
enum : std::int32_t {
    DEVICE_ACCESS_READONLY = 2,
    DEVICE_ACCESS_CONTROL = 3,
    DEVICE_ACCESS_EXCLUSIVE = 4,
};

// Values reported for DEVICE_INFO_ACCESS_STATUS. Only 1 and 5 are named; the values in between
// have no name in this file.
enum : std::int32_t {
    DEVICE_ACCESS_STATUS_READWRITE = 1,
    DEVICE_ACCESS_STATUS_OPEN_READWRITE = 5,
};

// Operations for DSFlushQueue's iOperation, numbered 0 through 4.
enum : std::int32_t {
    ACQ_QUEUE_INPUT_TO_OUTPUT = 0,
    ACQ_QUEUE_OUTPUT_DISCARD = 1,
    ACQ_QUEUE_ALL_TO_INPUT = 2,
    ACQ_QUEUE_UNQUEUED_TO_INPUT = 3,
    ACQ_QUEUE_ALL_DISCARD = 4,
};

// Flags for DSStopAcquisition's iStopFlags: 0 for the default stop, 1 for the kill flag.
enum : std::int32_t {
    ACQ_STOP_FLAGS_DEFAULT = 0,
    ACQ_STOP_FLAGS_KILL = 1,
};

// The one event type named here, for GCRegisterEvent's iEventID; its data is an
// EVENT_NEW_BUFFER_DATA record.
enum : std::int32_t {
    EVENT_NEW_BUFFER = 1,
};

// Commands for EventGetInfo. They describe the event object itself, such as how many events are
// queued or fired, rather than one event's data.
enum : std::int32_t {
    EVENT_EVENT_TYPE = 0,
    EVENT_NUM_IN_QUEUE = 1,
    EVENT_NUM_FIRED = 2,
    EVENT_SIZE_MAX = 3,
    EVENT_INFO_DATA_SIZE_MAX = 4,
};

// Commands for EventGetDataInfo, which reads one field out of event data that the caller passes
// back in pInBuffer and iInSize.
enum : std::int32_t {
    EVENT_DATA_ID = 0,
    EVENT_DATA_VALUE = 1,
    EVENT_DATA_NUMID = 2,
};

// Commands for TLGetInfo and GCGetInfo, numbered 0 through 10. GCGetInfo has no handle parameter,
// so it can answer before TLOpen. In this simulator, TLGetInfo answers through TransportInfo.
enum : std::int32_t {
    TL_INFO_ID = 0,
    TL_INFO_VENDOR = 1,
    TL_INFO_MODEL = 2,
    TL_INFO_VERSION = 3,
    TL_INFO_TLTYPE = 4,
    TL_INFO_NAME = 5,
    TL_INFO_PATHNAME = 6,
    TL_INFO_DISPLAYNAME = 7,
    TL_INFO_CHAR_ENCODING = 8,
    TL_INFO_GENTL_VER_MAJOR = 9,
    TL_INFO_GENTL_VER_MINOR = 10,
};

// Commands for IFGetInfo and TLGetInterfaceInfo. The latter takes the interface by ID string
// rather than by handle, so these can be read before TLOpenInterface.
enum : std::int32_t {
    INTERFACE_INFO_ID = 0,
    INTERFACE_INFO_DISPLAYNAME = 1,
    INTERFACE_INFO_TLTYPE = 2,
};

// Commands for IFGetDeviceInfo, which takes a device ID string, and DevGetInfo, which takes an
// open handle; numbered 0 through 9.
enum : std::int32_t {
    DEVICE_INFO_ID = 0,
    DEVICE_INFO_VENDOR = 1,
    DEVICE_INFO_MODEL = 2,
    DEVICE_INFO_TLTYPE = 3,
    DEVICE_INFO_DISPLAYNAME = 4,
    DEVICE_INFO_ACCESS_STATUS = 5,
    DEVICE_INFO_USER_DEFINED_NAME = 6,
    DEVICE_INFO_SERIAL_NUMBER = 7,
    DEVICE_INFO_VERSION = 8,
    DEVICE_INFO_TIMESTAMP_FREQUENCY = 9,
};

// Commands for DSGetInfo on an open stream handle, numbered 0 through 13 without a gap.
enum : std::int32_t {
    STREAM_INFO_ID = 0,
    STREAM_INFO_NUM_DELIVERED = 1,
    STREAM_INFO_NUM_UNDERRUN = 2,
    STREAM_INFO_NUM_ANNOUNCED = 3,
    STREAM_INFO_NUM_QUEUED = 4,
    STREAM_INFO_NUM_AWAIT_DELIVERY = 5,
    STREAM_INFO_NUM_STARTED = 6,
    STREAM_INFO_PAYLOAD_SIZE = 7,
    STREAM_INFO_IS_GRABBING = 8,
    STREAM_INFO_DEFINES_PAYLOADSIZE = 9,
    STREAM_INFO_TLTYPE = 10,
    STREAM_INFO_NUM_CHUNKS_MAX = 11,
    STREAM_INFO_BUF_ANNOUNCE_MIN = 12,
    STREAM_INFO_BUF_ALIGNMENT = 13,
};

// Commands for DSGetBufferInfo, numbered 0 through 30 without a gap. The function takes both the
// stream handle and the buffer handle, so a buffer is always asked about through its stream.
enum : std::int32_t {
    BUFFER_INFO_BASE = 0,
    BUFFER_INFO_SIZE = 1,
    BUFFER_INFO_USER_PTR = 2,
    BUFFER_INFO_TIMESTAMP = 3,
    BUFFER_INFO_NEW_DATA = 4,
    BUFFER_INFO_IS_QUEUED = 5,
    BUFFER_INFO_IS_ACQUIRING = 6,
    BUFFER_INFO_IS_INCOMPLETE = 7,
    BUFFER_INFO_TLTYPE = 8,
    BUFFER_INFO_SIZE_FILLED = 9,
    BUFFER_INFO_WIDTH = 10,
    BUFFER_INFO_HEIGHT = 11,
    BUFFER_INFO_XOFFSET = 12,
    BUFFER_INFO_YOFFSET = 13,
    BUFFER_INFO_XPADDING = 14,
    BUFFER_INFO_YPADDING = 15,
    BUFFER_INFO_FRAMEID = 16,
    BUFFER_INFO_IMAGEPRESENT = 17,
    BUFFER_INFO_IMAGEOFFSET = 18,
    BUFFER_INFO_PAYLOADTYPE = 19,
    BUFFER_INFO_PIXELFORMAT = 20,
    BUFFER_INFO_PIXELFORMAT_NAMESPACE = 21,
    BUFFER_INFO_DELIVERED_IMAGEHEIGHT = 22,
    BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE = 23,
    BUFFER_INFO_CHUNKLAYOUTID = 24,
    BUFFER_INFO_FILENAME = 25,
    BUFFER_INFO_PIXEL_ENDIANNESS = 26,
    BUFFER_INFO_DATA_SIZE = 27,
    BUFFER_INFO_TIMESTAMP_NS = 28,
    BUFFER_INFO_DATA_LARGER_THAN_BUFFER = 29,
    BUFFER_INFO_CONTAINS_CHUNKDATA = 30,
};

// Commands for GCGetPortInfo, numbered 0 through 12. Its PORT_HANDLE can be the one DevGetPort
// hands back for the remote device.
enum : std::int32_t {
    PORT_INFO_ID = 0,
    PORT_INFO_VENDOR = 1,
    PORT_INFO_MODEL = 2,
    PORT_INFO_TLTYPE = 3,
    PORT_INFO_MODULE = 4,
    PORT_INFO_LITTLE_ENDIAN = 5,
    PORT_INFO_BIG_ENDIAN = 6,
    PORT_INFO_ACCESS_READ = 7,
    PORT_INFO_ACCESS_WRITE = 8,
    PORT_INFO_ACCESS_NA = 9,
    PORT_INFO_ACCESS_NI = 10,
    PORT_INFO_VERSION = 11,
    PORT_INFO_PORTNAME = 12,
};

// Commands for GCGetPortURLInfo, which picks one URL by iURLIndex, below the count that
// GCGetNumPortURLs reports.
enum : std::int32_t {
    URL_INFO_URL = 0,
    URL_INFO_SCHEMA_VER_MAJOR = 1,
    URL_INFO_SCHEMA_VER_MINOR = 2,
    URL_INFO_FILE_VER_MAJOR = 3,
    URL_INFO_FILE_VER_MINOR = 4,
    URL_INFO_FILE_VER_SUBMINOR = 5,
    // The numbering skips 6, so no command here has that value.
    URL_INFO_FILE_REGISTER_ADDRESS = 7,
    URL_INFO_FILE_SIZE = 8,
    URL_INFO_SCHEME = 9,
    URL_INFO_FILENAME = 10,
};

// Commands for DSGetBufferPartInfo, which picks one part by iPartIndex, below the count that
// DSGetNumBufferParts reports for the same buffer.
enum : std::int32_t {
    BUFFER_PART_INFO_BASE = 0,
    BUFFER_PART_INFO_DATA_SIZE = 1,
    BUFFER_PART_INFO_DATA_TYPE = 2,
    BUFFER_PART_INFO_DATA_FORMAT = 3,
    BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE = 4,
    BUFFER_PART_INFO_WIDTH = 5,
    BUFFER_PART_INFO_HEIGHT = 6,
};

}  // namespace gtlsim

// The 57 GenTL functions: X(group, name, (parameters), (arguments)). The groups select what a
// variant of the simulator exports: `init`, `close`, `flush` and `porturl` are the single
// functions that variants leave out, `core` the rest of the original set, `later` the functions added by later
// versions of the standard.
#define GTLSIM_GENTL_FUNCTIONS(X)                                                                                      \
    X(core, GCGetInfo, (std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer, std::size_t* piSize),             \
      (iInfoCmd, piType, pBuffer, piSize))                                                                             \
    X(core, GCGetLastError, (GC_ERROR * piErrorCode, char* sErrText, std::size_t* piSize),                             \
      (piErrorCode, sErrText, piSize))                                                                                 \
    X(init, GCInitLib, (), ())                                                                                         \
    X(close, GCCloseLib, (), ())                                                                                       \
    X(core, GCReadPort, (PORT_HANDLE hPort, std::uint64_t iAddress, void* pBuffer, std::size_t* piSize),               \
      (hPort, iAddress, pBuffer, piSize))                                                                              \
    X(core, GCWritePort, (PORT_HANDLE hPort, std::uint64_t iAddress, const void* pBuffer, std::size_t* piSize),        \
      (hPort, iAddress, pBuffer, piSize))                                                                              \
    X(porturl, GCGetPortURL, (PORT_HANDLE hPort, char* sURL, std::size_t* piSize), (hPort, sURL, piSize))              \
    X(core, GCGetPortInfo,                                                                                             \
      (PORT_HANDLE hPort, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer, std::size_t* piSize),           \
      (hPort, iInfoCmd, piType, pBuffer, piSize))                                                                      \
    X(core, GCRegisterEvent, (EVENTSRC_HANDLE hEventSrc, std::int32_t iEventID, EVENT_HANDLE * phEvent),               \
      (hEventSrc, iEventID, phEvent))                                                                                  \
    X(core, GCUnregisterEvent, (EVENTSRC_HANDLE hEventSrc, std::int32_t iEventID), (hEventSrc, iEventID))              \
    X(core, EventGetData, (EVENT_HANDLE hEvent, void* pBuffer, std::size_t* piSize, std::uint64_t iTimeout),           \
      (hEvent, pBuffer, piSize, iTimeout))                                                                             \
    X(core, EventGetDataInfo,                                                                                          \
      (EVENT_HANDLE hEvent, const void* pInBuffer, std::size_t iInSize, std::int32_t iInfoCmd, std::int32_t* piType,   \
       void* pOutBuffer, std::size_t* piOutSize),                                                                      \
      (hEvent, pInBuffer, iInSize, iInfoCmd, piType, pOutBuffer, piOutSize))                                           \
    X(core, EventGetInfo,                                                                                              \
      (EVENT_HANDLE hEvent, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer, std::size_t* piSize),         \
      (hEvent, iInfoCmd, piType, pBuffer, piSize))                                                                     \
    X(flush, EventFlush, (EVENT_HANDLE hEvent), (hEvent))                                                              \
    X(core, EventKill, (EVENT_HANDLE hEvent), (hEvent))                                                                \
    X(core, TLOpen, (TL_HANDLE * phTL), (phTL))                                                                        \
    X(core, TLClose, (TL_HANDLE hTL), (hTL))                                                                           \
    X(core, TLGetInfo,                                                                                                 \
      (TL_HANDLE hTL, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer, std::size_t* piSize),               \
      (hTL, iInfoCmd, piType, pBuffer, piSize))                                                                        \
    X(core, TLGetNumInterfaces, (TL_HANDLE hTL, std::uint32_t * piNumIfaces), (hTL, piNumIfaces))                      \
    X(core, TLGetInterfaceID, (TL_HANDLE hTL, std::uint32_t iIndex, char* sID, std::size_t* piSize),                   \
      (hTL, iIndex, sID, piSize))                                                                                      \
    X(core, TLGetInterfaceInfo,                                                                                        \
      (TL_HANDLE hTL, const char* sIfaceID, std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer,                \
       std::size_t* piSize),                                                                                           \
      (hTL, sIfaceID, iInfoCmd, piType, pBuffer, piSize))                                                              \
    X(core, TLOpenInterface, (TL_HANDLE hTL, const char* sIfaceID, IF_HANDLE* phIface), (hTL, sIfaceID, phIface))      \
    X(core, TLUpdateInterfaceList, (TL_HANDLE hTL, bool8_t * pbChanged, std::uint64_t iTimeout),                       \
      (hTL, pbChanged, iTimeout))                                                                                      \
    X(core, IFClose, (IF_HANDLE hIface), (hIface))                                                                     \
    X(core, IFGetInfo,                                                                                                 \
      (IF_HANDLE hIface, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer, std::size_t* piSize),            \
      (hIface, iInfoCmd, piType, pBuffer, piSize))                                                                     \
    X(core, IFGetNumDevices, (IF_HANDLE hIface, std::uint32_t * piNumDevices), (hIface, piNumDevices))                 \
    X(core, IFGetDeviceID, (IF_HANDLE hIface, std::uint32_t iIndex, char* sIDeviceID, std::size_t* piSize),            \
      (hIface, iIndex, sIDeviceID, piSize))                                                                            \
    X(core, IFUpdateDeviceList, (IF_HANDLE hIface, bool8_t * pbChanged, std::uint64_t iTimeout),                       \
      (hIface, pbChanged, iTimeout))                                                                                   \
    X(core, IFGetDeviceInfo,                                                                                           \
      (IF_HANDLE hIface, const char* sDeviceID, std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer,            \
       std::size_t* piSize),                                                                                           \
      (hIface, sDeviceID, iInfoCmd, piType, pBuffer, piSize))                                                          \
    X(core, IFOpenDevice, (IF_HANDLE hIface, const char* sDeviceID, std::int32_t iOpenFlag, DEV_HANDLE* phDevice),     \
      (hIface, sDeviceID, iOpenFlag, phDevice))                                                                        \
    X(core, DevGetPort, (DEV_HANDLE hDevice, PORT_HANDLE * phRemoteDevice), (hDevice, phRemoteDevice))                 \
    X(core, DevGetNumDataStreams, (DEV_HANDLE hDevice, std::uint32_t * piNumDataStreams), (hDevice, piNumDataStreams)) \
    X(core, DevGetDataStreamID, (DEV_HANDLE hDevice, std::uint32_t iIndex, char* sDataStreamID, std::size_t* piSize),  \
      (hDevice, iIndex, sDataStreamID, piSize))                                                                        \
    X(core, DevOpenDataStream, (DEV_HANDLE hDevice, const char* sDataStreamID, DS_HANDLE* phDataStream),               \
      (hDevice, sDataStreamID, phDataStream))                                                                          \
    X(core, DevGetInfo,                                                                                                \
      (DEV_HANDLE hDevice, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer, std::size_t* piSize),          \
      (hDevice, iInfoCmd, piType, pBuffer, piSize))                                                                    \
    X(core, DevClose, (DEV_HANDLE hDevice), (hDevice))                                                                 \
    X(core, DSAnnounceBuffer,                                                                                          \
      (DS_HANDLE hDataStream, void* pBuffer, std::size_t iSize, void* pPrivate, BUFFER_HANDLE* phBuffer),              \
      (hDataStream, pBuffer, iSize, pPrivate, phBuffer))                                                               \
    X(core, DSAllocAndAnnounceBuffer,                                                                                  \
      (DS_HANDLE hDataStream, std::size_t iBufferSize, void* pPrivate, BUFFER_HANDLE* phBuffer),                       \
      (hDataStream, iBufferSize, pPrivate, phBuffer))                                                                  \
    X(core, DSFlushQueue, (DS_HANDLE hDataStream, std::int32_t iOperation), (hDataStream, iOperation))                 \
    X(core, DSStartAcquisition, (DS_HANDLE hDataStream, std::int32_t iStartFlags, std::uint64_t iNumToAcquire),        \
      (hDataStream, iStartFlags, iNumToAcquire))                                                                       \
    X(core, DSStopAcquisition, (DS_HANDLE hDataStream, std::int32_t iStopFlags), (hDataStream, iStopFlags))            \
    X(core, DSGetInfo,                                                                                                 \
      (DS_HANDLE hDataStream, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer, std::size_t* piSize),       \
      (hDataStream, iInfoCmd, piType, pBuffer, piSize))                                                                \
    X(core, DSGetBufferID, (DS_HANDLE hDataStream, std::uint32_t iIndex, BUFFER_HANDLE * phBuffer),                    \
      (hDataStream, iIndex, phBuffer))                                                                                 \
    X(core, DSClose, (DS_HANDLE hDataStream), (hDataStream))                                                           \
    X(core, DSRevokeBuffer, (DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void** pBuffer, void** pPrivate),           \
      (hDataStream, hBuffer, pBuffer, pPrivate))                                                                       \
    X(core, DSQueueBuffer, (DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer), (hDataStream, hBuffer))                     \
    X(core, DSGetBufferInfo,                                                                                           \
      (DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer,      \
       std::size_t* piSize),                                                                                           \
      (hDataStream, hBuffer, iInfoCmd, piType, pBuffer, piSize))                                                       \
    X(later, GCGetNumPortURLs, (PORT_HANDLE hPort, std::uint32_t * piNumURLs), (hPort, piNumURLs))                     \
    X(later, GCGetPortURLInfo,                                                                                         \
      (PORT_HANDLE hPort, std::uint32_t iURLIndex, std::int32_t iInfoCmd, std::int32_t * piType, void* pBuffer,        \
       std::size_t* piSize),                                                                                           \
      (hPort, iURLIndex, iInfoCmd, piType, pBuffer, piSize))                                                           \
    X(later, GCReadPortStacked, (PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY * pEntries, std::size_t * piNumEntries), \
      (hPort, pEntries, piNumEntries))                                                                                 \
    X(later, GCWritePortStacked,                                                                                       \
      (PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY * pEntries, std::size_t * piNumEntries),                           \
      (hPort, pEntries, piNumEntries))                                                                                 \
    X(later, DSGetBufferChunkData,                                                                                     \
      (DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, SINGLE_CHUNK_DATA * pChunkData, std::size_t * piNumChunks),       \
      (hDataStream, hBuffer, pChunkData, piNumChunks))                                                                 \
    X(later, IFGetParentTL, (IF_HANDLE hIface, TL_HANDLE * phSystem), (hIface, phSystem))                              \
    X(later, DevGetParentIF, (DEV_HANDLE hDevice, IF_HANDLE * phIface), (hDevice, phIface))                            \
    X(later, DSGetParentDev, (DS_HANDLE hDataStream, DEV_HANDLE * phDevice), (hDataStream, phDevice))                  \
    X(later, DSGetNumBufferParts, (DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, std::uint32_t * piNumParts),          \
      (hDataStream, hBuffer, piNumParts))                                                                              \
    X(later, DSGetBufferPartInfo,                                                                                      \
      (DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, std::uint32_t iPartIndex, std::int32_t iInfoCmd,                  \
       std::int32_t * piType, void* pBuffer, std::size_t* piSize),                                                     \
      (hDataStream, hBuffer, iPartIndex, iInfoCmd, piType, pBuffer, piSize))

namespace gtlsim {

// The simulator's implementation of each GenTL function; the exported C names forward here.
#define GTLSIM_DECLARE(group, name, params, args) GC_ERROR name params;
// Expands to one declaration inside gtlsim for each of the 57 listed functions: 43 in core, one
// each in init, close, flush and porturl, and 10 in later. The declarations and the exports come
// from the same list. A definition whose parameters differ from its entry therefore declares a
// different overload, and the export's forwarding call fails to link rather than reaching the
// wrong function. Every handle type is void*, so the compiler accepts any handle in any handle
// parameter.
GTLSIM_GENTL_FUNCTIONS(GTLSIM_DECLARE)
#undef GTLSIM_DECLARE

}  // namespace gtlsim
