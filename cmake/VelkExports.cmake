# What the shared libraries export: only the names of cmake/exports.txt,
# through a linker version script made from that list. Everything else
# (internal classes and namespaces, inline and template code of the standard
# library instantiated inside) stays local, so callers cannot come to depend
# on it and it may change between minor versions.
#
# To export a new public class or function, give it a name a pattern of
# cmake/exports.txt matches (the families velk_daq_reader*, velk_daq_data*,
# ... are listed already), or add its pattern there. A new shared library
# calls velk_limit_exports(<target>). The test exported_symbols checks the
# built libraries against the lists; CI checks the packaged ones against
# cmake/exports.txt alone.
#
# A build with the test suite also exports the internal namespaces the tests
# call (cmake/exports_tests.txt); build without it (-DVELK_BUILD_TESTS=OFF)
# for installing or packaging.
include_guard(GLOBAL)

set(VELK_EXPORTS_LISTS ${PROJECT_SOURCE_DIR}/cmake/exports.txt)
if(VELK_BUILD_TESTS)
  list(APPEND VELK_EXPORTS_LISTS ${PROJECT_SOURCE_DIR}/cmake/exports_tests.txt)
endif()
set(VELK_VERSION_SCRIPT ${PROJECT_BINARY_DIR}/velkdaq.map)

# The patterns of the lists: comments and blank lines dropped.
function(velk_export_patterns out)
  set(lines "")
  foreach(list IN LISTS VELK_EXPORTS_LISTS)
    # Comment lines are dropped as read: a ";" in them would split them.
    file(STRINGS ${list} more REGEX "^[ \t]*[^# \t]")
    list(APPEND lines ${more})
  endforeach()
  set(patterns "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line AND NOT line MATCHES "^#")
      list(APPEND patterns "${line}")
    endif()
  endforeach()
  set(${out} ${patterns} PARENT_SCOPE)
endfunction()

# Each pattern twice: for C++ names (demangled) and for names with C linkage.
function(velk_write_version_script)
  velk_export_patterns(patterns)
  set(cxx "")
  set(c "")
  foreach(p IN LISTS patterns)
    string(APPEND cxx "      ${p};\n")
    string(APPEND c "    ${p};\n")
  endforeach()
  # Written only when changed, so that a new configuration relinks nothing.
  file(WRITE ${VELK_VERSION_SCRIPT}.new
       "/* Made from the lists in cmake/ by cmake/VelkExports.cmake. */\n{\n  global:\n    extern \"C++\" {\n${cxx}    };\n${c}  local: *;\n};\n")
  configure_file(${VELK_VERSION_SCRIPT}.new ${VELK_VERSION_SCRIPT} COPYONLY)
endfunction()
velk_write_version_script()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELK_EXPORTS_LISTS})

function(velk_limit_exports target)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${VELK_VERSION_SCRIPT}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VELK_VERSION_SCRIPT})
endfunction()
