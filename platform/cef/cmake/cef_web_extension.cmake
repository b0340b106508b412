# cef_add_web_extension(<target> SOURCES <files...> [LINK <libs...>]
#                       [OUTPUT_DIRECTORY <dir>])
# Builds the web-process module WebKit loads into every page's process: the
# layer's renderer glue plus the given sources, which define
# CefCreateWebExtensionApp(). It lands in ${BROWSER_BIN_DIR}/webext unless
# OUTPUT_DIRECTORY says otherwise; the browser process finds it through
# CefSettings::web_extension_dir (default: "webext" beside the executable).
# Only the module may live in that folder: WebKit loads every module there.
set(CEF_RENDERER_GLUE
  ${CMAKE_CURRENT_LIST_DIR}/../src/renderer/extension.cc
  ${CMAKE_CURRENT_LIST_DIR}/../src/renderer/v8.cc
  CACHE INTERNAL "")

function(cef_add_web_extension target)
  cmake_parse_arguments(W "" "OUTPUT_DIRECTORY" "SOURCES;LINK" ${ARGN})
  if(NOT W_OUTPUT_DIRECTORY)
    set(W_OUTPUT_DIRECTORY ${BROWSER_BIN_DIR}/webext)
  endif()
  add_library(${target} MODULE ${CEF_RENDERER_GLUE} ${W_SOURCES})
  target_include_directories(${target} PRIVATE ${CEF_INCLUDE_DIR} ${CEF_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE cef_common PkgConfig::WEBKIT_WEBEXT ${W_LINK})
  set_target_properties(${target} PROPERTIES
    PREFIX "lib"
    LIBRARY_OUTPUT_DIRECTORY ${W_OUTPUT_DIRECTORY}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()
