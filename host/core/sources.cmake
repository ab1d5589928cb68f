# Sources of the command set, shared by the native build and the mingw-w64 build.
set(VARNEL_HOST_COMMAND_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/data_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/list_log_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/read_file_from_offset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/save_logcfg_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/backup_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dispatch.cpp)
set(VARNEL_HOST_POSIX_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/posix/platform_posix.cpp)
set(VARNEL_HOST_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR}/include)
set(VARNEL_HOST_PRIVATE_DIR ${CMAKE_CURRENT_LIST_DIR}/src)
