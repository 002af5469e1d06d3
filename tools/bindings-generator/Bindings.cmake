# Generated Lua bindings: tools/bindings-generator/generate.py reads the
# engine headers of the classes in classes.txt and writes one source per
# class and one per module into the build folder; they join ge_engine. It also
# writes the Lua API reference (lua-api.md) from what it binds and from the
# hand-written bindings' declarations (manual-bindings.api for the engine's,
# game-bindings.api for the game modules'), and those declarations as data,
# which the Lua host checks each call to a hand-written binding against.
set(GE_BINDINGS_DIR ${CMAKE_SOURCE_DIR}/tools/bindings-generator)
set(GE_BINDINGS_LIST ${GE_BINDINGS_DIR}/classes.txt)
set(GE_BINDINGS_MANUAL ${CMAKE_SOURCE_DIR}/engine/scripting/lua-bindings/manual/manual-bindings.api
                       ${CMAKE_SOURCE_DIR}/game/modules/game-bindings.api)
set(ge_binding_manual_args)
foreach(file IN LISTS GE_BINDINGS_MANUAL)
  list(APPEND ge_binding_manual_args --manual ${file})
endforeach()
set(GE_BINDINGS_OUT ${CMAKE_BINARY_DIR}/generated/engine/scripting/lua-bindings/generated)
set(GE_BINDINGS_MODULES core experimental physics)
find_program(GE_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
execute_process(COMMAND clang -print-resource-dir OUTPUT_VARIABLE GE_CLANG_RESOURCE_DIR
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GE_BINDINGS_LIST})
file(STRINGS ${GE_BINDINGS_LIST} ge_binding_lines)
set(ge_binding_sources)
foreach(line IN LISTS ge_binding_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(REGEX MATCHALL "[^ \t]+" fields "${line}")
  list(LENGTH fields count)
  if(count EQUAL 4)
    list(GET fields 0 module)
    list(GET fields 1 lua_name)
    string(REPLACE "." "_" ident "${lua_name}")
    list(APPEND ge_binding_sources ${GE_BINDINGS_OUT}/lua_${ident}_auto.cpp)
    list(APPEND GE_BINDINGS_MODULES ${module})
  endif()
endforeach()
list(REMOVE_DUPLICATES GE_BINDINGS_MODULES)
foreach(module IN LISTS GE_BINDINGS_MODULES)
  list(APPEND ge_binding_sources ${GE_BINDINGS_OUT}/lua_ge_${module}_auto.cpp)
endforeach()
# The hand-written bindings' forms, which every call to one is checked against.
list(APPEND ge_binding_sources ${GE_BINDINGS_OUT}/lua_declared_forms_auto.cpp)
string(REPLACE ";" "," ge_binding_module_arg "${GE_BINDINGS_MODULES}")

add_custom_command(
  OUTPUT ${GE_BINDINGS_OUT}/bindings.manifest ${GE_BINDINGS_OUT}/lua-api.md ${ge_binding_sources}
  COMMAND ${GE_SYSTEM_PYTHON} ${GE_BINDINGS_DIR}/generate.py
          --root ${CMAKE_SOURCE_DIR} --out ${GE_BINDINGS_OUT}
          --resource-dir "${GE_CLANG_RESOURCE_DIR}" --include ${LUAJIT_INCLUDE_DIRS}
          --modules ${ge_binding_module_arg}
          --depfile ${CMAKE_BINARY_DIR}/lua-bindings.d
          ${ge_binding_manual_args}
          ${GE_BINDINGS_LIST}
  DEPENDS ${GE_BINDINGS_DIR}/generate.py ${GE_BINDINGS_LIST} ${GE_BINDINGS_MANUAL}
  DEPFILE ${CMAKE_BINARY_DIR}/lua-bindings.d
  COMMENT "Generating Lua bindings"
  VERBATIM)
target_sources(ge_engine PRIVATE ${ge_binding_sources})

if(GE_BUILD_TESTS)
  add_test(NAME bindings_generator_tests
    COMMAND ${GE_SYSTEM_PYTHON} -m unittest discover -s ${GE_BINDINGS_DIR}/tests -v)
  set_tests_properties(bindings_generator_tests PROPERTIES
    ENVIRONMENT "GE_SOURCE_DIR=${CMAKE_SOURCE_DIR};GE_CLANG_RESOURCE_DIR=${GE_CLANG_RESOURCE_DIR}")
endif()
