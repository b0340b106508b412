# Memory of tabs on different sites: the browser's main window (renderer
# process limit 2) beside a bare WebKitGTK window. Run under a display:
# tests/support/with-xvfb.sh bench/tabs_memory
if(TARGET browser_frame AND TARGET browser_webext AND TARGET test_support)
  pkg_check_modules(WEBKIT_TABS_BENCH IMPORTED_TARGET webkit2gtk-4.1)
  add_executable(tabs_memory ${CMAKE_CURRENT_LIST_DIR}/tabs_memory.cpp)
  target_link_libraries(tabs_memory PRIVATE browser_frame test_support PkgConfig::WEBKIT_TABS_BENCH)
  target_compile_definitions(tabs_memory PRIVATE BROWSER_WEBEXT_DIR="$<TARGET_FILE_DIR:browser_webext>"
                                                 BROWSER_BIN_DIR="${BROWSER_BIN_DIR}")
  win32_embed_version(tabs_memory)
  add_dependencies(tabs_memory browser_webext skin)
endif()
