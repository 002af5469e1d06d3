# Keeps the sources listed in cmake/unity-excluded.txt out of the batches of
# the targets made in the calling folder (source properties are per folder).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/unity-excluded.txt)
function(ge_unity_exclusions)
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/unity-excluded.txt lines REGEX "^[^#]")
  foreach(path IN LISTS lines)
    string(STRIP "${path}" path)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${path} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
ge_unity_exclusions()
