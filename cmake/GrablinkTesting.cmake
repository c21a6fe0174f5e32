# Test plumbing shared by every test folder.
#
# Windows executables run under Wine: CMAKE_CROSSCOMPILING_EMULATOR wraps every
# add_test command, and the Wine prefix lives in the build tree.
if(CMAKE_CROSSCOMPILING AND WIN32)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
endif()

# GoogleTest and GoogleMock are compiled from the sources that Debian's googletest
# package ships, for both targets, so that both link the same test framework.
macro(grablink_use_googletest)
  if(NOT TARGET gtest)
    set(GTEST_SRC /usr/src/googletest)
    if(NOT EXISTS ${GTEST_SRC}/CMakeLists.txt)
      message(FATAL_ERROR "GoogleTest sources not found in ${GTEST_SRC} (Debian package googletest)")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${GTEST_SRC} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  endif()
endmacro()

# grablink_add_test(<name> SOURCES ... [LIBS ...] [ENV VAR=value ...] [LABELS ...])
# One test executable is one ctest entry: under Wine each process start is costly,
# so suites are not split into one process per case.
function(grablink_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  grablink_use_googletest()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main grablink_warnings)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set(env "GRABLINK_BIN_DIR=${CMAKE_BINARY_DIR}/bin" "GRABLINK_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${T_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
