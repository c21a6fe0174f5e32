/*
 * Implements the GenTL size protocol that every information query shares: a null buffer asks for
 * the size, and a buffer that is large enough receives the value.
 */
#include "info.h"

#include <cstring>

namespace gtlsim {

GC_ERROR WriteInfo(std::int32_t type, const void* value, std::size_t size, std::int32_t* piType, void* pBuffer,
                   std::size_t* piSize)
{
    if (piSize == nullptr || piType == nullptr) return GC_ERR_INVALID_PARAMETER;
    *piType = type;
    if (pBuffer == nullptr) {
        *piSize = size;
        return GC_ERR_SUCCESS;
    }
    if (*piSize < size) return GC_ERR_BUFFER_TOO_SMALL;
    std::memcpy(pBuffer, value, size);
    *piSize = size;
    return GC_ERR_SUCCESS;
}

GC_ERROR WriteString(const std::string& text, std::int32_t* piType, void* pBuffer, std::size_t* piSize)
{
    // The size counts the terminating null, so "abc" needs 4 bytes.
    return WriteInfo(INFO_DATATYPE_STRING, text.c_str(), text.size() + 1, piType, pBuffer, piSize);
}

}  // namespace gtlsim
