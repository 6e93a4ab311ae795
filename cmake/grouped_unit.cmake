# vo_grouped_unit(<out> <build dir> <source dir> <source>): the unit under
# <build dir>/groups that compiles <source> (a path from the source root)
# with others (cmake/unit_groups.cmake), or nothing when it is compiled alone.
# A unit names its members by their path relative to itself, which climbs out
# of the build folder and, when that lies outside the tree, down into the
# tree again: the member is found by that same path, not by a pattern.
function(vo_grouped_unit out build_dir source_dir source)
  set(${out} "" PARENT_SCOPE)
  file(GLOB units ${build_dir}/groups/*.cpp)
  foreach(unit ${units})
    get_filename_component(unit_dir ${unit} DIRECTORY)
    file(RELATIVE_PATH rel ${unit_dir} ${source_dir}/${source})
    file(STRINGS ${unit} members REGEX "^#include \"")
    list(FIND members "#include \"${rel}\"" at)
    if(at GREATER_EQUAL 0)
      set(${out} ${unit} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()
