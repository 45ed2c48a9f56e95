# The arrows between the modules, in one place: each module with the modules
# it may include and link (itself always). The modules' libraries are held
# to it when the project is configured (korvan_check_arrows, below), and the
# layering tests (tests/layering) read the same list for their compile
# probes and for the include lines of every source file (korvan_read_arrows,
# below, which reads this file in a script too). One table for every
# platform.
set(KORVAN_ARROWS
  "lines:"
  "telegram:lines"
  "linefile:lines"
  "prompts:"
  "send:telegram,lines,midi"
  "midi:prompts"
  "midihost:midi,lines,prompts"
  "qtpost:midi,prompts"
  "form:midi,send,telegram,linefile,lines,prompts"
  "ui:form,qtpost,midihost,midi,lines,prompts"
  "win32:form,midihost,midi,lines,prompts"
  "web:form,midihost,midi,lines,prompts"
  "tool:midihost,midi,send,telegram,linefile,lines,prompts"
)

# The libraries of each module, where they are not korvan_<module>.
set(KORVAN_MODULE_LIBRARIES
  "tool:korvan_toolcmds"
  "midihost:korvan_midihost,korvan_winmm,korvan_webmidi"
)

# Reads one entry of the tables above, "name:item,item,...": `name` and the
# list of its items (empty where the entry has none).
function(korvan_read_entry entry name_out items_out)
  string(FIND "${entry}" ":" colon)
  if(colon LESS 0)
    set(name "${entry}")
    set(items "")
  else()
    string(SUBSTRING "${entry}" 0 ${colon} name)
    math(EXPR rest "${colon} + 1")
    string(SUBSTRING "${entry}" ${rest} -1 items)
    string(REPLACE "," ";" items "${items}")
  endif()
  set(${name_out} ${name} PARENT_SCOPE)
  set(${items_out} ${items} PARENT_SCOPE)
endfunction()

# The modules of the arrows, as KORVAN_MODULES, and for each module M the
# modules it may include and link, itself first, as KORVAN_ALLOWED_M, and its
# libraries as KORVAN_LIBRARIES_M.
macro(korvan_read_arrows)
  set(KORVAN_MODULES)
  foreach(korvan_arrow IN LISTS KORVAN_ARROWS)
    korvan_read_entry("${korvan_arrow}" korvan_module korvan_below)
    list(APPEND KORVAN_MODULES ${korvan_module})
    set(KORVAN_ALLOWED_${korvan_module} ${korvan_module} ${korvan_below})
    set(KORVAN_LIBRARIES_${korvan_module} korvan_${korvan_module})
  endforeach()
  foreach(korvan_entry IN LISTS KORVAN_MODULE_LIBRARIES)
    korvan_read_entry("${korvan_entry}" korvan_module korvan_libraries)
    set(KORVAN_LIBRARIES_${korvan_module} ${korvan_libraries})
  endforeach()
endmacro()
korvan_read_arrows()

# The module that a library named korvan_* belongs to; empty for one that is
# no module's (a library that Qt adds beside one of ours, a helper library).
function(korvan_module_of library out)
  set(found "")
  foreach(module IN LISTS KORVAN_MODULES)
    if(library IN_LIST KORVAN_LIBRARIES_${module})
      set(found ${module})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Fails the configure step when a module's library links a library of a
# module that its arrow does not name.
function(korvan_check_arrows)
  set(faults)
  foreach(module IN LISTS KORVAN_MODULES)
    set(allowed ${KORVAN_ALLOWED_${module}})
    foreach(library IN LISTS KORVAN_LIBRARIES_${module})
      if(NOT TARGET ${library})
        continue()
      endif()
      set(linked)
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(value ${library} ${property})
        if(value)
          list(APPEND linked ${value})
        endif()
      endforeach()
      foreach(item IN LISTS linked)
        # Private links of a static library appear as $<LINK_ONLY:...>.
        if(NOT item MATCHES "(korvan_[A-Za-z0-9_]+)")
          continue()
        endif()
        korvan_module_of(${CMAKE_MATCH_1} other)
        if(other AND NOT other IN_LIST allowed)
          list(APPEND faults "${library} (${module}) links ${CMAKE_MATCH_1} (${other})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(faults)
    list(REMOVE_DUPLICATES faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Links against the arrows (cmake/Layering.cmake):\n  ${text}")
  endif()
endfunction()
