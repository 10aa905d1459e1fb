# The reader in a web page, in headless Chromium
# (web_e2e.mjs): the tour, F2, the music, the focus and the canvas's size; and web_screens.mjs.  These build the page themselves
# (scripts/web.sh --build, the web_page fixture) and take the browser one at a time.  A
# sanitizer changes nothing in the page: they run in the default build only.
if(BRENVALD_SANITIZE)
  return()
endif()
find_program(BRENVALD_NODE node)
if(NOT BRENVALD_NODE)
  message(FATAL_ERROR "The browser tests need node: sh scripts/setup.sh web")
endif()
find_program(BRENVALD_CHROMIUM chromium)
if(NOT BRENVALD_CHROMIUM)
  message(FATAL_ERROR "The browser tests need chromium: sh scripts/setup.sh web")
endif()

add_test(NAME web_page COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/web.sh --build)
# The Windows cross build runs the same host tools from build/tools.
set_tests_properties(web_page PROPERTIES LABELS browser TIMEOUT 900 FIXTURES_SETUP web_page RESOURCE_LOCK build_tools)

foreach(case tour export music focus fit)
  add_test(NAME web_${case}
    COMMAND ${BRENVALD_NODE} ${CMAKE_CURRENT_LIST_DIR}/web_e2e.mjs ${case} --headless $<TARGET_FILE:brenvald-headless>
            --source ${CMAKE_SOURCE_DIR} --browser ${BRENVALD_CHROMIUM})
  set_tests_properties(web_${case} PROPERTIES LABELS browser TIMEOUT 180 FIXTURES_REQUIRED web_page RESOURCE_LOCK browser)
endforeach()

# The page on today's screens (web_screens.mjs): both ways of drawing, filling the page, the
# mouse, touch, an iframe, Esc in full screen and the closing screen, offline, the notices.
foreach(case present fill mouse touch embed keys offline notices)
  add_test(NAME web_screen_${case}
    COMMAND ${BRENVALD_NODE} ${CMAKE_CURRENT_LIST_DIR}/web_screens.mjs ${case} --headless $<TARGET_FILE:brenvald-headless>
            --source ${CMAKE_SOURCE_DIR} --browser ${BRENVALD_CHROMIUM})
  set_tests_properties(web_screen_${case} PROPERTIES LABELS browser TIMEOUT 180 FIXTURES_REQUIRED web_page RESOURCE_LOCK browser)
endforeach()
