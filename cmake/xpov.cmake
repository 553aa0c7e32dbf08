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

# Warnings as errors for our own code only: xpov_own_target_options gives them to every
# target defined below the folders it is given, once they are all defined.
set(XPOV_WARNINGS -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12's libstdc++ inlining at -O3 raises known false positives (string concatenation
  # as overlapping memcpy, sorted byte vectors as over-reads) that would break Release.
  list(APPEND XPOV_WARNINGS -Wno-restrict -Wno-stringop-overread)
endif()
function(xpov_own_target_options)
  foreach(dir IN LISTS ARGN)
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${dir})
      continue()
    endif()
    get_property(known DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
    list(FIND known ${PROJECT_SOURCE_DIR}/${dir} added)
    if(added GREATER_EQUAL 0)
      xpov_dir_target_options(${PROJECT_SOURCE_DIR}/${dir})
    endif()
  endforeach()
endfunction()
function(xpov_dir_target_options dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      set_property(TARGET ${t} APPEND PROPERTY COMPILE_OPTIONS ${XPOV_WARNINGS})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    xpov_dir_target_options(${sub})
  endforeach()
endfunction()

# X-Plane's platform macro, for code that includes the SDK declarations.
add_library(xpov_sdk_platform INTERFACE)
if(WIN32)
  target_compile_definitions(xpov_sdk_platform INTERFACE IBM=1)
else()
  target_compile_definitions(xpov_sdk_platform INTERFACE LIN=1)
endif()
# What the HID layer calls of the system.
if(WIN32)
  set(XPOV_HID_LIBS hid setupapi cfgmgr32 user32)
else()
  set(XPOV_HID_LIBS ${CMAKE_DL_LIBS})
endif()
# The modules' USB vendor id, for the code that tells them from other devices.
add_library(xpov_vendor_id INTERFACE)
target_compile_definitions(xpov_vendor_id INTERFACE XPOV_VENDOR_ID=${XPOV_VENDOR_ID})

# Each layer of src/ reaches its own headers through an include root that holds that
# layer's folder alone (a link to it), and sees another layer's headers only by linking
# that layer; so an include of a layer above, or of one it may not use, is not found.
#   xpov_layer_root(var name path): var is the root of src/<path>, named name.
function(xpov_layer_root var name path)
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  get_filename_component(parent ${root}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${path})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${path} ${root}/${path} SYMBOLIC)
  endif()
  set(${var} ${root} PARENT_SCOPE)
endfunction()

# One object library per layer, from every .cpp under src/<path> but those of the folders
# named after EXCLUDE (layers of their own), linking the layers it may use.
#   xpov_subsystem(xpov_device device EXCLUDE hid LINKS xpov_hid)
function(xpov_subsystem name path)
  cmake_parse_arguments(L "" "" "EXCLUDE;LINKS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${path}/*.cpp)
  foreach(sub IN LISTS L_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/src/${path}/${sub}/")
  endforeach()
  xpov_platform_sources(srcs)
  add_library(${name} OBJECT ${srcs})
  string(REGEX REPLACE "^xpov_" "" layer ${name})
  xpov_layer_root(root ${layer} ${path})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC xpov_base Threads::Threads ${L_LINKS})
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
  # Tests may name the vendor id, whatever they link.
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} xpov_vendor_id GTest::gtest GTest::gmock GTest::gtest_main
                        Threads::Threads)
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
