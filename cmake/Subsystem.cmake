# Each subsystem folder is one object library made of the sources lying in it
# (not in its subfolders: a subfolder is a subsystem of its own). New files are
# picked up at build time, so adding a source never means editing a list.
function(ge_aggregate_library target root folders)
  set(objects)
  foreach(folder IN LISTS folders)
    file(GLOB sources CONFIGURE_DEPENDS
      "${CMAKE_SOURCE_DIR}/${root}/${folder}/*.cpp"
      "${CMAKE_SOURCE_DIR}/${root}/${folder}/*.c")
    if(NOT sources)
      continue()
    endif()
    string(REGEX REPLACE "[/-]" "_" name "${root}_${folder}")
    add_library(${name} OBJECT ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ge_deps)
    # Sources wait for the headers generated for their folder or a folder above it.
    set(up "${folder}")
    while(up)
      string(REGEX REPLACE "[/-]" "_" generated "${root}_${up}_generated")
      if(TARGET ${generated})
        add_dependencies(${name} ${generated})
      endif()
      get_filename_component(up "${up}" DIRECTORY)
    endwhile()
    list(APPEND objects $<TARGET_OBJECTS:${name}>)
  endforeach()
  # A library needs at least one source even before its folders have any.
  set(stub "${CMAKE_BINARY_DIR}/${target}_anchor.cpp")
  if(NOT EXISTS "${stub}")
    file(WRITE "${stub}" "// Keeps the library non-empty.\nnamespace { [[maybe_unused]] int anchor; }\n")
  endif()
  # Shared: the forty-odd test programs, the fuzz targets, the benchmarks and
  # the client load one copy of the engine instead of each linking in its own
  # (a static engine made every test program 150 MB and most of a build's
  # link time and disk).
  add_library(${target} SHARED ${stub} ${objects})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
endfunction()

# One GoogleTest executable per test folder: every *.cpp in it.
function(ge_test_folder name dir)
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ge_test_main ge_test_support ${ARGN} GTest::gmock)
  # The engine under test is built with the build's optimisation; the tests'
  # own code (assertion macros, fixtures) compiles three times faster without.
  target_compile_options(${name} PRIVATE -O0)
  # Under the sanitizers the engine and game carry every check; the tests'
  # own code keeps the address checks only: coverage is for the fuzz targets,
  # and with the undefined-behaviour checks the assertion macros took nearly
  # twice as long to compile.
  if(GE_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined -fno-sanitize=fuzzer-no-link)
  endif()
  # The whole program is one test: a process per case would start the
  # program, and many a GL context, thousands of times over.
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "GE_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()
