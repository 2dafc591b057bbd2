# Debian binary packages, one per install component, split as Debian splits
# a library:
#   libvelkdaq0     the shared libraries (the 0 is the soname's version)
#   libvelkdaq-dev  headers, .so links, CMake package and velkdaq.pc
#   velkdaq-tools   the command-line tools and their man pages
#   python3-velkdaq the Python package velkdaq (when VELK_BUILD_PYTHON)
# Configure with -DCMAKE_INSTALL_PREFIX=/usr -DVELK_BUILD_TESTS=OFF (the
# libraries then export only their public names), build, then
#   cpack --config build-package/CPackConfig.cmake -B build-package/packages
# The run-time dependencies (libc, libstdc++, zlib, LZO, pugixml, and the
# HDF5 library velk_daq_export and the Python extension link) come from
# dpkg-shlibdeps; the -dev package needs the -dev packages of the libraries
# in velkdaq.pc's Requires.private, without which pkg-config fails (both
# lists from cmake/VelkDependencies.cmake).
include_guard(GLOBAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkdaq)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "velkdaq developers")
set(CPACK_PACKAGE_CONTACT "velkdaq developers <velkdaq@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
# Stripped as Debian ships binaries; the dynamic symbols stay.
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
if(VELK_BUILD_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tools need the libraries of this very build, found here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src ${PROJECT_BINARY_DIR}/platform)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# A shlibs file, so that packages built against these libraries depend on a
# version at least as new.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvelkdaq0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# Each description: its first line is the summary.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "reader of the DAQ system's raw event files: shared libraries
libvelkdaq reads the raw event files of the facility's data-acquisition \
system (legacy, 2010 and 2024 generations) and hands programs the decoded \
data of selected channels, event by event; libvelkevutl holds the event \
utilities it builds on.")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvelkdaq-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "reader of the DAQ system's raw event files: development files
Headers of libvelkdaq and libvelkevutl, the CMake package \
(find_package(velkdaq)) and the pkg-config file (velkdaq.pc).")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${VELK_DEV_DEPENDS}")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME velkdaq-tools)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "reader of the DAQ system's raw event files: command-line tools
velk_daq_mkfiles writes valid or damaged sample files of every format \
generation; velk_daq_export writes channels of DAQ files into one HDF5 \
file; the other tools inspect DAQ files.")

# The extension module links the libraries (shlibdeps); numpy is imported.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-velkdaq)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.${Python3_VERSION_MINOR}), python3 (<< 3.${VELK_PY_NEXT_MINOR}), python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-pandas, python3-matplotlib, python3-tqdm")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-xarray, python3-dask, python3-distributed, python3-ipykernel, python3-h5py")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "reader of the DAQ system's raw event files: Python package
velkdaq opens DAQ raw files of every generation and reads channels and \
aligned events into numpy arrays; velkdaq.dask reads long periods as \
time slices on a Dask cluster.")

include(CPack)
cpack_add_component(runtime DISPLAY_NAME "libraries")
cpack_add_component(dev DISPLAY_NAME "development files" DEPENDS runtime)
cpack_add_component(tools DISPLAY_NAME "tools" DEPENDS runtime)
if(VELK_BUILD_PYTHON)
  cpack_add_component(python DISPLAY_NAME "Python package" DEPENDS runtime)
endif()
