# Install layout (GNUInstallDirs) and the one helper every program's install
# rule uses. A program joins a package with one line:
#   rq71_install_programs(<component> <target>...)
# where the component is one of the packages in RQ71Packaging.cmake
# (console, tools, ...).
include(GNUInstallDirs)

# Programs installed into a prefix of one's own find the library beside
# them; in the system's library directory (the Debian packages) they need
# no search path.
if(NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  file(RELATIVE_PATH rq71_lib_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(CMAKE_INSTALL_RPATH "$ORIGIN/${rq71_lib_from_bin}")
endif()

function(rq71_install_programs component)
  install(TARGETS ${ARGN} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
endfunction()

# Files for a package's own documentation folder (share/doc/<package>/ in
# the Debian layout, the project's doc folder otherwise).
function(rq71_install_docs component)
  cmake_parse_arguments(D "" "" "FILES;DIRECTORY" ${ARGN})
  if(RQ71_DEBIAN_PACKAGES)
    set(dest ${CMAKE_INSTALL_DATAROOTDIR}/doc/${RQ71_PACKAGE_NAME_${component}})
  else()
    set(dest ${CMAKE_INSTALL_DOCDIR})
  endif()
  if(D_FILES)
    install(FILES ${D_FILES} DESTINATION ${dest} COMPONENT ${component})
  endif()
  if(D_DIRECTORY)
    install(DIRECTORY ${D_DIRECTORY} DESTINATION ${dest} COMPONENT ${component})
  endif()
endfunction()
