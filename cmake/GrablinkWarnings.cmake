# Warnings are errors on GCC and MinGW alike; third-party code (GoogleTest) is built
# without these flags because they are attached per target.
add_library(grablink_warnings INTERFACE)
target_compile_options(grablink_warnings INTERFACE
  -Wall -Wextra -Werror -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Clang (fuzzing build) flags a printf-style call whose format falls back to "".
  target_compile_options(grablink_warnings INTERFACE -Wno-format-zero-length)
endif()

if(WIN32)
  # Static C++ runtime: the DLLs and executables need nothing from MinGW at run time.
  add_link_options(-static)
endif()

# Visibility: only what a library marks for export leaves it.
function(grablink_hide_symbols target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
