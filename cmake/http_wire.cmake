# The HTTP/1.1 wire and its connections are a library of their own: the host
# program's updater reads its feed through them too, and links nothing else
# of the client's libraries.
set(VO_HTTP_WIRE_SOURCES ${CMAKE_SOURCE_DIR}/lib/http/wire.cpp ${CMAKE_SOURCE_DIR}/lib/http/connection.cpp)
if(NOT TARGET vo_http_wire)
  vo_library(vo_http_wire ${VO_HTTP_WIRE_SOURCES})
  vo_layer_include(VO_HTTP_WIRE_INCLUDE http_wire lib/http/wire.h lib/http/connection.h lib/http/origin.h)
  target_include_directories(vo_http_wire PUBLIC ${VO_HTTP_WIRE_INCLUDE})
  target_link_libraries(vo_http_wire PUBLIC vo_deps)
  vo_use_pch(vo_http_wire)
endif()
