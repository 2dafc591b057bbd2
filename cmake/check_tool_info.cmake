# Test of a tool's --help and --version (velk_add_tool): both exit 0 and
# write to standard output; --version names the tool and the version.
#   cmake -DTOOL=<path> -DNAME=<name> -DVERSION=<x.y.z> -P check_tool_info.cmake
execute_process(COMMAND ${TOOL} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^${NAME} \\(velkdaq\\) ${VERSION}\n")
  message(FATAL_ERROR "${NAME} --version: exit ${rc}, printed '${out}'")
endif()
execute_process(COMMAND ${TOOL} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^[Uu]sage: ${NAME} ")
  message(FATAL_ERROR "${NAME} --help: exit ${rc}, printed '${out}'")
endif()
