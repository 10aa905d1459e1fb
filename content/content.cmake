# The issue's content compiled in: every file of content/ becomes data in its record layout.
# Pictures go through png2bv16 (PNG -> "BV16" record, size checked), then everything goes
# through content_embed into one generated source and its header.

set(BRENVALD_CONTENT_DIR ${CMAKE_SOURCE_DIR}/content CACHE PATH "Folder holding the issue's content files")
set(CONTENT_DIR ${BRENVALD_CONTENT_DIR})
set(CONTENT_OUT ${CMAKE_BINARY_DIR}/content)
set(CONTENT_INCLUDE_DIR ${CONTENT_OUT}/include)
file(MAKE_DIRECTORY ${CONTENT_INCLUDE_DIR}/content)

set(CONTENT_ITEMS)
set(CONTENT_DEPENDS)

foreach(name title toc header footer credits
        article00 article01 article02 article03 article04 article05 article06 article07
        article08 article09 article10 article11 article12 article13 article14)
  list(APPEND CONTENT_ITEMS text:${name}_text:${CONTENT_DIR}/texts/${name}.txt)
  list(APPEND CONTENT_DEPENDS ${CONTENT_DIR}/texts/${name}.txt)
endforeach()

foreach(song song1 song2 song3)
  list(APPEND CONTENT_ITEMS block:${song}_block:${CONTENT_DIR}/songs/${song}.mid)
  list(APPEND CONTENT_DEPENDS ${CONTENT_DIR}/songs/${song}.mid)
endforeach()

foreach(archive procek monitor)
  list(APPEND CONTENT_ITEMS block:${archive}_block:${CONTENT_DIR}/archives/${archive}.rar)
  list(APPEND CONTENT_DEPENDS ${CONTENT_DIR}/archives/${archive}.rar)
endforeach()

foreach(picture ball:8x8 font:1568x14 strip:640x2 background:640x480)
  string(REPLACE ":" ";" parts ${picture})
  list(GET parts 0 name)
  list(GET parts 1 size)
  add_custom_command(
    OUTPUT ${CONTENT_OUT}/${name}.bv16
    COMMAND png2bv16 ${CONTENT_DIR}/pictures/${name}.png ${CONTENT_OUT}/${name}.bv16 --size ${size}
    DEPENDS png2bv16 ${CONTENT_DIR}/pictures/${name}.png
    COMMENT "Converting picture ${name}.png"
    VERBATIM)
  list(APPEND CONTENT_ITEMS image:${name}_image_record:${CONTENT_OUT}/${name}.bv16)
  list(APPEND CONTENT_DEPENDS ${CONTENT_OUT}/${name}.bv16)
endforeach()

set(CONTENT_SOURCE ${CONTENT_OUT}/issue_data.cpp)
add_custom_command(
  OUTPUT ${CONTENT_SOURCE} ${CONTENT_INCLUDE_DIR}/content/issue_data.h
  COMMAND content_embed ${CONTENT_SOURCE} ${CONTENT_INCLUDE_DIR}/content/issue_data.h
          --lines toc_text=16 --lines title_text=1 --lines footer_text=1 ${CONTENT_ITEMS}
  DEPENDS content_embed ${CONTENT_DEPENDS}
  COMMENT "Compiling the issue's content in"
  VERBATIM)
