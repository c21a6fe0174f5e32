# The host's library `zebhost` taken from an SDK folder instead of being built from host/:
#   <folder>/include/zeb/...                     the host's headers
#   <folder>/lib/libzebhost.so                   the library (Linux)
#   <folder>/lib/zebhost.dll + its import library (libzebhost.dll.a from MinGW, zebhost.lib
#                                                from MSVC) (Windows)
# Nothing is searched outside the folder (nor under a cross-compiler's root).
get_filename_component(GRABLINK_HOST_SDK "${GRABLINK_HOST_SDK}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
set(sdk_where NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH NO_CACHE)

find_path(sdk_include zeb/Log.h PATHS "${GRABLINK_HOST_SDK}/include" ${sdk_where})
if(NOT sdk_include)
  message(FATAL_ERROR "GRABLINK_HOST_SDK: no host headers (include/zeb/Log.h) in ${GRABLINK_HOST_SDK}")
endif()
# On Windows find_library finds the import library, which is what the linker takes.
find_library(sdk_library zebhost PATHS "${GRABLINK_HOST_SDK}/lib" ${sdk_where})
if(NOT sdk_library)
  message(FATAL_ERROR "GRABLINK_HOST_SDK: no host library zebhost in ${GRABLINK_HOST_SDK}/lib")
endif()

add_library(zebhost SHARED IMPORTED GLOBAL)
set_target_properties(zebhost PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${sdk_include}")
if(WIN32)
  find_file(sdk_dll zebhost.dll PATHS "${GRABLINK_HOST_SDK}/lib" "${GRABLINK_HOST_SDK}/bin" ${sdk_where})
  if(NOT sdk_dll)
    message(FATAL_ERROR "GRABLINK_HOST_SDK: no zebhost.dll in ${GRABLINK_HOST_SDK}/lib")
  endif()
  set_target_properties(zebhost PROPERTIES IMPORTED_IMPLIB "${sdk_library}" IMPORTED_LOCATION "${sdk_dll}")
else()
  set_target_properties(zebhost PROPERTIES IMPORTED_LOCATION "${sdk_library}")
endif()
message(STATUS "Host SDK: ${sdk_include}, ${sdk_library}")
