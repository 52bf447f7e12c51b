# SPDX-License-Identifier: Zlib
# The manual pages, the documents and the Debian packages `cpack -G DEB` makes:
#   libzamoku0          the shared library and the data it reads at run time
#   libzamoku-dev       header, static library, pkg-config and CMake files,
#                       zamoku(3) and the examples
#   zamoku-tools        zamoku-mkdict, zamoku-mkimage, the two demos, their pages
#   zamoku-dict-ipadic  the dictionary built from the IPADIC lexicon, when built
# The files only the packages hold (copyright, Debian changelog, lintian
# overrides) are EXCLUDE_FROM_ALL: `cmake --install` leaves them out, cpack's
# install of one component at a time puts them in.

# The packages' maintainer, in the changelog and copyright files too.  The
# project has no mailing list yet: .invalid is the reserved never-delivered
# domain (RFC 2606), which lintian accepts as a well-formed host.
set(ZAMOKU_DEB_MAINTAINER "zamoku developers <zamoku@users.noreply.invalid>")

# The package version is the header's, marked +unreleased while CHANGELOG.md
# opens with an Unreleased section: the Debian changelog's latest entry and
# the package then agree, and the build sorts after the release before it.
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG.md zamoku_changelog_heads REGEX "^## ")
list(GET zamoku_changelog_heads 0 zamoku_changelog_top)
if(zamoku_changelog_top MATCHES "^## Unreleased")
  set(ZAMOKU_DEB_VERSION ${PROJECT_VERSION}+unreleased)
else()
  set(ZAMOKU_DEB_VERSION ${PROJECT_VERSION})
  if(NOT zamoku_changelog_top MATCHES "^## ${PROJECT_VERSION} ")
    message(WARNING "CHANGELOG.md's latest section is '${zamoku_changelog_top}', zamoku.h says ${PROJECT_VERSION}")
  endif()
endif()

set(zamoku_deb_dir ${CMAKE_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${zamoku_deb_dir} ${CMAKE_BINARY_DIR}/man)

# --- manual pages, with the version, compressed as Debian wants them -------
set(ZAMOKU_MAN_PAGES)
foreach(entry zamoku-mkdict.1:tools zamoku-mkimage.1:tools zamoku-term.1:tools zamoku-sdl.1:tools zamoku.3:dev)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 page)
  list(GET entry 1 component)
  string(REGEX REPLACE ".*\\." "" section ${page})
  configure_file(man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/man/${page}
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page} VERBATIM)
  list(APPEND ZAMOKU_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
    COMPONENT ${component})
endforeach()

# --- the Debian changelog, from CHANGELOG.md --------------------------------
add_custom_command(OUTPUT ${zamoku_deb_dir}/changelog.gz
  COMMAND sh ${CMAKE_SOURCE_DIR}/tools/debian-changelog.sh ${CMAKE_SOURCE_DIR}/CHANGELOG.md zamoku
    ${ZAMOKU_DEB_VERSION} "${ZAMOKU_DEB_MAINTAINER}" ${zamoku_deb_dir}/changelog
  COMMAND gzip -9nf ${zamoku_deb_dir}/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/tools/debian-changelog.sh
  COMMENT "Writing the Debian changelog" VERBATIM)
add_custom_target(zamoku_docs ALL DEPENDS ${ZAMOKU_MAN_PAGES} ${zamoku_deb_dir}/changelog.gz)
configure_file(packaging/copyright.in ${zamoku_deb_dir}/copyright @ONLY)
configure_file(packaging/copyright-ipadic.in ${zamoku_deb_dir}/copyright-ipadic @ONLY)

