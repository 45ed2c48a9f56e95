# The arrows between the modules, in one place: each module with the modules
# it may include and link (itself always). The modules' libraries are held
# to it when the project is configured (korvan_check_arrows, below), and the
# layering tests (tests/layering) read the same list for their compile
# probes and for the include lines of every source file. One table for both
# platforms.
set(KORVAN_ARROWS
  "lines:"
  "telegram:lines"
  "linefile:lines"
  "prompts:"
  "send:telegram,lines,midi"
  "midi:prompts"
  "midihost:midi,prompts"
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

# The module that a library named korvan_* belongs to (a name, which may be
# no module's, as for a library that Qt adds beside one of ours).
function(korvan_module_of library out)
  set(found "")
  foreach(entry IN LISTS KORVAN_MODULE_LIBRARIES)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 module)
    list(GET parts 1 libraries)
    string(REPLACE "," ";" libraries "${libraries}")
    if(library IN_LIST libraries)
      set(found ${module})
    endif()
  endforeach()
  if(NOT found AND library MATCHES "^korvan_(.+)$")
    set(found ${CMAKE_MATCH_1})
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Fails the configure step when a module's library links a library of a
# module that its arrow does not name.
function(korvan_check_arrows)
  set(faults)
  set(modules)
  foreach(arrow IN LISTS KORVAN_ARROWS)
    string(REGEX REPLACE ":.*" "" module "${arrow}")
    list(APPEND modules ${module})
  endforeach()
  foreach(arrow IN LISTS KORVAN_ARROWS)
    string(REPLACE ":" ";" parts "${arrow}")
    list(GET parts 0 module)
    set(allowed ${module})
    list(LENGTH parts n)
    if(n GREATER 1)
      list(GET parts 1 below)
      string(REPLACE "," ";" below "${below}")
      list(APPEND allowed ${below})
    endif()
    set(libraries korvan_${module})
    foreach(entry IN LISTS KORVAN_MODULE_LIBRARIES)
      if(entry MATCHES "^${module}:(.*)$")
        string(REPLACE "," ";" libraries "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    foreach(library IN LISTS libraries)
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
        if(other IN_LIST modules AND NOT other IN_LIST allowed)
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
