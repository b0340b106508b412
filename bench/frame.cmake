# The browser program: start to start page loaded beside a bare WebKitGTK
# window on the same loopback page, and the memory of 1 and 6 tabs.
if(TARGET browser AND TARGET test_support)
  pkg_check_modules(WEBKIT_BARE_BENCH IMPORTED_TARGET webkit2gtk-4.1)
  add_executable(frame_bare_webkit ${CMAKE_CURRENT_LIST_DIR}/frame_bare_webkit.cpp)
  target_link_libraries(frame_bare_webkit PRIVATE PkgConfig::WEBKIT_BARE_BENCH)
  add_executable(frame_bench ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp)
  pkg_check_modules(XTST_BENCH REQUIRED IMPORTED_TARGET xtst)
  target_link_libraries(frame_bench PRIVATE test_support PkgConfig::XTST_BENCH PkgConfig::X11)
  target_compile_definitions(frame_bench PRIVATE BROWSER_BIN_DIR="${BROWSER_BIN_DIR}"
                                                 BARE_WEBKIT="$<TARGET_FILE:frame_bare_webkit>")
  add_dependencies(frame_bench browser frame_bare_webkit skin pages)
endif()
