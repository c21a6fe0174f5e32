// Information queries: the GenTL size protocol for typed values and strings, and the facts
// that several modules report alike.
#pragma once

#include "gentl_abi.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace gtlsim {

// The vendor, transport layer type and version that the library, its modules and ports report.
constexpr const char* kVendor = "Euresys (simulated)";
constexpr const char* kTransportType = "CL";
constexpr const char* kVersion = "1.0";

// With a null buffer, writes the needed size; otherwise copies the value when the buffer is
// large enough (GC_ERR_BUFFER_TOO_SMALL when not). The type is written either way.
GC_ERROR WriteInfo(std::int32_t type, const void* value, std::size_t size, std::int32_t* piType, void* pBuffer,
                   std::size_t* piSize);
GC_ERROR WriteString(const std::string& text, std::int32_t* piType, void* pBuffer, std::size_t* piSize);
template <class T>
GC_ERROR WriteValue(std::int32_t type, T value, std::int32_t* piType, void* pBuffer, std::size_t* piSize)
{
    return WriteInfo(type, &value, sizeof value, piType, pBuffer, piSize);
}

}  // namespace gtlsim
