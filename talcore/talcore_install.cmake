# What `cmake --install` and the packages take of the library: the versioned .so for programs
# (component runtime), and for building against it the header, the unversioned link name, a
# pkg-config file and a CMake package (component dev).
install(TARGETS talcore EXPORT TalcoreTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(FILES include/talcore.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# talcore.pc names the prefix its files live under, and `cmake --install --prefix` or CPack
# choose that prefix only when they install: so the file is written at install time, into the
# build tree, and installed from there by the rule after it.
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(pc_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(pc_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
install(CODE "
  set(pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc_libdir [[${pc_LIBDIR}]])
  set(pc_includedir [[${pc_INCLUDEDIR}]])
  set(pc_version [[${PROJECT_VERSION}]])
  configure_file([[${CMAKE_CURRENT_SOURCE_DIR}/talcore.pc.in]]
                 [[${CMAKE_CURRENT_BINARY_DIR}/talcore.pc]] @ONLY)
  " COMPONENT dev)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/talcore.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# find_package(Talcore): the imported target Talcore::talcore. The export's paths are relative
# to where its files land, so the package works under any prefix.
set(talcore_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Talcore)
install(EXPORT TalcoreTargets NAMESPACE Talcore::
  DESTINATION ${talcore_cmake_dir} COMPONENT dev)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TalcoreConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES TalcoreConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/TalcoreConfigVersion.cmake
  DESTINATION ${talcore_cmake_dir} COMPONENT dev)
