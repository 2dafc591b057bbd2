# The rooms of the house: one folder per layer, each an object library whose
# sources see only their own headers and those of the rooms below. A room's
# headers travel in an INTERFACE target of their own (velk_<room>_headers)
# that links the headers of the rooms it stands on; nothing links upward, so
# an include of a higher room's header does not compile.
#
#   velk_room(<room> DIR <folder> [PUBLIC <folder>] [BELOW <room>...])
#
# DIR holds the room's sources and private headers, PUBLIC its installed
# headers (include/<room>/). The object library velk_<room> is linked into
# one of the shared libraries; a program that wants a room's internal
# headers (tests, benchmarks, the Python binding) links velk_<room>_headers,
# never the object library, so no code exists twice in a process.
#
# Every room is recorded in build/velk_rooms.txt (name, folders, the rooms it
# may include) for the layer check (scripts/check_layers.py).
include_guard(GLOBAL)

set(VELK_ROOMS_FILE ${PROJECT_BINARY_DIR}/velk_rooms.txt)
file(WRITE ${VELK_ROOMS_FILE} "# source ${PROJECT_SOURCE_DIR}\n# room | folders | rooms it may include (itself and below)\n")

function(velk_room room)
  cmake_parse_arguments(arg "" "DIR;PUBLIC" "BELOW" ${ARGN})
  set(dirs ${arg_DIR})
  if(arg_PUBLIC)
    list(APPEND dirs ${arg_PUBLIC})
  endif()
  add_library(velk_${room}_headers INTERFACE)
  foreach(d IN LISTS dirs)
    target_include_directories(velk_${room}_headers INTERFACE $<BUILD_INTERFACE:${d}>)
  endforeach()
  set(reach ${room})
  foreach(below IN LISTS arg_BELOW)
    target_link_libraries(velk_${room}_headers INTERFACE velk_${below}_headers)
    get_property(below_reach GLOBAL PROPERTY VELK_ROOM_REACH_${below})
    list(APPEND reach ${below_reach})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_property(GLOBAL PROPERTY VELK_ROOM_REACH_${room} ${reach})

  file(GLOB sources CONFIGURE_DEPENDS ${arg_DIR}/*.cpp)
  if(sources)
    add_library(velk_${room}_objects OBJECT ${sources})
    target_link_libraries(velk_${room}_objects PRIVATE velk_${room}_headers)
  endif()

  file(RELATIVE_PATH rel_dirs ${PROJECT_SOURCE_DIR} ${arg_DIR})
  if(arg_PUBLIC)
    file(RELATIVE_PATH rel_public ${PROJECT_SOURCE_DIR} ${arg_PUBLIC})
    string(APPEND rel_dirs " ${rel_public}")
  endif()
  string(REPLACE ";" " " reach_text "${reach}")
  file(APPEND ${VELK_ROOMS_FILE} "${room} | ${rel_dirs} | ${reach_text}\n")
endfunction()

# The public header folders of the given rooms, for the shared library that
# holds them (build tree) and for the installed tree (one flat folder).
function(velk_public_include_dirs target)
  foreach(room IN LISTS ARGN)
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include/${room}>)
  endforeach()
  target_include_directories(${target} PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endfunction()
