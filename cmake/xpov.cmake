# Helpers shared by src/, host/, tests/ and bench/.

# Keeps the sources of this platform: name_windows.cpp and the Windows HID backend
# (hid_windows*.cpp) build for Windows only, name_posix.cpp and hidraw*.cpp elsewhere only.
function(xpov_platform_sources var)
  if(WIN32)
    list(FILTER ${var} EXCLUDE REGEX "(_posix\\.cpp|/hidraw[^/]*\\.cpp)$")
  else()
    list(FILTER ${var} EXCLUDE REGEX "(_windows\\.cpp|/hid_windows[^/]*\\.cpp)$")
  endif()
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()

# One object library per subsystem, from every .cpp under its folder.
function(xpov_subsystem name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  xpov_platform_sources(srcs)
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC xpov_base Threads::Threads ${ARGN})
endfunction()

# A GoogleTest executable registered with ctest.
#   xpov_unit_test(NAME test_x SOURCES a.cpp b.cpp DEPS xpov_core xpsim)
# Each test case is a ctest of its own; cross built, one per program.
if(NOT XPOV_ONLY_PLUGIN)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # GoogleTest built from Debian's sources with this toolchain (cmake/googletest).
    add_subdirectory(${PROJECT_SOURCE_DIR}/cmake/googletest ${CMAKE_BINARY_DIR}/googletest)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()
# Under AddressSanitizer, every test runs with the LeakSanitizer suppressions of Mesa's own
# allocations (the simulated X-Plane draws with it).
set(XPOV_TEST_ENVIRONMENT "")
if(XPOV_SANITIZE MATCHES "address")
  set(XPOV_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endif()

function(xpov_unit_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/host/include ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(CMAKE_CROSSCOMPILING)
    # One Wine process per program: starting one costs far more than most tests do.
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "XPOV_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                         LABELS "windows;${T_LABELS}")
    return()
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "XPOV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(XPOV_TEST_ENVIRONMENT)
    # Set once ctest has read the discovered tests (see the labels below), with the
    # environment given to gtest_discover_tests.
    set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_environment.cmake)
    file(WRITE ${env_file}
         "if(${T_NAME}_TESTS)\n"
         "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES ENVIRONMENT\n"
         "    \"XPOV_SOURCE_DIR=${PROJECT_SOURCE_DIR};${XPOV_TEST_ENVIRONMENT}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
  endif()
  if(T_LABELS)
    # Not through PROPERTIES above: a list value loses all but its first element on the
    # way. Set on the discovered tests once ctest has read them.
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
    file(WRITE ${labels_file}
         "if(${T_NAME}_TESTS)\n"
         "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()
