# The installed layout: PREFIX/lib/quorvel is the program's folder (both programs, the viewer,
# skins/, the instructions, the recommendation page and the homepage); PREFIX/bin holds
# relative links to the two commands, so the whole tree can move; the desktop entry and the
# icon go under PREFIX/share.
include(GNUInstallDirs)
set(QUORVEL_PROGRAM_DIR lib/quorvel)

set(quorvel_commands quorvel-cli)
install(TARGETS quorvel-cli RUNTIME DESTINATION ${QUORVEL_PROGRAM_DIR})
if(QUORVEL_GUI)
  list(APPEND quorvel_commands quorvel)
  install(TARGETS quorvel quorvel-viewer RUNTIME DESTINATION ${QUORVEL_PROGRAM_DIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/skins/ DESTINATION ${QUORVEL_PROGRAM_DIR}/skins
          FILES_MATCHING PATTERN "*.she")
  install(FILES ${PROJECT_SOURCE_DIR}/data/使用方法.txt ${PROJECT_SOURCE_DIR}/data/推荐.html
                ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/使用方法.html DESTINATION ${QUORVEL_PROGRAM_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/data/quorvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/quorvel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${QUORVEL_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # The lyric files' type, which the desktop entry declares.
  install(FILES ${PROJECT_SOURCE_DIR}/data/quorvel-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME quorvel.xml)
  install(FILES ${QUORVEL_MAN_DIR}/quorvel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${QUORVEL_MAN_DIR}/quorvel-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QUORVEL_COMPLETION_DIR}/quorvel-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${QUORVEL_COMPLETION_DIR}/_quorvel-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The links are made here once and installed as links.
foreach(command ${quorvel_commands})
  file(RELATIVE_PATH link_target /${CMAKE_INSTALL_BINDIR} /${QUORVEL_PROGRAM_DIR}/${command})
  set(link ${CMAKE_BINARY_DIR}/command-links/${command})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/command-links)
  file(CREATE_LINK ${link_target} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# scripts/package: a Debian package of the same layout under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quorvel developers <quorvel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "insert a text at the start or end of many files at once")
set(CPACK_PACKAGE_DESCRIPTION "Quorvel keeps a list of files with check marks and inserts the text typed into
its edit box at the beginning or the end of every ticked file, in place. It
also gathers, prunes, copies and moves files and renames MP3 files from their
tags. The interface is Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# What is loaded at run time by name is listed here; the linked libraries are added by
# DebDepends.cmake when cpack runs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-noto-cjk | fonts-wqy-zenhei | fonts-arphic-uming")
set(CPACK_QUORVEL_BUILD_DIR ${CMAKE_BINARY_DIR})
set(CPACK_QUORVEL_PROGRAMS)
foreach(program ${quorvel_commands})
  list(APPEND CPACK_QUORVEL_PROGRAMS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${program})
endforeach()
if(QUORVEL_GUI)
  get_target_property(viewer_name quorvel-viewer OUTPUT_NAME)
  list(APPEND CPACK_QUORVEL_PROGRAMS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${viewer_name})
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/DebDepends.cmake)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
