# `cmake --install` lays the programs out the way they look for their files at run time:
# executables in <prefix>/bin, everything they ship in <prefix>/share/tomewise. The core finds
# that folder as "<executable's folder>/../share/tomewise" (ShippedDataDir), and the CLI finds
# tomewise-print-pdf beside itself, so the folder names are fixed here rather than taken from
# GNUInstallDirs (a distribution moving datadir would break the lookup).
set(TW_APP_ID io.github.tomewise.Tomewise)
set(TW_INSTALL_SHARED share/tomewise)

# Each program is installed once its target exists; the editor demo is a developer tool and
# stays in the build tree.
foreach(program IN ITEMS tomewise tomewise-cli tomewise-print-pdf)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/AppFiles DESTINATION ${TW_INSTALL_SHARED})
install(FILES ${PROJECT_SOURCE_DIR}/styles/default.css DESTINATION ${TW_INSTALL_SHARED}/styles)
install(FILES ${PROJECT_SOURCE_DIR}/transl.tw DESTINATION ${TW_INSTALL_SHARED})
# The user manual as the WebHelp site the build publishes (docs/); Help > Manual opens
# manual/index.html from the shipped-files folder.
install(DIRECTORY ${TW_MANUAL_WEBHELP}/ DESTINATION ${TW_INSTALL_SHARED}/manual)
# The editor's spelling dictionaries, converted at build time (the window's build makes them).
get_property(tw_dictionaries GLOBAL PROPERTY TW_DICTIONARY_FILES)
if(tw_dictionaries)
  install(FILES ${tw_dictionaries} DESTINATION ${TW_INSTALL_SHARED}/qtwebengine_dictionaries)
endif()

# Desktop integration: launcher, the project file type, software-centre metadata and the icon,
# all named by the application id the window passes to QGuiApplication::setDesktopFileName.
set(TW_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/packaging/linux)
install(FILES ${TW_DESKTOP_DIR}/${TW_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${TW_DESKTOP_DIR}/${TW_APP_ID}.mime.xml DESTINATION share/mime/packages
        RENAME ${TW_APP_ID}.xml)
install(FILES ${TW_DESKTOP_DIR}/${TW_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${TW_DESKTOP_DIR}/${TW_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${TW_DESKTOP_DIR}/${TW_APP_ID}.png DESTINATION share/icons/hicolor/256x256/apps)
# Project files in file managers carry the same book.
install(FILES ${TW_DESKTOP_DIR}/${TW_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/mimetypes
        RENAME application-x-tomewise-project.svg)

if(TW_BUILD_TESTS)
  # Installs into a temporary prefix and runs the installed programs from there.
  add_test(NAME install_layout
    COMMAND ${PROJECT_SOURCE_DIR}/tests/install/install_layout.sh
            ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  set_tests_properties(install_layout PROPERTIES TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
