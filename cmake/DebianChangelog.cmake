# Writes the Debian changelog of the package from the release notes.
#   cmake -DNOTES=docs/release-notes.md -DPACKAGE=korvan-editor -DRELEASE=1.0a
#         -DMAINTAINER="Name <mail>" -DOUT=changelog -P DebianChangelog.cmake
# Each "## RELEASE (YYYY-MM-DD)" heading is an entry, its "- " items the
# entry's "  * " lines. The newest entry must be RELEASE: a release without
# its notes fails the build.

# The English day of the week of a date (Zeller's congruence).
function(korvan_weekday year month day out)
  if(month LESS 3)
    math(EXPR month "${month} + 12")
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR k "${year} % 100")
  math(EXPR j "${year} / 100")
  math(EXPR h "(${day} + (13 * (${month} + 1)) / 5 + ${k} + ${k} / 4 + ${j} / 4 + 5 * ${j}) % 7")
  set(names Sat Sun Mon Tue Wed Thu Fri)
  list(GET names ${h} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
# Lines as a list, a ";" in them kept apart from the list's own.
file(READ "${NOTES}" content)
string(REPLACE ";" "<semicolon>" content "${content}")
string(REPLACE "\n" ";" lines "${content}")
set(text "")
set(entry "")
set(first "")

macro(korvan_close_entry)
  if(entry)
    string(APPEND text "${entry}\n -- ${MAINTAINER}  ${trailer}\n\n")
    set(entry "")
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    korvan_close_entry()
    set(release ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_2})
    math(EXPR month "${CMAKE_MATCH_3}")
    math(EXPR day "${CMAKE_MATCH_4}")
    if(NOT first)
      set(first ${release})
    endif()
    korvan_weekday(${year} ${month} ${day} weekday)
    math(EXPR index "${month} - 1")
    list(GET months ${index} monthName)
    set(trailer "${weekday}, ${CMAKE_MATCH_4} ${monthName} ${year} 00:00:00 +0000")
    set(entry "${PACKAGE} (${release}) unstable; urgency=medium\n\n")
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "${NOTES}: a release heading is '## RELEASE (YYYY-MM-DD)', not '${line}'")
  elseif(entry AND line MATCHES "^- (.*)$")
    string(APPEND entry "  * ${CMAKE_MATCH_1}\n")
  elseif(entry AND line MATCHES "^  +([^ ].*)$")
    string(APPEND entry "    ${CMAKE_MATCH_1}\n")
  elseif(entry AND NOT line STREQUAL "")
    message(FATAL_ERROR "${NOTES}: not an item nor the rest of one: '${line}'")
  endif()
endforeach()
korvan_close_entry()

if(NOT first STREQUAL RELEASE)
  message(FATAL_ERROR "${NOTES}: the newest release is '${first}', the build declares '${RELEASE}'")
endif()
# An empty line after the last entry is not part of the format.
string(REGEX REPLACE "\n\n$" "\n" text "${text}")
string(REPLACE "<semicolon>" ";" text "${text}")
file(WRITE "${OUT}" "${text}")
