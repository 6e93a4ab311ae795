# Fails when two files that one target may compile as one unit define the same
# file-local constant (cmake/unit_groups.cmake): today's groups may keep them
# apart, but a file that grows or shrinks moves the files after it into other
# groups, and the two definitions then collide. Run by ctest (test
# "file-local-names") after the configure; -DBUILD_DIR=...
#
# A file-local constant is one defined at namespace scope, unindented as the
# code is written, whose name is k followed by a capital (a const at namespace
# scope of a source file is local to it). Files in different named namespaces
# do not collide, so the name is taken with the named namespaces around it;
# anonymous namespaces add nothing, since every member of a unit shares its
# one anonymous namespace. A namespace ends at its "} // namespace" line.

file(GLOB member_lists ${BUILD_DIR}/groups/*.members)
if(NOT member_lists)
  message(FATAL_ERROR "no lists of grouped files under ${BUILD_DIR}/groups: configure first")
endif()

set(constant_re "^(static |inline )*(constexpr|const) [^=;(]*[ *&]k[A-Z][A-Za-z0-9_]* *(=|\\{|\\[|;)")
set(open_re "^namespace( [A-Za-z0-9_:]+)? *\\{")
set(close_re "^\\} *// *namespace")

set(clashes 0)
foreach(list_file ${member_lists})
  get_filename_component(target ${list_file} NAME_WE)
  file(STRINGS ${list_file} members)
  # A list naming a file that is gone is left from a target that this
  # configuration no longer makes (each configure rewrites the lists of the
  # targets it makes).
  set(stale FALSE)
  foreach(member ${members})
    if(NOT EXISTS ${member})
      set(stale TRUE)
    endif()
  endforeach()
  if(stale)
    continue()
  endif()
  set(names)
  foreach(member ${members})
    file(STRINGS ${member} lines REGEX "(${constant_re})|(${open_re})|(${close_re})")
    set(scope)
    foreach(line IN LISTS lines)
      if(line MATCHES "${open_re}")
        string(STRIP "${CMAKE_MATCH_1}" ns)
        if(line MATCHES "\\}")
          continue() # opened and closed on one line
        endif()
        if(ns STREQUAL "")
          set(ns "-") # anonymous: kept on the stack, left out of the name
        endif()
        list(APPEND scope ${ns})
      elseif(line MATCHES "${close_re}")
        if(scope)
          list(POP_BACK scope)
        endif()
      elseif(line MATCHES "[ *&](k[A-Z][A-Za-z0-9_]*) *(=|\\{|\\[|;)")
        set(name ${CMAKE_MATCH_1})
        set(path ${scope})
        list(REMOVE_ITEM path "-")
        list(JOIN path "::" qualified)
        set(key "${qualified}::${name}")
        string(MAKE_C_IDENTIFIER "${key}" var)
        if(DEFINED seen_${target}_${var} AND NOT seen_${target}_${var} STREQUAL member)
          message(SEND_ERROR "${target}: ${name} is defined in ${seen_${target}_${var}} and in ${member}")
          math(EXPR clashes "${clashes} + 1")
        else()
          set(seen_${target}_${var} ${member})
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(clashes GREATER 0)
  message(FATAL_ERROR "${clashes} file-local names are defined twice in one target; rename one of each")
endif()
