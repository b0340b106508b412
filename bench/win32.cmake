# The Windows layer's message queues: cross-thread send round trip against a
# bare GLib invoke, and post/get throughput on one thread.
add_executable(win32_bench ${CMAKE_CURRENT_LIST_DIR}/win32_messages.cpp)
target_link_libraries(win32_bench PRIVATE win32)
