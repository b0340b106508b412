# The off-screen layer: a frame rebuilding the surface, a frame copying only
# its dirty rows, and a paint of the control; one frame with a small change,
# whole-view frames beside damaged-band frames. Needs a display (Xvfb).
# Prints its figures: bin/control_bench
if(TARGET browser_cef3_control)
  add_executable(control_bench ${CMAKE_CURRENT_LIST_DIR}/control_frames.cpp)
  target_link_libraries(control_bench PRIVATE browser_cef3_control PkgConfig::GTK3)
  set_target_properties(control_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BROWSER_BIN_DIR})
endif()
