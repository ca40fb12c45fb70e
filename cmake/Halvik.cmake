# Build conventions shared by every module.
#
# Programs and the system's shared libraries go to <build>/bin: a program's
# folder is where its libraries lie (see platform/module for the name rule).
# Test executables go to <build>/tests.

set(HALVIK_BIN_DIR "${CMAKE_BINARY_DIR}/bin")
set(HALVIK_TEST_DIR "${CMAKE_BINARY_DIR}/tests")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${HALVIK_BIN_DIR}")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${HALVIK_BIN_DIR}")
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")

set(HALVIK_WARNINGS -Wall -Wextra -Wpedantic)
set(HALVIK_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

function(halvik_target_options target)
  target_compile_options(${target} PRIVATE ${HALVIK_WARNINGS})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  if(HALVIK_SANITIZE)
    target_compile_options(${target} PRIVATE ${HALVIK_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${HALVIK_SANITIZER_FLAGS})
  endif()
endfunction()

# The one version of every program and library of the system (major, minor,
# build, revision): the about box shows "1.07", build 128.
set(HALVIK_FILE_VERSION "1.7.128.0")
string(REPLACE "." ";" halvik_version_parts "${HALVIK_FILE_VERSION}")
list(GET halvik_version_parts 0 HALVIK_VERSION_MAJOR)
list(GET halvik_version_parts 1 HALVIK_VERSION_MINOR)
list(GET halvik_version_parts 2 HALVIK_VERSION_BUILD)
list(GET halvik_version_parts 3 HALVIK_VERSION_REVISION)
configure_file("${CMAKE_CURRENT_LIST_DIR}/version/FileVersion.cpp.in" "${CMAKE_BINARY_DIR}/generated/FileVersion.cpp" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/version/DllVersion.cpp.in" "${CMAKE_BINARY_DIR}/generated/DllVersion.cpp" @ONLY)

# halvik_versioned(<target>): the target carries the version record, and a
# shared library also the export DllGetVersion.
function(halvik_versioned target)
  get_target_property(type ${target} TYPE)
  target_sources(${target} PRIVATE "${CMAKE_BINARY_DIR}/generated/FileVersion.cpp")
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    target_sources(${target} PRIVATE "${CMAKE_BINARY_DIR}/generated/DllVersion.cpp")
  endif()
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

# halvik_library(<target> [DEPS libs...] [TEST_DEPS libs...] [LABEL label] [STATIC] [PGCLUSTER])
# Builds every *.cpp of the current folder (not its subfolders) into a shared
# library in the program folder (STATIC: a static one), and every *.cpp of
# ./tests into <target>_tests, registered with CTest under LABEL (default:
# the target name). PGCLUSTER: the tests use the PostgreSQL cluster of the
# run (the CTest fixture "pgcluster", platform/dao/pgtest).
#
# Libraries are shared so that a process holds one copy of each library's
# state however many of the system's libraries use it. A shared library is
# linked with --no-undefined: every symbol it uses must come from a library
# it lists, so a call into a higher layer, which it may not list, fails the
# link.
function(halvik_library target)
  cmake_parse_arguments(ARG "SHARED;STATIC;PGCLUSTER" "LABEL" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(sources AND ARG_STATIC)
    add_library(${target} STATIC ${sources})
  elseif(sources)
    add_library(${target} SHARED ${sources})
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
    halvik_versioned(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
  endif()
  if(sources)
    halvik_target_options(${target})
    if(ARG_DEPS)
      target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    endif()
  elseif(ARG_DEPS)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL ${target})
  endif()
  set(pg)
  if(ARG_PGCLUSTER)
    set(pg PGCLUSTER)
  endif()
  halvik_tests(${target}_tests DIR "${CMAKE_CURRENT_SOURCE_DIR}/tests" LABEL ${ARG_LABEL}
               DEPS ${target} ${ARG_TEST_DEPS} ${pg})
endfunction()

# halvik_tests(<target> DIR folder LABEL label DEPS libs... [PGCLUSTER])
function(halvik_tests target)
  cmake_parse_arguments(ARG "PGCLUSTER" "DIR;LABEL" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  if(NOT tests)
    return()
  endif()
  add_executable(${target} ${tests})
  halvik_target_options(${target})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${HALVIK_TEST_DIR}")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  set(fixture)
  if(ARG_PGCLUSTER)
    target_link_libraries(${target} PRIVATE platform_dao_pgtest)
    set(fixture FIXTURES_REQUIRED pgcluster)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                       PROPERTIES LABELS ${ARG_LABEL} ${fixture}
                       WORKING_DIRECTORY "${HALVIK_TEST_DIR}")
endfunction()

# halvik_program(<target> SOURCES files... DEPS libs...)
function(halvik_program target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  halvik_target_options(${target})
  halvik_versioned(${target})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
endfunction()

# halvik_benchmark(<target> SOURCES files... DEPS libs...)
function(halvik_benchmark target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${target} ${ARG_SOURCES})
  halvik_target_options(${target})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# The default password of the station database (a setting; see
# platform/sys/DefaultPassword.h). Only platform_sys is compiled with it.
set(HALVIK_DEFAULT_DB_PASSWORD "QJTR526" CACHE STRING "Default password of the station database")
set(HALVIK_DEFAULT_SUPERVISOR_PASSWORD "halvik" CACHE STRING "First password of the default database's supervisor ADMIN")
