# Checks that are not GoogleTest programs: the program compiled and linked for 32-bit Windows
# against the system's own headers and libraries, and the content files read by independent tools.

find_program(MINGW_CXX i686-w64-mingw32-g++-posix)
find_program(MINGW_WINDRES i686-w64-mingw32-windres)
if(MINGW_CXX)
  set(win32_sources ${PROGRAM_SOURCES} ${CONTENT_SOURCE} ${CMAKE_SOURCE_DIR}/platform/windows/winmain.cpp
      ${CMAKE_SOURCE_DIR}/platform/windows/system.cpp)
  add_test(NAME win32_compile
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${MINGW_CXX} "-DSOURCES=${win32_sources}"
            -DINCLUDES=${CMAKE_SOURCE_DIR}^${CONTENT_INCLUDE_DIR} -DOUT=${CMAKE_BINARY_DIR}/win32_check
            -DWINDRES=${MINGW_WINDRES} -DRESOURCE_DIR=${CMAKE_SOURCE_DIR}/platform/windows
            "-DRESOURCE_DEFINES=-DBRENVALD_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}^-DBRENVALD_VERSION_MINOR=${PROJECT_VERSION_MINOR}"
            -P ${CMAKE_SOURCE_DIR}/tests/win32_compile.cmake)
  set_tests_properties(win32_compile PROPERTIES LABELS checks)
endif()

set(PYTHON /usr/bin/python3)
add_test(NAME content_text_figures
  COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tools/textstat.py --check ${CMAKE_SOURCE_DIR}/content/texts)
set_tests_properties(content_text_figures PROPERTIES LABELS checks)

# The text renderer's fuzz target, driven by a fixed stream of generated texts (the libFuzzer
# build of the same target is tools/fuzz.sh).
add_executable(fuzz_text ${CMAKE_SOURCE_DIR}/tests/fuzz/text_fuzz.cpp ${CMAKE_SOURCE_DIR}/tests/fuzz/driver.cpp
               ${SUPPORT_SOURCES})
target_include_directories(fuzz_text PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(fuzz_text PRIVATE ${WARNINGS})
target_link_libraries(fuzz_text PRIVATE program harness)
add_test(NAME fuzz_text_stream COMMAND fuzz_text)
if(BRENVALD_FUZZ)
  add_executable(fuzz_text_libfuzzer ${CMAKE_SOURCE_DIR}/tests/fuzz/text_fuzz.cpp ${SUPPORT_SOURCES})
  target_include_directories(fuzz_text_libfuzzer PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_text_libfuzzer PRIVATE program harness)
  target_link_options(fuzz_text_libfuzzer PRIVATE -fsanitize=fuzzer)
endif()
set_tests_properties(fuzz_text_stream PROPERTIES LABELS fuzz ENVIRONMENT FUZZ_RUNS=20000)

# The golden tour: one line per presented frame, every pixel in its checksum.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/golden)
add_test(NAME golden_tour
  COMMAND ${CMAKE_COMMAND} -DTRACE=$<TARGET_FILE:brenvald-trace> -DSCRIPT=${CMAKE_SOURCE_DIR}/tests/golden/tour.script
          -DEXPECTED=${CMAKE_SOURCE_DIR}/tests/golden/tour.trace -DWORKDIR=${CMAKE_BINARY_DIR}/golden
          -P ${CMAKE_SOURCE_DIR}/tests/golden/compare.cmake)
set_tests_properties(golden_tour PROPERTIES LABELS golden)

# The content read by independent tools: the pictures decoded from their PNG files, the
# songs parsed by a MIDI library and rendered through FluidSynth, the archives listed,
# tested and extracted by three archive readers.
set(SHELL_CMD /bin/sh)
add_test(NAME content_pictures COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tools/check_pictures.py ${CMAKE_SOURCE_DIR})
add_test(NAME content_songs COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tools/check_songs.py)
add_test(NAME content_songs_sound COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tools/check_songs.py --audio)
set_tests_properties(content_songs content_songs_sound PROPERTIES WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
foreach(archive procek monitor)
  add_test(NAME content_archive_${archive}
    COMMAND ${SHELL_CMD} ${CMAKE_SOURCE_DIR}/tools/check_archives.sh ${CMAKE_SOURCE_DIR}/content/archives/${archive}.rar
            ${CMAKE_SOURCE_DIR}/content/archives/${archive})
endforeach()
set_tests_properties(content_pictures content_songs content_songs_sound content_archive_procek content_archive_monitor
  PROPERTIES LABELS checks)

# Generators give the same bytes again: each is run into a scratch folder and compared
# with the committed result.
add_test(NAME content_generators_reproducible
  COMMAND ${SHELL_CMD} ${CMAKE_SOURCE_DIR}/tests/reproduce.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/reproduce)
set_tests_properties(content_generators_reproducible PROPERTIES LABELS checks)

# The issue as HTML (the web build's tekst/): each article's text whole, the reader's cut kept
# apart, every page clean in tidy's check.
add_test(NAME content_html_edition
  COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tests/html_edition_test.py ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/html_edition)
set_tests_properties(content_html_edition PROPERTIES LABELS checks)

# Every tool refuses bad input plainly.
add_test(NAME tools_refuse_bad_input
  COMMAND ${SHELL_CMD} ${CMAKE_SOURCE_DIR}/tests/bad_input.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/bad_input)
set_tests_properties(tools_refuse_bad_input PROPERTIES LABELS checks)

# A run's record and captures replace whatever an earlier run left at their paths.
add_test(NAME headless_outputs_rewritten
  COMMAND ${SHELL_CMD} ${CMAKE_SOURCE_DIR}/tests/rewrite_outputs.sh $<TARGET_FILE:brenvald-headless>
          ${CMAKE_BINARY_DIR}/rewrite_outputs)
set_tests_properties(headless_outputs_rewritten PROPERTIES LABELS checks)

# The listings the articles print, compiled on the host against stand-in DOS headers and run
# on simulated hardware: they must do what their articles say of them.
find_program(LISTING_CC NAMES cc gcc REQUIRED)
foreach(listing fire sb triangle mouse monitor kulki plasma)
  add_test(NAME content_listing_${listing}
    COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tests/listings/check_${listing}.py ${CMAKE_SOURCE_DIR}
            ${CMAKE_BINARY_DIR}/listings/${listing} ${LISTING_CC})
  set_tests_properties(content_listing_${listing} PROPERTIES LABELS content)
endforeach()
# The set-up waits for a package lock that another installer holds (apt-get stood in for).
add_test(NAME setup_waits_for_the_lock COMMAND ${SHELL_CMD} ${CMAKE_SOURCE_DIR}/tests/setup_lock_test.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(setup_waits_for_the_lock PROPERTIES LABELS checks)
