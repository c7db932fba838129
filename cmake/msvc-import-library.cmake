# Makes RQ71_C.lib, the import library for Microsoft's linker (run by
# readerlib/CMakeLists.txt as cmake -P):
#   -DDLLTOOL=llvm-dlltool -DLLD_LINK=lld-link -DAR=llvm-ar -DARCH=i686|x86_64
#   -DDEF=file -DWHOLE_DEF=file -DOUTPUT=file
#
# DEF holds the exports whose i386 symbol is the exported name plus its
# decoration (OpenComPort@16 for OpenComPort) and the ones decorated by
# Microsoft's C++ rules, for dlltool; with -k it records the former so that
# the loader looks up the name without the decoration, as Microsoft's tools
# do. It also holds the aliases (program symbol == exported name) where a
# program's symbol is not the exported name (x86_64). WHOLE_DEF holds the
# exports whose decoration is part of the exported name (_OpenCom@8): dlltool
# follows MinGW's rules, which cannot keep the underscore, so these come from
# lld-link, which follows Microsoft's. Its import members (after the three
# descriptor members every import library starts with) join dlltool's.
foreach(var DLLTOOL LLD_LINK AR ARCH DEF WHOLE_DEF OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "msvc-import-library: ${var} not set")
  endif()
endforeach()
foreach(var DEF WHOLE_DEF OUTPUT)
  get_filename_component(${var} "${${var}}" ABSOLUTE)
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msvc-import-library: '${ARGN}' failed (${rc})")
  endif()
endfunction()

if(ARCH STREQUAL "i686")
  set(dlltool_args -m i386 -k)
  set(link_machine x86)
else()
  set(dlltool_args -m i386:x86-64)
  set(link_machine x64)
endif()

set(work ${OUTPUT}.parts)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
run(${DLLTOOL} ${dlltool_args} -d ${DEF} -l ${work}/main.lib)
run(${LLD_LINK} /nologo /machine:${link_machine} /def:${WHOLE_DEF} /out:${work}/whole.lib)

# Every member is named after the DLL: take lld-link's by position.
execute_process(COMMAND ${AR} t ${work}/whole.lib OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "msvc-import-library: cannot list ${work}/whole.lib")
endif()
string(REGEX MATCHALL "[^\n]+" members "${listing}")
list(LENGTH members count)
if(count LESS 4)
  message(FATAL_ERROR "msvc-import-library: ${work}/whole.lib holds no import")
endif()
set(added)
foreach(n RANGE 4 ${count})
  math(EXPR i "${n} - 1")
  list(GET members ${i} name)
  file(MAKE_DIRECTORY ${work}/${n})
  run(${CMAKE_COMMAND} -E chdir ${work}/${n} ${AR} xN ${n} ${work}/whole.lib ${name})
  list(APPEND added ${work}/${n}/${name})
endforeach()
run(${AR} qS ${work}/main.lib ${added})
run(${AR} s ${work}/main.lib)
file(RENAME ${work}/main.lib ${OUTPUT})
file(REMOVE_RECURSE ${work})
