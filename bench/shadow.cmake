# The drop shadow's bitmap for dialog and full-screen sizes (it is redrawn
# on every resize of its parent).
if(TARGET shadow AND benchmark_FOUND)
  add_executable(shadow_bench ${CMAKE_CURRENT_LIST_DIR}/shadow_bitmap.cpp)
  target_link_libraries(shadow_bench PRIVATE shadow benchmark::benchmark benchmark::benchmark_main)
endif()
