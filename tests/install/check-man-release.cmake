# Each manual page in the tree names the release that the build declares in
# its title line (.TH NAME 1 DATE "Korvan Text Editor RELEASE" ...), the
# footer that man shows.
#   cmake -DRELEASE=1.0a -DPAGES="a.1;b.1" -P check-release.cmake
set(failures 0)
foreach(page IN LISTS PAGES)
  file(STRINGS ${page} title LIMIT_COUNT 1 REGEX "^\\.TH ")
  if(NOT title MATCHES "\"Korvan Text Editor ([^\"]*)\"")
    message(SEND_ERROR "${page}: no \"Korvan Text Editor RELEASE\" in its title line: ${title}")
  elseif(NOT CMAKE_MATCH_1 STREQUAL RELEASE)
    message(SEND_ERROR "${page} names release '${CMAKE_MATCH_1}', the build declares '${RELEASE}'")
  endif()
endforeach()
