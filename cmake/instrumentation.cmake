# Instrumented builds, each in a build directory of its own (see the Makefile):
#   VO_SANITIZE  AddressSanitizer + UndefinedBehaviorSanitizer over everything,
#                for `make check-sanitize`.
option(VO_SANITIZE "Build everything with ASan and UBSan" OFF)

# Any UB report fails the run instead of scrolling past.
set(VO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

if(VO_SANITIZE)
  # Quick enough to run the whole suite, with usable stack traces; asserts stay on.
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g" CACHE STRING "" FORCE)
  add_compile_options(${VO_SANITIZER_FLAGS})
  add_link_options(${VO_SANITIZER_FLAGS})
endif()
