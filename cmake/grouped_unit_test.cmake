# Finds the unit that compiles a grouped source whether the build folder lies
# in the tree or outside it, and nothing for a source compiled alone or for
# one whose path only ends like it. -DSOURCE_DIR=... -DIN_TREE=<a folder in
# the build> -DOUTSIDE=<a folder outside the tree>

include(${CMAKE_CURRENT_LIST_DIR}/grouped_unit.cmake)

set(source app/core/network/network_providers.cpp)
set(failures 0)
foreach(build_dir ${IN_TREE} ${OUTSIDE})
  file(REMOVE_RECURSE ${build_dir})
  file(MAKE_DIRECTORY ${build_dir}/groups)
  file(RELATIVE_PATH member ${build_dir}/groups ${SOURCE_DIR}/${source})
  file(RELATIVE_PATH partner ${build_dir}/groups ${SOURCE_DIR}/app/core/network/header_interceptors.cpp)
  file(RELATIVE_PATH look_alike ${build_dir}/groups ${SOURCE_DIR}/lib/${source})
  file(WRITE ${build_dir}/groups/vo_core_0.cpp "#include \"${look_alike}\"\n")
  file(WRITE ${build_dir}/groups/vo_core_1.cpp "#include \"${partner}\"\n#include \"${member}\"\n")
  vo_grouped_unit(found ${build_dir} ${SOURCE_DIR} ${source})
  if(NOT found STREQUAL "${build_dir}/groups/vo_core_1.cpp")
    message(SEND_ERROR "${source} under ${build_dir}: found \"${found}\", not its unit")
  endif()
  vo_grouped_unit(alone ${build_dir} ${SOURCE_DIR} app/core/network/access_refusal.cpp)
  if(alone)
    message(SEND_ERROR "a source in no unit under ${build_dir} was found in ${alone}")
  endif()
  file(REMOVE_RECURSE ${build_dir})
endforeach()
