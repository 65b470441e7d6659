# `cpack -G DEB` in the build folder makes talvoro_<version>_<arch>.deb from the
# install rules. The libraries the programs link come from dpkg-shlibdeps;
# what they only load at run time, or use through other programs, is named here.
set(CPACK_GENERATOR DEB)
# Packaging takes what is built and never builds the tests first: the
# install check runs cpack from within the test run.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PACKAGE_NAME talvoro)
set(CPACK_PACKAGE_VENDOR "Talvoro")
set(CPACK_PACKAGE_CONTACT "Talvoro developers <talvoro@localhost.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for the WeChat chat history copied from an iPhone")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Talvoro reads the Documents folder of the iOS WeChat app, copied from the\n"
       "phone: each login's contacts and conversations, searchable, with pictures,\n"
       "exported to Excel workbooks or HTML pages. talvoro-export does the same on\n"
       "the command line.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY talvoro)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Read at run time, so dpkg-shlibdeps cannot see it: Qt's own texts (message
# box buttons, file dialogs) in Chinese.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
# Chinese texts need a CJK font; web links open through xdg-open; Wayland
# sessions use Qt's Wayland platform plugin (without it, XWayland serves).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, xdg-utils, qt6-wayland")
set(CPACK_STRIP_FILES ON)
include(CPack)
