# Instrumented builds, each in a build directory of its own (see the Makefile):
#   VO_SANITIZE  AddressSanitizer + UndefinedBehaviorSanitizer over everything,
#                for `make check-sanitize`.
#   VO_FUZZ      the libFuzzer targets under fuzz/ and the libraries they need,
#                built with clang, for `make fuzz`.
option(VO_SANITIZE "Build everything with ASan and UBSan" OFF)
option(VO_FUZZ "Build only the libFuzzer targets (needs clang)" OFF)

if(VO_SANITIZE AND VO_FUZZ)
  message(FATAL_ERROR "VO_SANITIZE and VO_FUZZ are separate builds; VO_FUZZ already uses both sanitizers")
endif()

# Any UB report fails the run instead of scrolling past.
set(VO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

if(VO_SANITIZE OR VO_FUZZ)
  # Quick enough to run the whole suite, with usable stack traces; asserts stay on.
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g" CACHE STRING "" FORCE)
  add_compile_options(${VO_SANITIZER_FLAGS})
  add_link_options(${VO_SANITIZER_FLAGS})
endif()

if(VO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VO_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  # Coverage feedback from all our code; only the fuzz targets link libFuzzer's main.
  # clang 14 cannot emit the function-type check in coroutines once coverage
  # is on ("Cannot represent a difference across sections"): leave that one out.
  add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize=function)
endif()

# vo_library(<target> <source>...): one of the client's libraries. Static, except
# under the sanitizers: there every test program linked statically carried its
# own instrumented copy of the whole client, over a gigabyte each (most of it
# UBSan's per-check data), and the build outgrew the disk; shared, the client
# is there once and each program holds its own tests. The libraries are
# position-independent either way, and no <target>_EXPORTS macro is added, so
# their compile commands (and compiler-cache entries) stay those of the
# static build.
if(VO_SANITIZE)
  set(VO_LIBRARY_KIND SHARED)
else()
  set(VO_LIBRARY_KIND STATIC)
endif()
function(vo_library target)
  add_library(${target} ${VO_LIBRARY_KIND} ${ARGN})
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
endfunction()
