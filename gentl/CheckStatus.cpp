/*
 * Turns GenTL status codes into exceptions. GenTLStatusMessage maps a code to a fixed text.
 * CheckStatus throws std::runtime_error with that text for any code but success. CheckHandle
 * throws when a call returned a null handle, naming the function in the message; otherwise it
 * returns the handle, so the check can wrap the call inline.
 */
#include "gentl/CheckStatus.h"

#include <stdexcept>
#include <string>

namespace zeb::cam {

// The texts are string literals with static lifetime, so a caller may keep the pointer without
// owning or copying it.
const char* GenTLStatusMessage(GC_ERROR status)
{
    // The texts are the system's own, spelling included.
    switch (status) {
        case GC_ERR_SUCCESS:
            return "GenTL: Success";
        case GC_ERR_NOT_INITIALIZED:
            return "GenTL: Not Initialized";
        case GC_ERR_NOT_IMPLEMENTED:
            return "GenTL: Not Implemented";
        case GC_ERR_RESOURCE_IN_USE:
            return "GenTL: Resource In Use";
        case GC_ERR_ACCESS_DENIED:
            return "GenTL: Access Denied";
        case GC_ERR_INVALID_HANDLE:
            return "GenTL: Invalid Handle";
        case GC_ERR_INVALID_ID:
            return "GenTL: Invalid ID";
        case GC_ERR_NO_DATA:
            return "GenTL: No Data";
        case GC_ERR_INVALID_PARAMETER:
            return "GenTL: Invalid Parameter";
        case GC_ERR_IO:
            return "GenTL: IO";
        case GC_ERR_TIMEOUT:
            return "GenTL: Timeout";
        case GC_ERR_ABORT:
            return "GenTL: Abort";
        case GC_ERR_INVALID_BUFFER:
            return "GenTL: Invalid Buffer";
        case GC_ERR_NOT_AVAILABLE:
            return "GenTL: Not Available";
        case GC_ERR_INVALID_ADDRESS:
            return "GenTL: Inalid Address";
        case GC_ERR_BUFFER_TOO_SMALL:
            return "GenTL: Buffer Too Small";
        case GC_ERR_INVALID_INDEX:
            return "GenTL: Invalid Index";
        case GC_ERR_PARSING_CHUNK_DATA:
            return "GenTL: Error Parsing Chunk Data";
        case GC_ERR_INVALID_VALUE:
            return "GenTL: Invalid Value";
        case GC_ERR_RESOURCE_EXHAUSTED:
            return "GenTL: Resource Exausted";
        case GC_ERR_OUT_OF_MEMORY:
            return "GenTL: Out of memory";
        case GC_ERR_BUSY:
            return "GenTL: Busy";
        default:
            return "GenTL: Error";  // GC_ERR_ERROR, positive values, codes below -1022
    }
}

void CheckStatus(GC_ERROR status)
{
    // Success passes silently; any other code throws its text, for example GC_ERR_TIMEOUT gives
    // "GenTL: Timeout".
    if (status != GC_ERR_SUCCESS) throw std::runtime_error(GenTLStatusMessage(status));
}

// function is appended to a std::string, so it must point to NUL-terminated text. The handle comes
// back unchanged, so a call can be written as CheckHandle(open call, "name").
void* CheckHandle(void* handle, const char* function)
{
    if (handle == nullptr) throw std::runtime_error(std::string("GenTL: ") + function + " returned a null handle");
    return handle;
}

}  // namespace zeb::cam
