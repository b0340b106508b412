# The toolkit: building and painting a 1024x768 skin of about 60 controls,
# and one hover repaint. Prints its figures: bin/duilib_bench
if(TARGET duilib)
  add_executable(duilib_bench ${CMAKE_CURRENT_LIST_DIR}/duilib_paint.cpp)
  target_link_libraries(duilib_bench PRIVATE duilib)
  set_target_properties(duilib_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BROWSER_BIN_DIR})
endif()
