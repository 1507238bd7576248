# GoogleTest and GoogleMock from Debian's source package, built with the cross compiler.
set(TAVLO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${TAVLO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# The headers nearly every test source starts with, compiled once per tree and
# shared by every test executable.
file(WRITE ${CMAKE_BINARY_DIR}/tavlo_test_headers.cpp "")
add_library(tavlo_test_headers STATIC ${CMAKE_BINARY_DIR}/tavlo_test_headers.cpp)
target_link_libraries(tavlo_test_headers PRIVATE tavlo_options GTest::gmock)
target_precompile_headers(tavlo_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h>)

# Linked into every test program as an object, so that its listener registers
# itself: a test past its bound is named and ended before CTest's limit.
add_library(tavlo_test_watchdog OBJECT ${CMAKE_SOURCE_DIR}/tests/support/TestWatchdog.cpp)
target_link_libraries(tavlo_test_watchdog PRIVATE tavlo_options GTest::gtest)

# tavlo_add_test(NAME name SOURCES ... LIBS ... LABELS ... [LOCKS ...] [EMULATOR ...] [NO_MAIN])
# One test executable; each of its tests becomes a CTest test of its own
# process, listed when CTest runs (the listing runs under Wine, not at build
# time). LOCKS names shared resources (the screen, a registry key) that tests
# of several executables must not use at the same time. EMULATOR: the command
# that runs the program (its listing included) in place of the Wine runner.
# NO_MAIN: the sources bring their own main.
function(tavlo_add_test)
  cmake_parse_arguments(T "NO_MAIN" "NAME" "SOURCES;LIBS;LABELS;LOCKS;EMULATOR" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES} $<TARGET_OBJECTS:tavlo_test_watchdog>)
  if(T_NO_MAIN)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tavlo_options GTest::gmock)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tavlo_options GTest::gmock_main)
  endif()
  target_precompile_headers(${T_NAME} REUSE_FROM tavlo_test_headers)
  if(T_EMULATOR)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${T_EMULATOR}")
  endif()
  # Three bounds, each shorter than the next, so that a test that hangs is
  # named: the program's watchdog (240 s a test), the Wine runner's limit on
  # the program (TAVLO_RUN_LIMIT), CTest's time-out.
  set(properties LABELS "${T_LABELS}" TIMEOUT 300 ENVIRONMENT TAVLO_RUN_LIMIT=270)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${properties})
  if(T_LOCKS)
    # Locks are set once the tests are listed: a list-valued property does not
    # survive the listing's own argument passing.
    set(locks_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_locks.cmake)
    file(WRITE ${locks_file}
      "foreach(test IN LISTS ${T_NAME}_TESTS)\n"
      "  set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK \"${T_LOCKS}\")\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${locks_file})
  endif()
endfunction()
