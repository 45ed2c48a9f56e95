# Run at build time (cmake -P), once every other file of the site is
# there: writes the service worker (SITE/sw.js) from TEMPLATE with the list
# of the site's files (FILES, paths inside SITE, parted by ",") and a cache
# name made from their contents.
string(REPLACE "," ";" files "${FILES}")
list(SORT files)
set(listed "./")
set(contents "")
foreach(file IN LISTS files)
  string(APPEND listed ",${file}")
  file(SHA256 "${SITE}/${file}" hash)
  string(APPEND contents "${file} ${hash}\n")
endforeach()
string(SHA256 build "${contents}")
string(SUBSTRING "${build}" 0 16 build)
set(KORVAN_SITE_FILES "${listed}")
set(KORVAN_SITE_CACHE "korvan-editor-${build}")
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
