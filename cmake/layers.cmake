# Layers that point one way. Every header is included by its path from the
# source root ("app/core/..."), but no target gets the source root on its
# include path: each layer gets a directory of its own under <build>/layers
# holding links to just its folders (or, for a feature's public face, just its
# public headers). A target therefore finds the headers of the layers it links
# and nothing else, and an include against the direction fails to build.

set(VO_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)

# vo_layer_include(<out-var> <name> <path>...): links each header of each path
# (a folder or a file, relative to the source root) under layers/<name>/ and
# returns that root. Folders are made, not linked: "app/core/../features/x.h"
# then climbs to the layer's own folder, where nothing else lies, instead of
# to the source tree behind a link. A header added later is linked when the
# build notices it (the sources' globs re-run CMake).
function(vo_layer_include out name)
  set(root ${VO_LAYER_ROOT}/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(path ${ARGN})
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${path})
      file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${path}/*.h)
    else()
      set(headers ${path})
    endif()
    foreach(header ${headers})
      get_filename_component(parent ${root}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
    endforeach()
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# The headers of one feature that `headers` reach through includes of that
# same feature (a public header's own includes are public too).
function(vo_feature_header_closure out feature)
  set(todo ${ARGN})
  set(done)
  while(todo)
    list(POP_FRONT todo h)
    if(h IN_LIST done)
      continue()
    endif()
    list(APPEND done ${h})
    file(STRINGS ${CMAKE_SOURCE_DIR}/app/features/${feature}/${h} lines
         REGEX "^#include \"app/features/${feature}/[^\"]+\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"app/features/${feature}/([^\"]+)\".*" "\\1" inc "${line}")
      list(APPEND todo ${inc})
    endforeach()
  endwhile()
  set(${out} ${done} PARENT_SCOPE)
endfunction()
