# Run at build time (cmake -P), once every other file of the site is
# there. FILES names them (paths inside SITE, parted by ","). Writes:
# - SITE/build.js, the module that says which build this is: the first 16
#   hex digits of a hash over every file's name and contents;
# - SITE/sw.js, the service worker, from TEMPLATE: the cache named after
#   that build, and each file with the SHA-256 of its contents, so that a
#   build's files are kept together or not at all.
string(REPLACE "," ";" files "${FILES}")
list(SORT files)
set(contents "")
foreach(file IN LISTS files)
  file(SHA256 "${SITE}/${file}" hash)
  string(APPEND contents "${file} ${hash}\n")
endforeach()
string(SHA256 build "${contents}")
string(SUBSTRING "${build}" 0 16 build)
file(WRITE "${SITE}/build.js"
     "// Written when the site was built: which build this is.\nexport const build = '${build}';\n")
file(SHA256 "${SITE}/build.js" hash)
string(APPEND contents "build.js ${hash}\n")
string(REGEX REPLACE "\n$" "" contents "${contents}")
string(REPLACE " " ":" contents "${contents}")
string(REPLACE "\n" "," KORVAN_SITE_FILES "${contents}")
set(KORVAN_SITE_CACHE "korvan-editor-${build}")
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
