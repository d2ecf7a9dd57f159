# orvanta_man_page(NAME COMPONENT): packaging/man/NAME.1 installed in section 1 of the man
# folder with COMPONENT. Man pages are installed compressed, as man and Debian expect them;
# -n keeps the build reproducible (no name or time stamp in the file).
function(orvanta_man_page name component)
  set(page ${PROJECT_SOURCE_DIR}/packaging/man/${name}.1)
  add_custom_command(OUTPUT ${name}.1.gz
    COMMAND gzip -9n -c ${page} > ${name}.1.gz
    DEPENDS ${page} VERBATIM)
  add_custom_target(${name}_man ALL DEPENDS ${name}.1.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
