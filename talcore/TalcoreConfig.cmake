# find_package(Talcore) gives the imported target Talcore::talcore: libtalcore.so and talcore.h.
# The library's own dependencies (libusb, threads) stay private to the shared library, so there
# is nothing else to find here.
include("${CMAKE_CURRENT_LIST_DIR}/TalcoreTargets.cmake")
