# rapidxml (Debian package librapidxml-dev) is header-only, and both targets parse with
# the same header. The MinGW toolchain searches only its own root, and /usr/include must
# not join a Windows build's include path, so the header is copied into the build tree.
if(NOT TARGET grablink_rapidxml)
  find_file(GRABLINK_RAPIDXML_HEADER rapidxml/rapidxml.hpp
            PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT GRABLINK_RAPIDXML_HEADER)
    message(FATAL_ERROR "rapidxml/rapidxml.hpp not found (Debian package librapidxml-dev)")
  endif()
  configure_file(${GRABLINK_RAPIDXML_HEADER} ${CMAKE_BINARY_DIR}/rapidxml-include/rapidxml/rapidxml.hpp COPYONLY)
  add_library(grablink_rapidxml INTERFACE)
  target_include_directories(grablink_rapidxml SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/rapidxml-include)
endif()
