# A Debian package through CPack (scripts/package builds it). dpkg-shlibdeps finds the shared
# libraries the programs link; what they load at run time without linking is listed by hand:
# Qt's platform plugins (xcb, offscreen), the SVG icon plugin, and Qt WebEngine's renderer
# process, which Debian ships apart from the library. The spelling dictionaries travel inside
# the package, already converted for the browser engine, so the Hunspell packages are needed
# only to build it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tomewise)
set(CPACK_PACKAGE_VENDOR "Tomewise developers")
set(CPACK_PACKAGE_CONTACT "Tomewise developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "help-authoring tool: topic tree, WYSIWYG editor, WebHelp, CHM and PDF")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "An author keeps a documentation project as a tree of topics, edits each topic in a\n"
    "WYSIWYG editor, keeps recurring text once as reusable content (variables, snippets,\n"
    "conditions), and publishes the project as a WebHelp site, a CHM file and a PDF manual.\n"
    "The package holds the window (tomewise), the command line (tomewise-cli) and the PDF\n"
    "printer the PDF export runs (tomewise-print-pdf).")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, libqt6webenginecore6-bin")
# chmcmd compiles CHM files; xdg-open opens output folders. (Fonts come with fontconfig.)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fp-utils, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
