# `cpack -G DEB` in the build folder packs what `cmake --install` installs into
# quillo_<version>_amd64.deb, with its dependencies computed by dpkg-shlibdeps. Build quillo,
# quillo-browser and desktop_files first: packing does not build the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_PACKAGE_NAME quillo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Quillo team <team@quillo.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "open a web page while reporting a chosen page as the referring page")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillo keeps a catalogue of entries, each a description, a target address and a\n\
referrer. Picking an entry and pressing Spoof opens the target in a new browser\n\
window whose request reports the entry's referrer as the referring page.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUILLO_MAKER_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland platform: without it, quillo runs through XWayland on a Wayland desktop. Xvfb:
# the display that quillo check makes for itself where there is none (a CI container).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, xvfb")
include(CPack)
