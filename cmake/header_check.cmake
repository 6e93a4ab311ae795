# Every header of app/ and lib/ compiled on its own, twice over in one unit:
# a header that leans on what its includers happened to include before it, or
# that lacks its include guard, fails here. Only with -DVO_CHECK_HEADERS=ON
# (`make check-alone`); the ordinary build never compiles these units.
option(VO_CHECK_HEADERS "Compile every header of the libraries on its own" OFF)

# vo_check_headers(<target> <file>...): a unit per header among the files, compiled
# with what <target> itself is compiled with (its layer's include folders, its
# dependencies), so that a header is checked from where its own layer sees it.
function(vo_check_headers target)
  if(NOT VO_CHECK_HEADERS)
    return()
  endif()
  set(units)
  foreach(file ${ARGN})
    if(file MATCHES "\\.h$")
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
      set(unit ${CMAKE_BINARY_DIR}/header_check/${rel}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${rel}\"\n#include \"${rel}\"\n")
      list(APPEND units ${unit})
    endif()
  endforeach()
  if(NOT units)
    return()
  endif()
  add_library(${target}_headers OBJECT ${units})
  # Declarations only: nothing here is linked, so moc has nothing to add.
  set_target_properties(${target}_headers PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
  target_link_libraries(${target}_headers PRIVATE ${target})
  vo_use_pch(${target}_headers)
  get_target_property(own ${target} INCLUDE_DIRECTORIES)
  if(own)
    target_include_directories(${target}_headers PRIVATE ${own})
  endif()
  get_target_property(defs ${target} COMPILE_DEFINITIONS)
  if(defs)
    target_compile_definitions(${target}_headers PRIVATE ${defs})
  endif()
  set_property(GLOBAL APPEND PROPERTY VO_HEADER_CHECKS ${target}_headers)
endfunction()

# vo_header_check_target(): a target that builds every header unit made so far.
function(vo_header_check_target)
  if(NOT VO_CHECK_HEADERS)
    return()
  endif()
  get_property(checks GLOBAL PROPERTY VO_HEADER_CHECKS)
  add_custom_target(vo_check_headers)
  add_dependencies(vo_check_headers ${checks})
endfunction()
