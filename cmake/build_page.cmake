# Builds the page npm project: its modules installed when the lock file changed
# (scripts/install-ui-modules.sh), then `npm run build`, which writes the page's files to OUT_DIR
# (by default <UI_DIR>/dist). Run with
# cmake -DUI_DIR=... -DSITE_ORIGIN=... [-DOUT_DIR=...] -P this file; SITE_ORIGIN (the launcher's
# built-in site origin) becomes the page's VITE_SITE_ORIGIN. A test page passes
# -DSITE_ORIGIN_GLOBAL=NAME instead: it reads its origin from that global at run time.
execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../scripts/install-ui-modules.sh"
                RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "installing the page's npm modules failed in ${UI_DIR}")
endif()
if(NOT SITE_ORIGIN AND NOT SITE_ORIGIN_GLOBAL)
  message(FATAL_ERROR "build_page.cmake needs SITE_ORIGIN or SITE_ORIGIN_GLOBAL")
endif()
if(NOT OUT_DIR)
  set(OUT_DIR "${UI_DIR}/dist")
endif()
# npm's logs stay beside its cache in the project (as scripts/install-ui-modules.sh keeps it),
# never in the user's home folder.
execute_process(COMMAND ${CMAKE_COMMAND} -E env "VITE_SITE_ORIGIN=${SITE_ORIGIN}"
                        "VITE_SITE_ORIGIN_GLOBAL=${SITE_ORIGIN_GLOBAL}"
                        "npm_config_cache=${UI_DIR}/.npm-cache"
                        npm run build -- --outDir "${OUT_DIR}" --emptyOutDir
                WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "npm run build failed in ${UI_DIR}")
endif()
if(NOT EXISTS "${OUT_DIR}/launcher.html")
  message(FATAL_ERROR "the page build left no ${OUT_DIR}/launcher.html")
endif()
