# Debian packages, one per install component: `cpack -G DEB` in the build folder.
#   libtalcore1     runtime  libtalcore.so.1 and the udev rule (named after the soname, so a
#                            future libtalcore2 installs next to it)
#   libtalcore-dev  dev      header, link name, pkg-config file, CMake package
#   talmira         viewer   the viewer, its desktop entry and icon
#   orvanta-tools   tools    the command-line programs: orvanta-vcam, talctl
#   python3-talcore python   the Python module talcore and its type hints (when it is built)
#   talsbi          sbi      the SBI device service, its man page and systemd user unit
#   gstreamer1.0-talcore gstreamer  the GStreamer plugin with talcoresrc (when it is built)
# The packages of one build require each other at exactly their own version: the programs use
# libtalcore's exports as they are in this build.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VENDOR Halvern)
set(CPACK_PACKAGE_CONTACT "Orvanta developers <orvanta-dev@halvern.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime dev viewer tools sbi)
if(TARGET talcore_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
if(TARGET gsttalcore)
  list(APPEND CPACK_COMPONENTS_ALL gstreamer)
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://halvern.example/orvanta")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# System libraries come from dpkg-shlibdeps (among them libopenjp2-7 and libpng16-16, which
# the viewer and talctl link for the images of iris records). libtalcore.so.1 belongs to no installed package
# while the packages are built, so dpkg-shlibdeps is shown where it is and told to go without
# its dependency information; the exact libtalcore1 dependency comes from the component's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/talcore)

# Descriptions: a summary line, then the extended description in lines of at most 72
# characters (Debian's tools show it as it is written).
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Library for the Orvanta biometric camera
Talcore owns an Orvanta dual-sensor camera (iris and face): controls,
preview and still frames, automatic iris acquisition and dual-iris
cut-outs. This package holds the shared library and the udev rule that
gives the logged-in user access to a USB camera.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtalcore1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# A shlibs file (only libtalcore1 holds a shared library), so that packages built against
# libtalcore get their dependency: any later 1.x.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_COMPONENT_DEV_DESCRIPTION "Development files for the Orvanta camera library
The C header talcore.h, the link name libtalcore.so, a pkg-config file
(talcore) and a CMake package (find_package(Talcore), target
Talcore::talcore).")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtalcore-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)

set(CPACK_COMPONENT_VIEWER_DESCRIPTION "Viewer for the Orvanta biometric camera
Talmira shows the live iris strip or face picture with frame rate and
distance, sets the camera's controls, and takes stills and automatic
dual-iris captures.")
set(CPACK_COMPONENT_VIEWER_DEPENDS runtime)
set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME talmira)
set(CPACK_DEBIAN_VIEWER_PACKAGE_SECTION graphics)
# Qt loads these as plugins, where dpkg-shlibdeps cannot see them: the window system and the
# SVG icon.
set(CPACK_DEBIAN_VIEWER_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")

set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Command-line tools for the Orvanta biometric camera
talctl reads and sets the camera's controls, takes stills and iris
captures from scripts; orvanta-vcam is a virtual Orvanta camera for
trying software without the device.")
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME orvanta-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)

set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Python module for the Orvanta biometric camera
import talcore: the camera in a with block, its controls by name,
stills, the live preview and automatic dual-iris captures as NumPy
arrays.")
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-talcore)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The module is built for one Python version's interface; NumPy is loaded when it starts.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${ORVANTA_PYTHON_NEXT_MINOR}), python3-numpy")

set(CPACK_COMPONENT_SBI_DESCRIPTION "SBI 0.9.5 device service for the Orvanta biometric camera
talsbi makes the camera an Iris / Double device of the Secure Biometric
Interface that registration clients talk to: discovery, signed device
info, registration capture of ISO/IEC 19794-6 iris records and the live
stream, on 127.0.0.1 only. Run it as a systemd user service.")
set(CPACK_COMPONENT_SBI_DEPENDS runtime)
set(CPACK_DEBIAN_SBI_PACKAGE_NAME talsbi)
set(CPACK_DEBIAN_SBI_PACKAGE_SECTION net)

set(CPACK_COMPONENT_GSTREAMER_DESCRIPTION "GStreamer source element for the Orvanta biometric camera
talcoresrc streams the iris strip or the face picture into any GStreamer
pipeline (gst-launch-1.0 talcoresrc ! videoconvert ! autovideosink):
the camera's modes as caps, its controls as a property, and automatic
acquisition and the button as bus messages.")
set(CPACK_COMPONENT_GSTREAMER_DEPENDS runtime)
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_NAME gstreamer1.0-talcore)
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_SECTION video)

# Every package carries the copyright file and the changelog in /usr/share/doc/<package>, as
# Debian requires of each binary package.
orvanta_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
    COMPONENT ${component})
endforeach()

# A package with a shared library runs ldconfig through the C library's "ldconfig" trigger,
# once per dpkg run, instead of the postinst and postrm scripts CPack writes for it.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/ldconfig_trigger.cmake)

include(CPack)