# --- documents ----------------------------------------------------------------
set(zamoku_examples examples/minimal.c examples/sdl_input.c examples/CMakeLists.txt)
# An installed tree keeps them under share/doc/zamoku; no package takes them.
install(FILES LICENSE README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)
install(FILES ${zamoku_examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT doc)
# The packages: each its own copyright and changelog, the -dev one the README
# and the examples.
set(zamoku_deb_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc)
function(zamoku_deb_files component package copyright)
  install(FILES ${copyright} DESTINATION ${zamoku_deb_doc}/${package} RENAME copyright
    COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES ${zamoku_deb_dir}/changelog.gz DESTINATION ${zamoku_deb_doc}/${package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
  if(EXISTS ${CMAKE_SOURCE_DIR}/packaging/${package}.lintian-overrides)
    install(FILES packaging/${package}.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
      RENAME ${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endfunction()
zamoku_deb_files(runtime libzamoku0 ${zamoku_deb_dir}/copyright)
zamoku_deb_files(dev libzamoku-dev ${zamoku_deb_dir}/copyright)
zamoku_deb_files(tools zamoku-tools ${zamoku_deb_dir}/copyright)
install(FILES README.md DESTINATION ${zamoku_deb_doc}/libzamoku-dev COMPONENT dev EXCLUDE_FROM_ALL)
install(FILES ${zamoku_examples} DESTINATION ${zamoku_deb_doc}/libzamoku-dev/examples COMPONENT dev EXCLUDE_FROM_ALL)
if(ZAMOKU_IPADIC)
  zamoku_deb_files(ipadic zamoku-dict-ipadic ${zamoku_deb_dir}/copyright-ipadic)
endif()

# --- cpack ----------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zamoku)
set(CPACK_PACKAGE_VENDOR "The zamoku authors")
set(CPACK_PACKAGE_CONTACT "${ZAMOKU_DEB_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${ZAMOKU_DEB_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
if(ZAMOKU_IPADIC)
  list(APPEND CPACK_COMPONENTS_ALL ipadic)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${ZAMOKU_DEB_VERSION})
set(CPACK_DEBIAN_PACKAGE_SOURCE zamoku)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# A component's DEPENDS becomes "package (= version)".
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The library's shlibs: a program built here needs at least this version.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# dpkg-shlibdeps gives the run-time libraries.  It finds libzamoku.so.0 for
# the tools in the build tree; the tools name libzamoku0 themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
# cpack adds ldconfig calls to the library's maintainer scripts; the trigger
# does that work, so this takes them out again.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/drop-ldconfig-scripts.cmake)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzamoku0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS zamoku-dict-ipadic)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION [=[Japanese input method for SDL 1.2 programs
zamoku gives games, emulators, kiosks and tools written for SDL 1.2 Japanese
text entry without a system input method: romaji turns into hiragana or
katakana as it is typed, readings are converted into kanji through
dictionaries, words missing from them are registered into a user dictionary,
and the line is edited with Emacs keys.  The text comes back in EUC-JP, UTF-8
or Shift_JIS, or is drawn into SDL surfaces with an SDL_ttf font.

This package holds the shared library with the romaji-kana rules and a
starter dictionary of common words.]=])

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libzamoku-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
# zamoku.h includes SDL.h; zamoku.pc and the CMake package name sdl and
# SDL_ttf, which the CMake package finds through pkg-config.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libsdl1.2-dev, libsdl-ttf2.0-dev, pkg-config")
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_DESCRIPTION [=[Japanese input method for SDL 1.2 programs - development files
zamoku gives SDL 1.2 programs Japanese text entry: romaji to kana, kanji
conversion through dictionaries, word registration and an editable line,
read back as text or drawn with SDL_ttf.

This package holds what a program is built with: the C header, the static
library, the pkg-config file, the CMake package (zamoku::zamoku), the
zamoku(3) manual page and example programs.]=])

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME zamoku-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
# zamoku-sdl looks for one of these fonts unless given another.
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "fonts-vlgothic | fonts-ipafont-gothic")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS zamoku-dict-ipadic)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION [=[Japanese input method for SDL 1.2 programs - tools and demos
zamoku gives SDL 1.2 programs Japanese text entry: romaji to kana, kanji
conversion through dictionaries, word registration and an editable line.

This package holds zamoku-mkdict, which builds dictionaries (from the IPADIC
lexicon among others), zamoku-mkimage, which compiles a dictionary into an
image mapped at load time, and two demonstrations: zamoku-sdl, Japanese
input in an SDL window, and zamoku-term, the same in a terminal.]=])

set(CPACK_DEBIAN_IPADIC_PACKAGE_NAME zamoku-dict-ipadic)
set(CPACK_DEBIAN_IPADIC_PACKAGE_SECTION misc)
# The images are the library's own format, in the machine's byte order.
set(CPACK_COMPONENT_IPADIC_DEPENDS runtime)
set(CPACK_DEBIAN_IPADIC_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_IPADIC_DESCRIPTION [=[Japanese input method for SDL 1.2 programs - IPADIC dictionary
zamoku gives SDL 1.2 programs Japanese text entry: romaji to kana, kanji
conversion through dictionaries, word registration and an editable line.

This package holds the large conversion dictionary, about 210,000 readings
built from the IPADIC lexicon, in UTF-8, EUC-JP and Shift_JIS, each as text
and as an image the library maps read-only.]=])

include(CPack)
