# Batches: every target's sources are compiled GE_UNITY_BATCH at a time, one
# translation unit a batch, so the engine's headers and GoogleTest are parsed
# once a batch instead of once a file. A batch is one translation unit, so two
# files of a target that each define the same file-local name cannot share
# one: the later file of each such pair is listed in cmake/unity-excluded.txt
# and goes into batches of the target's listed files instead, apart from the
# file it clashes with. A listed line ending in "alone" is compiled on its own,
# as is a C file (a batch is C++).
# A batch includes its files by their paths relative to the build folder, the
# compiler's working directory: a checkout's folder in them would be written
# into the objects (in file names, lambdas' type names and the sanitizers'
# records of globals), and the programs, the runs of the fuzz targets among
# them, would differ by the folder they were built in.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/unity-excluded.txt)

# One batch of the target: written only when it changes, so a reconfigure
# rebuilds nothing.
function(ge_unity_file target name includes)
  set(file "${CMAKE_BINARY_DIR}/unity/${target}/${name}.cxx")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${includes}" @ONLY)
  target_sources(${target} PRIVATE "${file}")
endfunction()

function(ge_unity_batch target sources prefix)
  if(NOT sources)
    return()
  endif()
  set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_compile_options(${target} PRIVATE "SHELL:-iquote .")
  set(index 0)
  set(count 0)
  set(includes "")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH include "${CMAKE_BINARY_DIR}" "${source}")
    string(APPEND includes "#include \"${include}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL GE_UNITY_BATCH)
      ge_unity_file(${target} "${prefix}${index}" "${includes}")
      math(EXPR index "${index} + 1")
      set(count 0)
      set(includes "")
    endif()
  endforeach()
  if(count GREATER 0)
    ge_unity_file(${target} "${prefix}${index}" "${includes}")
  endif()
endfunction()

# Called once the whole tree is configured: groups the sources of every
# compiled target below `dir`.
function(ge_unity_batches dir)
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/unity-excluded.txt lines REGEX "^[^#]")
  set(apart)
  set(alone)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^([^ ]+)[ ]+alone$")
      list(APPEND alone "${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_1}")
    elseif(line)
      list(APPEND apart "${CMAKE_SOURCE_DIR}/${line}")
    endif()
  endforeach()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(OBJECT_LIBRARY|STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(together)
    set(kept_apart)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|cxx)$" OR source MATCHES "^\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${source}")
        set(source "${source_dir}/${source}")
      endif()
      cmake_path(NORMAL_PATH source)
      if(source IN_LIST alone)
        continue()
      elseif(source IN_LIST apart)
        list(APPEND kept_apart "${source}")
      else()
        list(APPEND together "${source}")
      endif()
    endforeach()
    ge_unity_batch(${target} "${together}" "")
    ge_unity_batch(${target} "${kept_apart}" "apart_")
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    ge_unity_batches(${subdir})
  endforeach()
endfunction()
