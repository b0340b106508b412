# Engine layer: page load time against a bare WebKitGTK view, and off-screen
# frames per second. Run under a display: tests/support/with-xvfb.sh bin/cef_bench
if(TARGET cef AND TARGET test_support)
  add_executable(cef_bench ${CMAKE_CURRENT_LIST_DIR}/cef_bench.cpp)
  target_link_libraries(cef_bench PRIVATE cef test_support)
  cef_add_web_extension(cef_bench_webext SOURCES ${CMAKE_CURRENT_LIST_DIR}/cef_bench_webext.cpp
                        OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/cef_bench_webext)
  target_compile_definitions(cef_bench PRIVATE CEF_BENCH_WEBEXT_DIR="${CMAKE_CURRENT_BINARY_DIR}/cef_bench_webext")
  add_dependencies(cef_bench cef_bench_webext)
endif()
