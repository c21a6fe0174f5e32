# Warnings are errors on every compiler; third-party code (GoogleTest) is built without
# these flags because they are attached per target. GCC, Clang and MinGW take the GNU
# flags, MSVC (and clang-cl, which takes its options) the equivalent ones.
add_library(grablink_warnings INTERFACE)
if(MSVC)
  # /wd4100: an unused parameter is no fault (as -Wno-unused-parameter).
  target_compile_options(grablink_warnings INTERFACE /W4 /WX /wd4100)
  # Standard conformance, C++ exceptions with unwinding, and sources read as UTF-8: for
  # everything built, as GCC does by default.
  add_compile_options(/permissive- /EHsc /utf-8)
  # The C runtime's getenv and strtol are used as they are, and <windows.h> defines no min
  # and max macros.
  add_compile_definitions(_CRT_SECURE_NO_WARNINGS NOMINMAX)
else()
  target_compile_options(grablink_warnings INTERFACE
    -Wall -Wextra -Werror -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Clang flags a printf-style call whose format falls back to "".
    target_compile_options(grablink_warnings INTERFACE -Wno-format-zero-length)
  endif()
endif()

if(MINGW)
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
