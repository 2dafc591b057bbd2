# velk_add_tool(<name> <source>... DESCRIPTION <one line> [LIBRARIES <lib>...])
#
# Builds the command-line tool <name> into tools/ of the build tree, installs
# it, makes its man page from its --help and --version (help2man) and adds
# the test <name>.info that both answer. A tool links the reading library
# unless LIBRARIES names others, and always velk_tool_info: its main starts
#   if (velk_tool_info_option(argc, argv, VELK_TOOL_NAME, help)) return 0;
# (tools/tool_info.h), which answers --help with `help` and --version with
# the library version, the same text in every tool.
include_guard(GLOBAL)

function(velk_add_tool name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "LIBRARIES")
  if(NOT arg_DESCRIPTION)
    message(FATAL_ERROR "velk_add_tool(${name}): DESCRIPTION, one line for the man page, is missing")
  endif()
  if(NOT arg_LIBRARIES)
    set(arg_LIBRARIES velkdaq)
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE velk_tool_info ${arg_LIBRARIES})
  target_compile_definitions(${name} PRIVATE VELK_TOOL_NAME="${name}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

  add_test(NAME ${name}.info
           COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${name}> -DNAME=${name} -DVERSION=${PROJECT_VERSION}
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_tool_info.cmake)

  if(VELK_MAN_PAGES)
    set(man ${PROJECT_BINARY_DIR}/man/${name}.1)
    add_custom_command(OUTPUT ${man}.gz
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                       COMMAND ${VELK_HELP2MAN} --no-info --section=1 "--name=${arg_DESCRIPTION}"
                               --output=${man} $<TARGET_FILE:${name}>
                       COMMAND gzip -9nf ${man}
                       DEPENDS ${name}
                       COMMENT "Man page of ${name}"
                       VERBATIM)
    add_custom_target(${name}.man ALL DEPENDS ${man}.gz)
    install(FILES ${man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  endif()
endfunction()
