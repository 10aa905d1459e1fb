# What `cmake --install` puts on a Linux system, and what the Debian package holds
# (scripts/package.sh): the reader, its desktop entry, its icons at every launcher size,
# its AppStream metadata, its manual page, its copyright and changelog.  Included by
# platform/sdl/sdl.cmake beside the reader's target.

include(GNUInstallDirs)
set(PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(METAINFO_ID example.brenvald.reader)

# Debian keeps manual pages and changelogs compressed: gzip -9n, without a time stamp or
# a name inside, so that the same sources give the same bytes.
set(PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
foreach(name brenvald.1 changelog)
  add_custom_command(
    OUTPUT ${PACKAGING_OUT}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGING_OUT}
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${PACKAGING_DIR}/${name} ${PACKAGING_OUT}/${name}.gz
    DEPENDS ${PACKAGING_DIR}/${name}
    COMMENT "Compressing ${name}"
    VERBATIM)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${PACKAGING_OUT}/brenvald.1.gz ${PACKAGING_OUT}/changelog.gz)

install(TARGETS brenvald RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/platform/sdl/brenvald.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PACKAGING_DIR}/icons/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME brenvald.png)
endforeach()
install(FILES ${PACKAGING_DIR}/${METAINFO_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PACKAGING_OUT}/brenvald.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PACKAGING_DIR}/copyright ${PACKAGING_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
