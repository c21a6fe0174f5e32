# zlib for both targets, as one interface target: the system library natively (Debian
# zlib1g-dev), MinGW's static archive on Windows (libz-mingw-w64-dev), so that nothing
# built with it needs a zlib DLL beside it.
if(NOT TARGET grablink_zlib)
  add_library(grablink_zlib INTERFACE)
  if(WIN32)
    find_library(GRABLINK_ZLIB_STATIC NAMES libz.a)
    find_path(GRABLINK_ZLIB_INCLUDE zlib.h)
    if(NOT GRABLINK_ZLIB_STATIC OR NOT GRABLINK_ZLIB_INCLUDE)
      message(FATAL_ERROR "MinGW zlib not found (Debian package libz-mingw-w64-dev)")
    endif()
    target_include_directories(grablink_zlib INTERFACE ${GRABLINK_ZLIB_INCLUDE})
    target_link_libraries(grablink_zlib INTERFACE ${GRABLINK_ZLIB_STATIC})
  else()
    find_package(ZLIB REQUIRED)
    target_link_libraries(grablink_zlib INTERFACE ZLIB::ZLIB)
  endif()
endif()
