# Every third-party package the build needs is found here, each beside the
# Debian package that provides it, so that a missing one stops the
# configuration with one line saying what to install. A new dependency:
# find it QUIET, then
#   velk_require(<found-variable> <what> <debian-package>)
# or, for a library the shared libraries link privately,
#   velk_library_dependency(<found-variable> <what> <debian-dev-package> <pkg-config-module>)
# which also puts it into velkdaq.pc's Requires.private and the -dev
# package's dependencies; and add the Debian package to scripts/bootstrap.sh
# and .ci/run.
include_guard(GLOBAL)

function(velk_require found what debian)
  if(NOT ${found})
    message(FATAL_ERROR "${what} not found: install the Debian package ${debian} (apt-get install ${debian})")
  endif()
endfunction()

# VELK_PC_REQUIRES_PRIVATE: "zlib lzo2 ..."; VELK_DEV_DEPENDS: "zlib1g-dev, ...".
set(VELK_PC_REQUIRES_PRIVATE "")
set(VELK_DEV_DEPENDS "")
macro(velk_library_dependency found what debian module)
  velk_require(${found} "${what}" ${debian})
  string(STRIP "${VELK_PC_REQUIRES_PRIVATE} ${module}" VELK_PC_REQUIRES_PRIVATE)
  if(VELK_DEV_DEPENDS)
    string(APPEND VELK_DEV_DEPENDS ", ")
  endif()
  string(APPEND VELK_DEV_DEPENDS ${debian})
endmacro()

# The libraries.
find_package(Threads QUIET)
velk_require(Threads_FOUND "POSIX threads" libc6-dev)
find_package(PkgConfig QUIET)
velk_require(PKG_CONFIG_FOUND "pkg-config" pkg-config)
find_package(ZLIB QUIET)
velk_library_dependency(ZLIB_FOUND "zlib" zlib1g-dev zlib)
pkg_check_modules(LZO2 QUIET IMPORTED_TARGET lzo2)
velk_library_dependency(LZO2_FOUND "LZO 2 (lzo2.pc)" liblzo2-dev lzo2)
pkg_check_modules(LIBDEFLATE QUIET IMPORTED_TARGET libdeflate)
velk_library_dependency(LIBDEFLATE_FOUND "libdeflate (libdeflate.pc)" libdeflate-dev libdeflate)
find_package(pugixml QUIET CONFIG)
velk_library_dependency(pugixml_FOUND "pugixml" libpugixml-dev pugixml)
find_package(SQLite3 QUIET)
velk_library_dependency(SQLite3_FOUND "SQLite 3" libsqlite3-dev sqlite3)

# The exporter to HDF5 (src/export: the tool velk_daq_export and the Python
# package link it; libvelkdaq does not): the serial C library.
pkg_check_modules(VELK_HDF5 QUIET IMPORTED_TARGET hdf5)
velk_require(VELK_HDF5_FOUND "HDF5 (hdf5.pc, the serial C library)" libhdf5-dev)

# The test suite and the benchmarks.
if(VELK_BUILD_TESTS)
  find_package(GTest QUIET)
  velk_require(GTest_FOUND "GoogleTest" libgtest-dev)
endif()
if(VELK_BUILD_BENCH)
  find_package(benchmark QUIET CONFIG)
  velk_require(benchmark_FOUND "Google Benchmark" libbenchmark-dev)
endif()

# Man pages of the tools, made from their --help and --version.
if(VELK_MAN_PAGES)
  find_program(VELK_HELP2MAN help2man)
  if(NOT VELK_HELP2MAN)
    message(FATAL_ERROR "help2man not found: install the Debian package help2man (apt-get install help2man), "
                        "or configure with -DVELK_MAN_PAGES=OFF")
  endif()
endif()
