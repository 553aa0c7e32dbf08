# X-Plane's Windows build resolves a plugin's SDK calls through XPLM_64.dll (XPLM*) and
# XPWidgets_64.dll (the widget calls), OpenGL through opengl32.dll. The module-definition
# files here list what our declarations in src/sdk/ name, so the import libraries the
# plugin links, and the simulated host's DLLs of the same names, follow those headers.

set(XPOV_SDK_DIR ${CMAKE_BINARY_DIR}/sdk)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/src/sdk/xplm.h ${PROJECT_SOURCE_DIR}/src/sdk/gl.h)

# Function names declared in a header of src/sdk/ that match the regular expression.
function(xpov_sdk_names out header pattern)
  file(READ ${PROJECT_SOURCE_DIR}/src/sdk/${header} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "[ *]${pattern}\\(" calls "${text}")
  set(names)
  foreach(call IN LISTS calls)
    string(REGEX REPLACE "^[ *]|\\($" "" name "${call}")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

xpov_sdk_names(XPOV_XPLM_NAMES xplm.h "XPLM[A-Za-z0-9_]*")
xpov_sdk_names(XPOV_XP_NAMES xplm.h "XP[A-Za-z0-9_]*")
list(REMOVE_ITEM XPOV_XP_NAMES ${XPOV_XPLM_NAMES})
set(XPOV_WIDGETS_NAMES ${XPOV_XP_NAMES})
xpov_sdk_names(XPOV_GL_NAMES gl.h "gl[A-Za-z0-9_]*")

# Writes <dir>/<name>.def for <dll> exporting the names; with FORWARD <module>, each export
# forwards to the same name in that module.
function(xpov_write_def path dll)
  cmake_parse_arguments(D "" "FORWARD" "NAMES" ${ARGN})
  set(text "LIBRARY ${dll}\nEXPORTS\n")
  foreach(name IN LISTS D_NAMES)
    if(D_FORWARD)
      string(APPEND text "  ${name} = ${D_FORWARD}.${name}\n")
    else()
      string(APPEND text "  ${name}\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${path} CONTENT "${text}" @ONLY)
endfunction()

# An import library target <name>_implib making lib<name>.a for <dll> (dlltool).
function(xpov_import_library name dll)
  set(def ${XPOV_SDK_DIR}/${name}.def)
  set(lib ${XPOV_SDK_DIR}/lib${name}.a)
  xpov_write_def(${def} ${dll} NAMES ${ARGN})
  add_custom_command(OUTPUT ${lib}
                     COMMAND ${CMAKE_DLLTOOL} -d ${def} -D ${dll} -l ${lib}
                     DEPENDS ${def} VERBATIM)
  add_custom_target(${name}_implib DEPENDS ${lib})
  set(XPOV_IMPLIB_${name} ${lib} PARENT_SCOPE)
endfunction()
