# The pages: npm ci + vite build into the build tree. The wasm engine module is an input.
if(NOT VARNEL_BUILD_PAGES)
  return()
endif()

find_program(NPM_EXECUTABLE npm REQUIRED)
set(VARNEL_PAGES_DIR ${CMAKE_BINARY_DIR}/pages CACHE INTERNAL "")
set(VARNEL_NODE_STAMP ${CMAKE_BINARY_DIR}/node_modules.stamp)

add_custom_command(
  OUTPUT ${VARNEL_NODE_STAMP}
  COMMAND ${NPM_EXECUTABLE} ci --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${VARNEL_NODE_STAMP}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/package-lock.json
  COMMENT "npm ci")

file(GLOB_RECURSE VARNEL_PAGE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/*.html
  ${CMAKE_SOURCE_DIR}/ui/*
  ${CMAKE_SOURCE_DIR}/engine/*
  ${CMAKE_SOURCE_DIR}/ingest/*
  ${CMAKE_SOURCE_DIR}/explore/*
  ${CMAKE_SOURCE_DIR}/chat/*
  ${CMAKE_SOURCE_DIR}/workspace/*
  ${CMAKE_SOURCE_DIR}/settings/*
  ${CMAKE_SOURCE_DIR}/content/*
  ${CMAKE_SOURCE_DIR}/parser/worker/*)
list(FILTER VARNEL_PAGE_SOURCES EXCLUDE REGEX "/(node_modules|build[^/]*|dist)/")

set(VARNEL_PAGES_STAMP ${CMAKE_BINARY_DIR}/pages.stamp)
set(VARNEL_PAGES_DEPENDS ${VARNEL_NODE_STAMP} ${VARNEL_PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/vite.config.ts)
set(VARNEL_PAGES_ENV VARNEL_PAGES_OUT=${VARNEL_PAGES_DIR})
if(TARGET varnel_wasm)
  list(APPEND VARNEL_PAGES_DEPENDS varnel_wasm ${VARNEL_WASM_FILE})
  list(APPEND VARNEL_PAGES_ENV VARNEL_WASM_FILE=${VARNEL_WASM_FILE})
endif()

add_custom_command(
  OUTPUT ${VARNEL_PAGES_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env ${VARNEL_PAGES_ENV} VITE_CONFIG_NATIVE_IGNORE_WARNING=true
          ${NPM_EXECUTABLE} exec --offline -- vite build --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${VARNEL_PAGES_STAMP}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS ${VARNEL_PAGES_DEPENDS}
  COMMENT "Building the pages with Vite")
add_custom_target(varnel_pages ALL DEPENDS ${VARNEL_PAGES_STAMP})
