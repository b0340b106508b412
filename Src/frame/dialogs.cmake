# The message dialog, the about box and the download dialog with its list.
if(NOT TARGET browser_download OR NOT TARGET shadow)
  message(STATUS "Src/frame: dialogs need the download library and the shadow kit; skipped")
  return()
endif()
add_library(browser_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/message_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/about_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_dialog.cpp)
target_include_directories(browser_dialogs PUBLIC ${CMAKE_SOURCE_DIR}/Src)
target_link_libraries(browser_dialogs PUBLIC browser_frame browser_download browser_store duilib shadow win32)
# The main window's ShowMessageDialog and about box live here.
target_link_libraries(browser_frame PUBLIC browser_dialogs)
