# SPDX-License-Identifier: Zlib
# `cpack -G DEB` in the build tree: one Debian package with the library (shared
# and static), its header, pkg-config file and CMake package, the data files,
# the IPADIC dictionary when it is built, the tools and their manual pages.
set(CPACK_PACKAGE_NAME zamoku)
set(CPACK_PACKAGE_VENDOR "The zamoku authors")
set(CPACK_PACKAGE_CONTACT "The zamoku authors <zamoku@invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Japanese input method for SDL 1.2 applications")
set(CPACK_PACKAGE_DESCRIPTION
  "zamoku gives SDL 1.2 programs Japanese text entry: romaji to kana, kanji\n"
  "conversion through dictionaries, word registration and an editable line with\n"
  "Emacs keys, drawn with SDL_ttf.  This package holds the library, its header,\n"
  "pkg-config file and CMake package, the rule file and dictionaries, the\n"
  "zamoku-sdl and zamoku-term demos and the zamoku-mkdict tool.  Licence: zlib.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
# The run-time libraries come from dpkg-shlibdeps; SDL's development files
# because the header includes SDL.h and zamoku.pc requires sdl.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl1.2-dev, pkg-config")
# A single package with every component, the IPADIC dictionary included.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
include(CPack)
