# RQ71_C.lib, the import library for Microsoft's linker, and the release
# archive of the Windows build; included by readerlib/CMakeLists.txt, which
# calls rq71_windows_export() for each entry of RQ71_C.def and then
# rq71_windows_release().

# dlltool's and lld-link's module-definition files for RQ71_C.lib (see
# cmake/msvc-import-library.cmake) and the exported names for the archive.
set(rq71_msvc_def "LIBRARY RQ71_C.dll\nEXPORTS\n")
set(rq71_msvc_whole_def "${rq71_msvc_def}")
set(rq71_callers_def
    "; What RQ71_C.dll exports: these 55 names, the same in the 32-bit and the 64-bit DLL.\n${rq71_msvc_def}")

# Writes a generated file only when its content changes, so that what is
# made from it is not made again at every configure.
function(rq71_write_if_changed file content)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${content}")
endfunction()

# Microsoft's x64 decoration of an i386 one (the 64-bit DLL exports the
# i386 names): __cdecl for __stdcall (YG -> YA), a 64-bit this for a member
# (QAE -> QEAA), 64-bit pointers and references in the argument types
# (PA PB AA AB -> PEA PEB AEA AEB). Covers the items of RQ71_C.h; the
# Visual C++ link test in wintest/ shows that each one binds.
function(rq71_msvc_x64_name out name)
  set(result "${name}")
  if(name MATCHES "^([^@]*@@)(YG|QAE)(.*)$")
    set(scope "${CMAKE_MATCH_1}")
    set(types "${CMAKE_MATCH_3}")
    if(CMAKE_MATCH_2 STREQUAL "YG")
      set(convention YA)
    else()
      set(convention QEAA)
    endif()
    string(REGEX REPLACE "([PA])([AB])" "\\1E\\2" types "${types}")
    set(result "${scope}${convention}${types}")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# One entry of RQ71_C.def: `symbol` is what a MinGW program refers to (i686:
# with @N), `name` the exported name, `data` non-empty for a variable. For
# RQ71_C.lib, the symbol a Visual C++ program that includes RQ71_C.h refers
# to is bound to the exported name, through an alias where the two differ.
function(rq71_windows_export symbol name data)
  string(REGEX REPLACE "@[0-9]+$" "" c_name "${symbol}")
  if(data)
    set(data " DATA")
  endif()
  string(APPEND rq71_callers_def "  ${name}${data}\n")
  if(name MATCHES "^[?]")
    # Decorated by Microsoft's rules for i386.
    string(APPEND rq71_msvc_def "  \"${name}\"${data}\n")
    set(msvc_symbol "${name}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      rq71_msvc_x64_name(msvc_symbol "${name}")
    endif()
  elseif(name STREQUAL c_name)
    # A C function under its plain name; on i386 the symbol keeps its @N.
    string(APPEND rq71_msvc_def "  ${symbol}${data}\n")
    set(msvc_symbol "${name}")
  else()
    # The decoration is part of the exported name (_OpenCom@8), which is
    # also the i386 symbol; on x86_64 the symbol has none.
    string(APPEND rq71_msvc_whole_def "  ${name}${data}\n")
    set(msvc_symbol "${name}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(msvc_symbol "${c_name}")
    endif()
  endif()
  if(NOT msvc_symbol STREQUAL name)
    string(APPEND rq71_msvc_def "  \"${msvc_symbol}\" == \"${name}\"\n")
  endif()
  foreach(var rq71_msvc_def rq71_msvc_whole_def rq71_callers_def)
    set(${var} "${${var}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Targets RQ71_C_msvc_lib (readerlib/RQ71_C.lib, built by default) and
# RQ71_C_archive (<build>/RQ71_C-win32.zip or -win64.zip: the DLL, both
# import libraries, the header, the exported names and the README for
# Windows callers, text files with CR LF).
function(rq71_windows_release)
  find_program(RQ71_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
  find_program(RQ71_LLD_LINK NAMES lld-link lld-link-14)
  find_program(RQ71_LLVM_AR NAMES llvm-ar llvm-ar-14)
  if(NOT (RQ71_LLVM_DLLTOOL AND RQ71_LLD_LINK AND RQ71_LLVM_AR))
    message(WARNING "llvm-dlltool, lld-link or llvm-ar not found: no RQ71_C.lib and no release archive")
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  rq71_write_if_changed(${dir}/RQ71_C.msvc.def "${rq71_msvc_def}")
  rq71_write_if_changed(${dir}/RQ71_C.msvc-whole.def "${rq71_msvc_whole_def}")
  set(lib ${dir}/RQ71_C.lib)
  set(script ${PROJECT_SOURCE_DIR}/cmake/msvc-import-library.cmake)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -DDLLTOOL=${RQ71_LLVM_DLLTOOL} -DLLD_LINK=${RQ71_LLD_LINK} -DAR=${RQ71_LLVM_AR}
            -DARCH=${CMAKE_SYSTEM_PROCESSOR} -DDEF=${dir}/RQ71_C.msvc.def -DWHOLE_DEF=${dir}/RQ71_C.msvc-whole.def
            -DOUTPUT=${lib} -P ${script}
    DEPENDS ${dir}/RQ71_C.msvc.def ${dir}/RQ71_C.msvc-whole.def ${script}
    COMMENT "Making RQ71_C.lib for Microsoft's linker"
    VERBATIM)
  add_custom_target(RQ71_C_msvc_lib ALL DEPENDS ${lib})

  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(name RQ71_C-win64)
    set(title "RQ71_C for Windows, 64-bit (x64)")
  else()
    set(name RQ71_C-win32)
    set(title "RQ71_C for Windows, 32-bit (x86)")
  endif()
  set(readme ${CMAKE_CURRENT_SOURCE_DIR}/windows-README.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme})
  file(READ ${readme} readme_text)
  foreach(text IN ITEMS "README.txt|${title}\n\n${readme_text}" "RQ71_C.def|${rq71_callers_def}")
    string(REGEX MATCH "^([^|]*)[|](.*)$" _ "${text}")
    string(REPLACE "\n" "\r\n" crlf "${CMAKE_MATCH_2}")
    rq71_write_if_changed(${dir}/archive-text/${CMAKE_MATCH_1} "${crlf}")
  endforeach()
  set(stage ${dir}/archive/${name})
  set(zip ${PROJECT_BINARY_DIR}/${name}.zip)
  add_custom_target(RQ71_C_archive
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:RQ71_C> $<TARGET_LINKER_FILE:RQ71_C> ${lib}
            ${CMAKE_CURRENT_SOURCE_DIR}/include/RQ71_C.h ${dir}/archive-text/README.txt
            ${dir}/archive-text/RQ71_C.def ${stage}
    COMMAND ${CMAKE_COMMAND} -E chdir ${dir}/archive ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${name}
    DEPENDS RQ71_C RQ71_C_msvc_lib
    COMMENT "Writing ${name}.zip"
    VERBATIM)
endfunction()
