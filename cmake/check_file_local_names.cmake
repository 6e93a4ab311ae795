# Fails when two files that one target may compile as one unit define the same
# file-local name (cmake/unit_groups.cmake): today's groups may keep them
# apart, but a file that grows or shrinks moves the files after it into other
# groups, and the two definitions then collide. Run by ctest (test
# "file-local-names") after the configure; -DBUILD_DIR=...
#
# The names, as the code is written (unindented, at namespace scope):
# - a constant whose name is k followed by a capital (a const at namespace
#   scope of a source file is local to it);
# - a type: a struct, class, union or enum defined there, or an alias
#   (`using X = ...`; two aliases of the same type do not collide);
# - a function of an anonymous namespace, or a static one, whose parameters
#   stand on its first line: by its name and its parameters' types, since
#   overloads of one name live side by side.
# Files in different named namespaces do not collide, so the name is taken
# with the named namespaces around it; anonymous namespaces add nothing, since
# every member of a unit shares its one anonymous namespace. A namespace ends
# at its "} // namespace" line.

cmake_policy(VERSION 3.25)

file(GLOB member_lists ${BUILD_DIR}/groups/*.members)
if(NOT member_lists)
  message(FATAL_ERROR "no lists of grouped files under ${BUILD_DIR}/groups: configure first")
endif()

set(constant_re "^(static |inline )*(constexpr|const) [^=;(]*[ *&]k[A-Z][A-Za-z0-9_]* *(=|\\{|\\[|;)")
set(type_re "^(struct|class|union|enum|enum class|enum struct) ([A-Za-z_][A-Za-z0-9_]*)[^;]*$")
set(alias_re "^using ([A-Za-z_][A-Za-z0-9_]*) = ([^;]*);")
set(function_re "^(static )?[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&]([A-Za-z_][A-Za-z0-9_]*)\\(([^()]*)\\)( const)?( noexcept)?( \\{.*)?$")
set(not_function_re "^(return|using|typedef|template|namespace|static_assert|friend|case|else|goto|throw|co_return|delete|new) ")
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
    # Every unindented line: what the code defines at namespace scope.
    file(STRINGS ${member} lines REGEX "^[A-Za-z}]")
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
      else()
        # What the line defines, as "<kind> <name>" (the key) and what two
        # definitions must share to live side by side (an alias's type).
        set(key)
        set(same)
        if(line MATCHES "${constant_re}" AND line MATCHES "[ *&](k[A-Z][A-Za-z0-9_]*) *(=|\\{|\\[|;)")
          set(key "constant ${CMAKE_MATCH_1}")
        elseif(line MATCHES "${alias_re}")
          set(key "type ${CMAKE_MATCH_1}")
          string(REPLACE " " "" same "${CMAKE_MATCH_2}")
        elseif(line MATCHES "${type_re}")
          set(key "type ${CMAKE_MATCH_2}")
        elseif(NOT line MATCHES "${not_function_re}" AND NOT line MATCHES "::[A-Za-z_][A-Za-z0-9_]*\\("
               AND line MATCHES "${function_re}")
          set(name ${CMAKE_MATCH_2})
          set(params "${CMAKE_MATCH_3}")
          if(CMAKE_MATCH_1 OR "-" IN_LIST scope)
            # The parameters' types: defaults and names dropped, spaces gone.
            string(REGEX REPLACE " *=[^,]*" "" params "${params}")
            string(REGEX REPLACE "([ *&])[A-Za-z_][A-Za-z0-9_]* *(,|$)" "\\1\\2" params "${params}")
            string(REPLACE " " "" params "${params}")
            set(key "function ${name}(${params})")
          endif()
        endif()
        if(key)
          set(path ${scope})
          list(REMOVE_ITEM path "-")
          list(JOIN path "::" qualified)
          string(REPLACE "&" "_ref_" var "${qualified}::${key}")
          string(REPLACE "*" "_ptr_" var "${var}")
          string(MAKE_C_IDENTIFIER "${var}" var)
          if(DEFINED seen_${target}_${var} AND NOT seen_${target}_${var} STREQUAL member
             AND (same STREQUAL "" OR NOT same_${target}_${var} STREQUAL same))
            string(REPLACE ";" "," shown "${key}")
            message(SEND_ERROR "${target}: ${shown} is defined in ${seen_${target}_${var}} and in ${member}")
            math(EXPR clashes "${clashes} + 1")
          elseif(NOT DEFINED seen_${target}_${var})
            set(seen_${target}_${var} ${member})
            set(same_${target}_${var} "${same}")
          endif()
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(clashes GREATER 0)
  message(FATAL_ERROR "${clashes} file-local names are defined twice in one target; rename one of each")
endif()
