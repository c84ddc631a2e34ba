# Read by cpack: the libraries the programs link, named as Debian packages by dpkg-shlibdeps.
# (CPack's own lookup loses file names that are not ASCII, such as 推荐.)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(work "${CPACK_QUORVEL_BUILD_DIR}/shlibdeps")
  file(MAKE_DIRECTORY "${work}/debian")
  file(TOUCH "${work}/debian/control")
  execute_process(COMMAND dpkg-shlibdeps -O ${CPACK_QUORVEL_PROGRAMS}
                  WORKING_DIRECTORY "${work}"
                  OUTPUT_VARIABLE found ERROR_VARIABLE problems RESULT_VARIABLE failed)
  if(failed OR NOT found MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps failed: ${problems}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
