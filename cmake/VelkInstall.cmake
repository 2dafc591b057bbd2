# What `cmake --install` puts where (GNUInstallDirs), in three components that
# are also the Debian packages (cmake/VelkPackage.cmake):
#   runtime  libvelkdaq.so.0 and libvelkevutl.so.0 with their version files
#   dev      headers in include/velkdaq/, the .so links, the CMake package
#            (lib/cmake/velkdaq) and velkdaq.pc
#   tools    the command-line tools and their man pages (velk_add_tool)
# Nothing of the tests is installed. Install from a build without the test
# suite (-DVELK_BUILD_TESTS=OFF): see cmake/VelkExports.cmake.
#
# Compatibility rule: within one major version a release only adds to the
# interface, so a program built against 0.2 runs with any later 0.x library.
# The soname carries only the major version (libvelkdaq.so.0) and the CMake
# package accepts any version of the same major not older than the one asked
# for (SameMajorVersion).
include_guard(GLOBAL)
include(CMakePackageConfigHelpers)

set(VELK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/velkdaq)
set(VELK_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/velkdaq)
# The event utilities, the run catalogue and the message sink, which programs
# may call directly.
set(VELK_PLATFORM_API event_util.h run_catalogue.h velk_message.h)

# The headers a consumer compiles: every header of the rooms' public folders
# (include/<room>/), the platform headers whose operations are public in
# their own right (VELK_PLATFORM_API), the generated version header, and each
# platform header these include, directly or through one another. The
# headers include one another by bare name in quotes, which finds them side
# by side in include/velkdaq/.
function(velk_public_headers out)
  file(GLOB public_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/include/*)
  file(GLOB platform_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/platform/*)
  list(FILTER platform_dirs EXCLUDE REGEX "CMakeLists.txt$")
  set(search ${public_dirs} ${platform_dirs})
  file(GLOB queue CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*/*.h)
  foreach(name IN LISTS VELK_PLATFORM_API)
    velk_find_header(path ${name} ${search})
    list(APPEND queue ${path})
  endforeach()
  set(found "")
  while(queue)
    list(POP_FRONT queue header)
    if(header IN_LIST found)
      continue()
    endif()
    list(APPEND found ${header})
    file(STRINGS ${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
      velk_find_header(path ${name} ${search})
      if(path)
        list(APPEND queue ${path})
      elseif(NOT name STREQUAL "velk_version.h")
        message(WARNING "public header ${header} includes \"${name}\", found in no public folder of include/ nor "
                        "in platform/: the installed headers will not compile")
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} ${PROJECT_BINARY_DIR}/generated/velk_version.h PARENT_SCOPE)
endfunction()

# The first folder of the list that holds a header of that name, or empty.
function(velk_find_header out name)
  set(${out} "" PARENT_SCOPE)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${dir}/${name})
      set(${out} ${dir}/${name} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

install(TARGETS velkdaq velkevutl EXPORT velkdaq-targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
velk_public_headers(VELK_PUBLIC_HEADERS)
install(FILES ${VELK_PUBLIC_HEADERS} DESTINATION ${VELK_HEADER_DIR} COMPONENT dev)

# The CMake package: find_package(velkdaq 0.2 CONFIG REQUIRED), then link
# velkdaq::velkdaq (and velkdaq::velkevutl comes with it).
install(EXPORT velkdaq-targets NAMESPACE velkdaq:: DESTINATION ${VELK_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/velkdaqConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/velkdaqConfig.cmake INSTALL_DESTINATION ${VELK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velkdaqConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velkdaqConfig.cmake ${PROJECT_BINARY_DIR}/velkdaqConfigVersion.cmake
        DESTINATION ${VELK_CMAKE_DIR} COMPONENT dev)

# pkg-config: `pkg-config --cflags --libs velkdaq`. The file finds its prefix
# from its own place (${pcfiledir}), so `cmake --install --prefix DIR` gives
# one that works in DIR; an absolute libdir keeps the configured prefix.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VELK_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH velk_pc_up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" velk_pc_up "${velk_pc_up}")
  set(VELK_PC_PREFIX "\${pcfiledir}/${velk_pc_up}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/velkdaq.pc.in ${PROJECT_BINARY_DIR}/velkdaq.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velkdaq.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
