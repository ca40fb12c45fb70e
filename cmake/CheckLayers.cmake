# Fails when a source of a room includes a header of a higher room.
# Run as a test: cmake -DROOT=<source folder> -P CheckLayers.cmake
#
# Each library's rooms, lowest first. A room may include its own headers and
# those of the rooms before it (and of any lower library: common below
# weighing); a folder under a library that is not listed here is an error, so
# a new room takes its place in this list (and in the library's README).
set(layers
  "common:config core values records station text ascii expr ui forms lists app"
  "weighing:devices tran post output badge ui")

set(rank 0)
set(libraries "")
foreach(layer IN LISTS layers)
  string(REPLACE ":" ";" parts "${layer}")
  list(GET parts 0 library)
  list(GET parts 1 rooms)
  list(APPEND libraries ${library})
  string(REPLACE " " ";" rooms "${rooms}")
  foreach(room IN LISTS rooms)
    set(rank_${library}/${room} ${rank})
    math(EXPR rank "${rank} + 1")
  endforeach()
endforeach()

set(faults 0)
foreach(library IN LISTS libraries)
  file(GLOB folders LIST_DIRECTORIES true RELATIVE "${ROOT}/${library}" "${ROOT}/${library}/*")
  foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY "${ROOT}/${library}/${folder}")
      continue()
    endif()
    if(NOT DEFINED rank_${library}/${folder})
      message(SEND_ERROR "${library}/${folder}: a room that cmake/CheckLayers.cmake does not list")
      math(EXPR faults "${faults} + 1")
      continue()
    endif()
    set(own ${rank_${library}/${folder}})
    file(GLOB_RECURSE files "${ROOT}/${library}/${folder}/*.h" "${ROOT}/${library}/${folder}/*.cpp")
    foreach(file IN LISTS files)
      file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(common|weighing)/[^/\"]+/")
      foreach(line IN LISTS includes)
        string(REGEX MATCH "\"((common|weighing)/[^/\"]+)/" match "${line}")
        set(target "${CMAKE_MATCH_1}")
        if(NOT DEFINED rank_${target})
          message(SEND_ERROR "${file}: includes from ${target}, which is no room")
          math(EXPR faults "${faults} + 1")
        elseif(rank_${target} GREATER own)
          file(RELATIVE_PATH shown "${ROOT}" "${file}")
          message(SEND_ERROR "${shown}: ${library}/${folder} includes from the higher room ${target}")
          math(EXPR faults "${faults} + 1")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) break the layering")
endif()
message(STATUS "layering holds")
