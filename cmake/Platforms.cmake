# What each platform builds, as data: the one path through the top-level
# CMakeLists.txt (and src/, tests/ and the layering tests) reads the entries
# of the platform being built and has no branch of its own per platform.
# Adding a platform is a new column here (and its toolchain file and preset).
#
#   MODULES    the folders of src/ built after the shared ones, lowest first
#   TESTS      the folders of tests/ (tests/support is built for all)
#   FOLDERS    other top-level folders (installed files)
#   PACKAGING  the files of cmake/ that package the programs
#   SETUP      files of cmake/ read before anything is built (toolchain
#              fixes that are the platform's own)
#   QT         ON where the editor's window is Qt's (the toolkit is found,
#              moc and friends run)
#   GOOGLETEST system: the installed GoogleTest; sources: built from
#              KORVAN_GOOGLETEST_SOURCES (a cross build has no installed one)
#   THREADS    OFF where the programs are single-threaded (GoogleTest is
#              built without its locks)
#   OPTIONS    compile and link options of every target
#   MIDI_SYSTEM the machine's MIDI system: its library and a header of it
#              (the module midihost, as the layering tests probe it)
#
# The modules every platform builds, lowest first.
set(KORVAN_SHARED_MODULES lines telegram linefile prompts send midi form)

# Linux: the Qt window, the ALSA/JACK host, korvan-tool, the Debian package.
set(KORVAN_linux_MODULES midihost qtpost ui tool)
set(KORVAN_linux_TESTS
  lines telegram linefile send tool midi qtpost midihost form ui e2e layering install alsavm
  format)
set(KORVAN_linux_FOLDERS data man)
set(KORVAN_linux_PACKAGING Packaging)
set(KORVAN_linux_SETUP)
set(KORVAN_linux_QT ON)
set(KORVAN_linux_GOOGLETEST system)
set(KORVAN_linux_THREADS ON)
set(KORVAN_linux_OPTIONS)
set(KORVAN_linux_MIDI_SYSTEM korvan_midihost midihost/HostMidiSystem.h)

# Windows (scripts/build-windows.sh): the modules that know no toolkit, the
# winmm back end, korvan-tool over it and the native window; the programs'
# version resources, the portable zips and the installer.
set(KORVAN_windows_MODULES midihost/winmm tool win32)
set(KORVAN_windows_TESTS lines telegram send midi midihost win32 linefile form layering windows)
set(KORVAN_windows_FOLDERS)
set(KORVAN_windows_PACKAGING WindowsVersion WindowsPackage)
set(KORVAN_windows_SETUP)
set(KORVAN_windows_QT OFF)
set(KORVAN_windows_GOOGLETEST sources)
set(KORVAN_windows_THREADS ON)
set(KORVAN_windows_OPTIONS)
set(KORVAN_windows_MIDI_SYSTEM korvan_winmm midihost/winmm/WinmmMidiSystem.h)

# The web (scripts/build-web.sh): the modules that know no toolkit, the
# browser's MIDI back end and the window in the page, as one single-threaded
# WebAssembly program and the static files of its site; the test programs
# run under node. The guard turns the system's exceptions into boxes:
# exceptions stay on.
set(KORVAN_web_MODULES midihost/webmidi web)
set(KORVAN_web_TESTS lines telegram send midi linefile form web/window layering)
set(KORVAN_web_FOLDERS)
set(KORVAN_web_PACKAGING)
set(KORVAN_web_SETUP WebNode)
set(KORVAN_web_QT OFF)
set(KORVAN_web_GOOGLETEST sources)
set(KORVAN_web_THREADS OFF)
set(KORVAN_web_OPTIONS -fexceptions)
set(KORVAN_web_MIDI_SYSTEM korvan_webmidi midihost/webmidi/WebMidiSystem.h)

if(EMSCRIPTEN)
  set(KORVAN_PLATFORM web)
elseif(WIN32)
  set(KORVAN_PLATFORM windows)
else()
  set(KORVAN_PLATFORM linux)
endif()

# The platform's entries, as KORVAN_PLATFORM_<ENTRY>.
foreach(entry MODULES TESTS FOLDERS PACKAGING SETUP QT GOOGLETEST THREADS OPTIONS MIDI_SYSTEM)
  set(KORVAN_PLATFORM_${entry} ${KORVAN_${KORVAN_PLATFORM}_${entry}})
endforeach()

set(KORVAN_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH
    "GoogleTest's sources, for the builds that build it (Windows, web)")
