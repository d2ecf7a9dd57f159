# Man pages and changelogs go into the packages compressed, as man and Debian expect them; -n
# keeps the build reproducible (no name or time stamp in the file).

# Makes OUTPUT (a file in the build tree) from SOURCE with gzip, in every build.
function(orvanta_gzip source output)
  get_filename_component(name ${output} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# Installs the man page SOURCE (for example packaging/man/talmira.1) in its section's folder,
# in the install component COMPONENT.
function(orvanta_man_page source component)
  get_filename_component(page ${source} NAME)
  string(REGEX REPLACE ".*\\." "" section ${page})
  orvanta_gzip(${source} ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
