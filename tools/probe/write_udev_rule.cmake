# cmake -DPROBE=<xpov-probe> -DOUT=<file> -P write_udev_rule.cmake
get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND "${PROBE}" udev-rule OUTPUT_FILE "${OUT}.part" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}.part")
  message(FATAL_ERROR "${PROBE} udev-rule failed: ${rc}")
endif()
file(RENAME "${OUT}.part" "${OUT}")
