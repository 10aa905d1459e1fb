# The web platform: the reader in a browser, built with Emscripten (the `web` preset).
# Included by the top-level CMakeLists.txt when the compiler is Emscripten's.  Makes
# build/web: index.html, brenvald.js and .wasm, the sound font and js-synthesizer's files,
# everything the page needs (it fetches nothing from elsewhere), ready for any static host.
# A second page in build/web-probe is the same reader with every MCI command written down
# for the tests (tests/web).

set(BRENVALD_WEB_OUT ${CMAKE_SOURCE_DIR}/build/web CACHE PATH "Folder of the page")
set(BRENVALD_WEB_PROBE_OUT ${CMAKE_SOURCE_DIR}/build/web-probe CACHE PATH "Folder of the test page")
set(BRENVALD_NPM_MODULES ${CMAKE_SOURCE_DIR}/build/npm/node_modules CACHE PATH
    "node_modules made by `npm ci` from platform/web/package-lock.json (scripts/setup.sh web)")
find_file(BRENVALD_SOUND_FONT TimGM6mb.sf2 PATHS /usr/share/sounds/sf2 NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT BRENVALD_SOUND_FONT)
  message(FATAL_ERROR "The page needs the sound font TimGM6mb.sf2 (Debian's timgm6mb-soundfont): sh scripts/setup.sh web")
endif()
set(JS_SYNTHESIZER_FILES
  ${BRENVALD_NPM_MODULES}/js-synthesizer/dist/js-synthesizer.min.js
  ${BRENVALD_NPM_MODULES}/js-synthesizer/externals/libfluidsynth-2.4.6.js)
foreach(file ${JS_SYNTHESIZER_FILES})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: run `sh scripts/setup.sh web` (npm ci from platform/web/package-lock.json).")
  endif()
endforeach()

set(WEB_DIR ${CMAKE_SOURCE_DIR}/platform/web)
add_library(platform_web STATIC ${WINAPI_MODEL_SOURCES}
  ${WEB_DIR}/window.cpp ${WEB_DIR}/display.cpp ${WEB_DIR}/message_box.cpp ${WEB_DIR}/music.cpp
  ${WEB_DIR}/files.cpp ${WEB_DIR}/keys.cpp)
target_include_directories(platform_web PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(platform_web PRIVATE ${WARNINGS})
# The driver keeps no record: the model carries none of it (platform/winapi/model.h).
target_compile_definitions(platform_web PUBLIC WINAPI_RECORDS=0)
target_link_libraries(platform_web PUBLIC platform_winapi)

# The JavaScript functions that put the program to sleep while the browser runs.
set(WEB_LINK_OPTIONS
  -sASYNCIFY -sASYNCIFY_IMPORTS=[web_wait,web_halt] -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE=1 -sEXPORT_NAME=Brenvald -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432 -sEXIT_RUNTIME=0
  "SHELL:--js-library ${WEB_DIR}/library.js")

function(brenvald_web_page target out)
  # The program and the platform need each other: the program calls the platform's
  # functions, the platform's main calls program_entry.
  target_link_libraries(${target} PRIVATE program platform_web program)
  target_compile_options(${target} PRIVATE ${WARNINGS})
  target_link_options(${target} PRIVATE ${WEB_LINK_OPTIONS} ${ARGN})
  set_target_properties(${target} PROPERTIES SUFFIX .js LINK_DEPENDS "${WEB_DIR}/library.js;${WEB_DIR}/index.html")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${out}/brenvald.js
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:${target}>/${target}.wasm ${out}/${target}.wasm
    COMMAND ${CMAKE_COMMAND} -E copy ${WEB_DIR}/index.html ${JS_SYNTHESIZER_FILES} ${out}/
    COMMAND ${CMAKE_COMMAND} -E copy ${BRENVALD_SOUND_FONT} ${out}/TimGM6mb.sf2
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/content/pictures/icon.png ${out}/favicon.png
    # Not fetched by the page: the screenshots the Debian package's AppStream metadata names.
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/screenshots
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/contents.png ${CMAKE_SOURCE_DIR}/docs/article.png
            ${CMAKE_SOURCE_DIR}/docs/credits.png ${out}/screenshots/
    COMMENT "The page in ${out}"
    VERBATIM)
endfunction()

add_executable(brenvald ${WEB_DIR}/main.cpp ${WEB_DIR}/mci.cpp)
brenvald_web_page(brenvald ${BRENVALD_WEB_OUT})

# The issue as plain HTML beside the page, in tekst/ (the contents in tekst/index.html), with
# the two archives: made from content/texts whenever the program (and so its texts) is linked.
find_program(BRENVALD_PYTHON python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
add_custom_command(TARGET brenvald POST_BUILD
  COMMAND ${BRENVALD_PYTHON} ${CMAKE_SOURCE_DIR}/tools/html_edition.py ${CMAKE_SOURCE_DIR} ${BRENVALD_WEB_OUT}/tekst
  COMMENT "The text edition in ${BRENVALD_WEB_OUT}/tekst"
  VERBATIM)
set_property(TARGET brenvald APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/tools/html_edition.py)

add_executable(brenvald-probe ${WEB_DIR}/main.cpp ${CMAKE_SOURCE_DIR}/tests/web/probe/mci_probe.cpp)
brenvald_web_page(brenvald-probe ${BRENVALD_WEB_PROBE_OUT}
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/tests/web/probe/probe_library.js" -sEXPORTED_RUNTIME_METHODS=[FS])
set_property(TARGET brenvald-probe APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/tests/web/probe/probe_library.js)
