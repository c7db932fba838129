# The Debian packages (CPack), one per install component:
#   runtime  librq71-c1      the shared library
#   dev      librq71-c-dev   headers, linker name, CMake package, RQ71_C.pc, HTML reference
#   console  rq71-console    the operator console
#   tools    rq71-tools      the command-line tools and the simulators
#   gateway  rq71-gateway    the MQTT gateway with its systemd unit
#   python   python3-rq71    the Python package
# scripts/package.sh builds them into dist/. A new package is one
# rq71_package() call here; a program joins a package with
# rq71_install_programs(<component> <target>) (RQ71Install.cmake).
# Included before the folders (their install rules need the package
# names); rq71_finish_packaging() at the end of the top-level file.
#
# Every package carries its copyright (the project's LICENSE) and a
# changelog in share/doc/<package>/ when RQ71_DEBIAN_PACKAGES is on.

set(RQ71_MAINTAINER "RQ71-C host software authors <maintainers@rq71-c.invalid>")
set(rq71_components "")

# rq71_package(<component> <package name> <section> <summary> <description>
#              [DEPENDS <component>...] [RECOMMENDS <package>...])
macro(rq71_package component name section summary description)
  cmake_parse_arguments(P "" "" "DEPENDS;RECOMMENDS" ${ARGN})
  string(TOUPPER ${component} c)
  set(RQ71_PACKAGE_NAME_${component} ${name})
  list(APPEND rq71_components ${component})
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${name})
  set(CPACK_DEBIAN_${c}_PACKAGE_SECTION ${section})
  set(CPACK_COMPONENT_${c}_DESCRIPTION "${summary}\n${description}")
  set(CPACK_COMPONENT_${c}_DEPENDS ${P_DEPENDS})
  if(P_RECOMMENDS)
    list(JOIN P_RECOMMENDS ", " CPACK_DEBIAN_${c}_PACKAGE_RECOMMENDS)
  endif()
  if(RQ71_DEBIAN_PACKAGES)
    rq71_debian_doc_files(${component} ${name})
  else()
    # A plain install keeps the license once, in the project's doc folder.
    if("${component}" STREQUAL "runtime")
      install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
    endif()
  endif()
endmacro()

# share/doc/<package>/copyright and changelog.Debian.gz.
function(rq71_debian_doc_files component name)
  set(dir ${CMAKE_BINARY_DIR}/debian/${name})
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  file(WRITE ${dir}/copyright
    "${name}: ${PROJECT_DESCRIPTION}.\n\n"
    "The upstream source is the RQ71-C host software, version ${PROJECT_VERSION}.\n"
    "It is published under the MIT license (Expat):\n\n${license}")
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${dir}/changelog.Debian
    "${name} (${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) stable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}.\n\n"
    " -- ${RQ71_MAINTAINER}  ${date}\n")
  execute_process(COMMAND gzip -9nf ${dir}/changelog.Debian RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip of ${dir}/changelog.Debian failed")
  endif()
  install(FILES ${dir}/copyright ${dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name} COMPONENT ${component})
endfunction()

set(CPACK_PACKAGE_NAME rq71)
set(CPACK_PACKAGE_VENDOR "the RQ71-C host software authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${RQ71_MAINTAINER}")
# CPack's own default summary: with it, the first line of each package's
# description is that package's synopsis rather than the project's.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)  # for the library package, the only one with a shared library
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The library package updates the loader's cache through libc's trigger.
if(RQ71_DEBIAN_PACKAGES)
  file(WRITE ${CMAKE_BINARY_DIR}/debian/runtime/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/runtime/triggers)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
# The programs need the library of this build, which no installed package
# provides yet: its package is named in their dependencies instead.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/readerlib)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

rq71_package(runtime librq71-c1 libs "host library for the RQ71-C UHF RFID reader"
  "The reader library RQ71_C: serial and TCP links to the reader, every\nreader command (settings, work modes, EPC C1G2 and ISO 18000-6B tags)\nbehind a flat C interface, and the frame log.")
rq71_package(dev librq71-c-dev libdevel "development files of the RQ71-C reader library"
  "Headers, linker name, CMake package (find_package(RQ71_C)), pkg-config\nfile RQ71_C.pc and the HTML reference of every function."
  DEPENDS runtime)
if(RQ71_BUILD_CONSOLE)
  rq71_package(console rq71-console electronics "operator console for the RQ71-C UHF RFID reader"
    "RQ71_Cdemomain, a Qt window that drives the reader through the library\nover serial and TCP links, and configures the reader's network module."
    DEPENDS runtime RECOMMENDS fonts-wqy-microhei)
endif()
if(RQ71_BUILD_TOOLS OR RQ71_BUILD_SIMULATORS)
  rq71_package(tools rq71-tools electronics "command-line tools and simulators for the RQ71-C reader"
    "rq71 runs every reader command from the command line (rq71-info is its\ninfo command); rq71-sim-reader and rq71-sim-netmodule simulate a reader\nand its network module on loopback."
    DEPENDS runtime)
endif()

if(RQ71_BUILD_GATEWAY)
  rq71_package(gateway rq71-gateway net "MQTT gateway for RQ71-C UHF RFID readers"
    "rq71-gateway runs continuous inventories on many readers (serial or TCP)\nand publishes tag events and reader statuses to an MQTT broker; it takes\nrequests for reader commands over MQTT. With a systemd unit."
    DEPENDS runtime RECOMMENDS mosquitto-clients)
endif()
if(RQ71_BUILD_PYTHON)
  rq71_package(python python3-rq71 python "Python package for the RQ71-C UHF RFID reader"
    "The rq71 package: every reader command as a method of rq71.Reader, with\nenums, dataclasses and exceptions, on the installed RQ71_C library."
    DEPENDS runtime)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11)")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
endif()

macro(rq71_finish_packaging)
  set(CPACK_COMPONENTS_ALL ${rq71_components})
  include(CPack)
endmacro()
