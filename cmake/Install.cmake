# Where `cmake --install` puts the programs, the desktop entry, the icon and the manual page
# (the Python module: src/python),
# and the Debian package that CPack builds from them.
include(GNUInstallDirs)

foreach(program ondrel ondrel-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(TARGET ondrel)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/ondrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/ondrel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
# Debian keeps a package's licence at /usr/share/doc/<package>/copyright.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ondrel)
if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/ondrel-sim.1)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/ondrel-sim.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ondrel)
set(CPACK_PACKAGE_VENDOR "Ondrel developers")
set(CPACK_PACKAGE_CONTACT "Ondrel developers <ondrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Voltammogram simulator for electrochemists")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Simulates linear-sweep and cyclic voltammograms by digital simulation of diffusion, electrode\nkinetics and homogeneous chemistry, and pulse voltammograms in closed form; measures\npeaks, differentiates, integrates and semi-integrates curves.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window system's platform plugin is loaded at run time, so no library dependency names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
if(TARGET ondrel_python)
  # The module is built for one Python version and hands its curves over as numpy arrays.
  set(py "${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}")
  math(EXPR next "${Python3_VERSION_MINOR} + 1")
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
         ", python3 (>= ${py}), python3 (<< ${Python3_VERSION_MAJOR}.${next}), python3-numpy")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
