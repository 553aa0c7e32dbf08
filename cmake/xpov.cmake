# Helpers shared by src/, host/, tests/ and bench/.

# One object library per subsystem, from every .cpp under its folder.
function(xpov_subsystem name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/src/sdk/empty.cpp)
  endif()
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Threads::Threads ${ARGN})
endfunction()

# A GoogleTest executable registered with ctest.
#   xpov_unit_test(NAME test_x SOURCES a.cpp b.cpp DEPS xpov_core xpsim)
find_package(GTest REQUIRED)
include(GoogleTest)
function(xpov_unit_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;DEPS;LABELS" ${ARGN})
  # While several people work in one tree a test file may not be there yet; the test
  # script configures with XPOV_STRICT so nothing is skipped there.
  set(present)
  foreach(src IN LISTS T_SOURCES)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src} OR EXISTS ${src})
      list(APPEND present ${src})
    elseif(XPOV_STRICT)
      message(SEND_ERROR "${T_NAME}: missing source ${src}")
    else()
      message(WARNING "${T_NAME}: skipping missing source ${src}")
    endif()
  endforeach()
  if(NOT present)
    return()
  endif()
  set(T_SOURCES ${present})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/host/include ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}"
                       ENVIRONMENT "XPOV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
