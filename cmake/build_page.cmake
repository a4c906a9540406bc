# Builds the page npm project: `npm ci` when its modules are missing, then `npm run build`,
# which writes the page's files to OUT_DIR (by default <UI_DIR>/dist). Run with
# cmake -DUI_DIR=... -DSITE_ORIGIN=... [-DOUT_DIR=...] -P this file; SITE_ORIGIN (the launcher's
# built-in site origin) becomes the page's VITE_SITE_ORIGIN.
if(NOT EXISTS "${UI_DIR}/node_modules")
  execute_process(COMMAND npm ci --no-audit --no-fund WORKING_DIRECTORY "${UI_DIR}"
                  RESULT_VARIABLE installed)
  if(NOT installed EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${UI_DIR}")
  endif()
endif()
if(NOT SITE_ORIGIN)
  message(FATAL_ERROR "build_page.cmake needs SITE_ORIGIN")
endif()
if(NOT OUT_DIR)
  set(OUT_DIR "${UI_DIR}/dist")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "VITE_SITE_ORIGIN=${SITE_ORIGIN}"
                        npm run build -- --outDir "${OUT_DIR}" --emptyOutDir
                WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "npm run build failed in ${UI_DIR}")
endif()
if(NOT EXISTS "${OUT_DIR}/launcher.html")
  message(FATAL_ERROR "the page build left no ${OUT_DIR}/launcher.html")
endif()
