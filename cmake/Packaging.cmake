# `cmake --install`: the two programs, the desktop entry, icon and metainfo
# (data/), the manual pages (man/), all of which the package holds.
install(TARGETS korvan-editor korvan-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# `cpack -G DEB` in the build directory makes korvan-editor_VERSION_ARCH.deb,
# which installs with `apt-get install ./korvan-editor_*.deb`; dpkg-shlibdeps
# finds the libraries the programs link, and the list below adds what they
# load at run time without linking it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvan-editor)
set(CPACK_PACKAGE_VERSION ${KORVAN_VERSION})
set(CPACK_PACKAGE_VENDOR "Ostrel-midi")
set(CPACK_PACKAGE_CONTACT "${KORVAN_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "label editor for the Ostrel KORVAN MIDI controller")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.ostrel-midi.example/")
# CPack puts the summary above this text and indents its lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The Korvan Text Editor keeps up to 100 numbered lines for the Ostrel KORVAN
MIDI controller: the ten knob labels that the unit shows, or raw MIDI bytes.
It shows the labels on a picture of the unit's displays as you type and
sends the active line through an ALSA sequencer or JACK MIDI output port.

korvan-tool, the command-line companion, checks line files, builds their
telegrams and sends them.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins at run time, the label preview draws with
# DejaVu Sans Mono, and the programs load the ALSA library (dlopen) when they
# first list ports; dpkg-shlibdeps sees none of these. JACK's library is
# loaded the same way, and without it the programs run with no JACK ports:
# recommended, not required (jackd2's, JACK 1's, or PipeWire's).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core, libasound2 (>= 1.0.16)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0 | pipewire-jack")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
