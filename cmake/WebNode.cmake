# The web build's programs under node.
#
# The build's own programs (the layout writer, the test programs) run under
# node. emcmake names node with --experimental-wasm-threads, an option that
# node 20 refuses; our programs are single-threaded, so they run under node
# with the one option they need instead: no global fetch (emscripten's
# loader reads the .wasm from the disk only where node has none).
find_program(KORVAN_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVAN_NODE} --no-experimental-fetch)

# em++ runs its JavaScript steps at the link (the optimiser at -O2 among
# them) with the machine's node, which finds the modules they need (acorn)
# through NODE_PATH alone where the system keeps them apart (Debian's
# /usr/share/nodejs): each link is given it, so that a plain build works
# without the variable in the environment.
find_path(KORVAN_NODE_MODULES acorn/package.json
  PATHS /usr/share/nodejs /usr/lib/node_modules /usr/local/lib/node_modules
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(KORVAN_NODE_MODULES)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${KORVAN_NODE_MODULES})
endif()
