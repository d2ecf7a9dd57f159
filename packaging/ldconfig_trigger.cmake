# Run by CPack after it built the packages, with their paths in CPACK_PACKAGE_FILES. CPack's
# DEB generator gives a package that holds a shared library under /usr/lib a postinst and a
# postrm that only call ldconfig; Debian runs ldconfig through the C library's "ldconfig"
# trigger instead, once per dpkg run. Such a package is unpacked, its two scripts are replaced
# by a triggers file activating that trigger, and it is packed again, its files untouched.
set(cpack_postinst "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"configure\" ]; then\n\tldconfig\nfi\n")
set(cpack_postrm "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"remove\" ]; then\n\tldconfig\nfi\n")

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE error)
  if(failed)
    message(FATAL_ERROR "${ARGV}: ${error}")
  endif()
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.unpacked)
  file(REMOVE_RECURSE ${tree})
  run(dpkg-deb --raw-extract ${deb} ${tree})
  set(postinst "")
  set(postrm "")
  if(EXISTS ${tree}/DEBIAN/postinst AND EXISTS ${tree}/DEBIAN/postrm)
    file(READ ${tree}/DEBIAN/postinst postinst)
    file(READ ${tree}/DEBIAN/postrm postrm)
  endif()
  if(postinst STREQUAL cpack_postinst AND postrm STREQUAL cpack_postrm)
    file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
    file(WRITE ${tree}/DEBIAN/triggers "activate-noawait ldconfig\n")
    run(dpkg-deb --root-owner-group --build ${tree} ${deb})
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
