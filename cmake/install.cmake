# Installation and the Debian package: the five programs in bin/, their man pages (scdoc
# sources in docs/man/, made into roff by the build), a desktop entry with an icon drawn by our
# own code from the sample picture, and the docs. `cpack` makes a .deb whose dependencies come
# from dpkg-shlibdeps. Included from the top-level CMakeLists.txt once every program exists.
include(GNUInstallDirs)

# Stripped as Debian strips (packaging/strip), for every folder's install rules.
set(CMAKE_STRIP ${CMAKE_CURRENT_SOURCE_DIR}/packaging/strip CACHE FILEPATH
  "The strip program of the install rules and the package" FORCE)

install(TARGETS pelundo3 pelundo3-import pelundo3-export pelundo3-sample pelundo3-compose
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages: roff made by scdoc, compressed as Debian keeps them (gzip -9n: no name or time
# inside, so the same sources give the same bytes).
find_program(PELUNDO3_SCDOC scdoc)
find_program(PELUNDO3_GZIP gzip)
if(PELUNDO3_SCDOC AND PELUNDO3_GZIP)
  set(PELUNDO3_MAN_DEFAULT ON)
else()
  set(PELUNDO3_MAN_DEFAULT OFF)
endif()
option(PELUNDO3_MAN "Make and install the man pages (needs scdoc)" ${PELUNDO3_MAN_DEFAULT})
set(PELUNDO3_MAN_PAGES pelundo3 pelundo3-import pelundo3-export pelundo3-sample pelundo3-compose)
if(PELUNDO3_MAN)
  set(man_outputs)
  foreach(page ${PELUNDO3_MAN_PAGES})
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/docs/man/${page}.1.scd)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND sh -c "'${PELUNDO3_SCDOC}' < '${source}' | '${PELUNDO3_GZIP}' -9n > '${output}'"
      DEPENDS ${source}
      COMMENT "Making the man page ${page}(1)"
      VERBATIM)
    list(APPEND man_outputs ${output})
  endforeach()
  add_custom_target(pelundo3_man ALL DEPENDS ${man_outputs})
  install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The icon: our sample landscape on a small monitor, drawn at build time.
add_executable(pelundo3_make_icon tools/icon_main.cpp)
target_link_libraries(pelundo3_make_icon PRIVATE pelundo3_picture)
set(PELUNDO3_ICON ${CMAKE_CURRENT_BINARY_DIR}/icons/pelundo3.png)
add_custom_command(OUTPUT ${PELUNDO3_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons
  COMMAND pelundo3_make_icon ${PELUNDO3_ICON}
  DEPENDS pelundo3_make_icon
  COMMENT "Drawing the icon"
  VERBATIM)
add_custom_target(pelundo3_icon ALL DEPENDS ${PELUNDO3_ICON})
install(FILES ${PELUNDO3_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES packaging/pelundo3.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The docs, with the copyright and changelog a Debian package carries.
set(PELUNDO3_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/pelundo3)
file(GLOB PELUNDO3_DOCS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.md)
# The installed README is the user's (packaging/user-README.md): the checkout's names the source
# tree's scripts and folders. The docs folder's own README is left out: installed under the same
# name, the install would keep whichever of the two it copied first when their times are equal.
list(FILTER PELUNDO3_DOCS EXCLUDE REGEX "/README\\.md$")
install(FILES ${PELUNDO3_DOCS} DESTINATION ${PELUNDO3_DOC_DIR})
install(FILES packaging/user-README.md RENAME README.md DESTINATION ${PELUNDO3_DOC_DIR})
# A native package (no Debian revision): its changelog is changelog.gz.
configure_file(packaging/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog @ONLY)
set(PELUNDO3_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${PELUNDO3_CHANGELOG}
  COMMAND sh -c "gzip -9n < changelog > changelog.gz"
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(pelundo3_changelog ALL DEPENDS ${PELUNDO3_CHANGELOG})
install(FILES packaging/copyright ${PELUNDO3_CHANGELOG} DESTINATION ${PELUNDO3_DOC_DIR})
install(FILES packaging/lintian-overrides RENAME pelundo3
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

# The Debian package. `cpack` (and `make install`) install what has been built and never build
# it first: a package made while the tests run must not relink a program under them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelundo3)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a picture into music on an emulated PC")
# The extended description: CPack indents every line and writes an empty one as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "pelundo3 shows a screen image in one of the old PC graphics modes, asks how
the picture is to be walked and heard, then plays it tile by tile as
square-wave tones on an emulated PC speaker, exchanging the parity of every
colour as it goes, with live keys for tempo and octave. Its dialogue is in
Italian.

It runs in a window with sound, or without one it renders the music to WAV,
FLAC, Ogg or MIDI files. The tools pelundo3-import, pelundo3-export and
pelundo3-sample turn any picture into the picture files it reads and back;
pelundo3-compose designs pictures that it plays as a chosen melody.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
  "Seed 16dbd51c maintainers <maintainers@users.noreply.c-seed-16dbd51c.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Libraries the programs load only when a feature first needs them (util/system_libraries.h)
# are not seen by dpkg-shlibdeps: the package names them itself. The video's, at the versions
# built with; gdk-pixbuf and GLib, the readers of pictures beyond PNG and JPEG; the window's
# SDL2 and Xlib (host/sdl/sdl_library.h), SDL2 at the least version that has every function the
# window calls.
if(NOT PELUNDO3_STAND_INS)
  pkg_check_modules(PACKAGE_LIBAV REQUIRED libavformat libavcodec libavutil)
  set(pelundo3_loaded_depends)
  foreach(library avformat avcodec avutil)
    string(REGEX MATCH "^[0-9]+" major "${PACKAGE_LIBAV_lib${library}_VERSION}")
    list(APPEND pelundo3_loaded_depends "lib${library}${major}")
  endforeach()
  list(APPEND pelundo3_loaded_depends libgdk-pixbuf-2.0-0 libglib2.0-0)
  if(TARGET pelundo3_sdl)
    list(APPEND pelundo3_loaded_depends "libsdl2-2.0-0 (>= 2.0.12)" libx11-6)
  endif()
  list(JOIN pelundo3_loaded_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
# The picture loaders that add the formats people's pictures are often in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "webp-pixbuf-loader, librsvg2-common")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "heif-gdk-pixbuf, libavif-gdk-pixbuf")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The licence, as an SPDX identifier for the package formats that carry one, and its text; the
# .deb says it in its machine-readable copyright file (packaging/copyright).
set(PELUNDO3_LICENSE MIT)
set(CPACK_RPM_PACKAGE_LICENSE ${PELUNDO3_LICENSE})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
include(CPack)

# The installation test (tests/install_tests.cpp) installs this build and packs it.
function(pelundo3_install_test_setup)
  if(TARGET install_tests)
    add_dependencies(install_tests pelundo3-import pelundo3-export pelundo3-sample pelundo3-compose
      pelundo3_icon
      pelundo3_changelog)
    if(TARGET pelundo3_man)
      add_dependencies(install_tests pelundo3_man)
    endif()
    target_compile_definitions(install_tests PRIVATE
      PELUNDO3_BUILD_DIR="${CMAKE_BINARY_DIR}"
      PELUNDO3_MAN_BUILT=$<BOOL:${PELUNDO3_MAN}>
      # A sanitizer build's programs depend on the sanitizer runtime: not a package to check.
      PELUNDO3_PACKAGE_CHECKED=$<NOT:$<BOOL:${PELUNDO3_SANITIZE}>>)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pelundo3_install_test_setup)
