# The Debian package (scripts/package: `cpack -G DEB` in the build folder): the three programs, the
# resources and everything desktop/ installs, under /usr. Name, version and description live here and in
# the project() line; the dependencies are computed when the package is made (cmake/PackageDepends.cmake.in).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velumo)
set(CPACK_PACKAGE_VENDOR "The Velumo developers")
set(CPACK_PACKAGE_CONTACT "The Velumo developers <support@velumo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn photos into anime art")
set(CPACK_PACKAGE_DESCRIPTION
    "Velumo turns a photo into anime-style art: pick a photo, choose a theme and
a strength, and Velumo detects faces and gender on the computer, sends the
photo to an image-to-image generation service, reveals the result, lets you
frame it and finish it with colour adjustments, and keeps your arts in albums.

The package holds the app (velumo), the command-line tool (velumo-cli) and the
reference generation service (velumo-service) with its systemd unit.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# The build keeps its debugging information; the package does not need it.
set(CPACK_STRIP_FILES ON)
# `cpack` would otherwise build every target first (tests and benchmarks included); scripts/package builds
# what the package holds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELUMO_HOMEPAGE_URL}")
# Libraries the programs link: read from the binaries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no binary names but the programs load at run time; cmake/PackageDepends.cmake.in adds the QML
# modules the layouts import. tests/package checks, on the installed package, that every library and plug-in
# the app loads comes from a package these reach.
set(VELUMO_RUNTIME_DEPENDS
    # Qt Multimedia's GStreamer backend plays the onboarding video with these (without them it crashes).
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
    # OpenCV's face cascade: the service's renderer finds faces with it, the app when its model is missing.
    opencv-data)
# Wayland sessions run the app natively with it, through XWayland without.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/desktop/debian/postinst ${PROJECT_SOURCE_DIR}/desktop/debian/prerm
    ${PROJECT_SOURCE_DIR}/desktop/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

get_target_property(VELUMO_QMLIMPORTSCANNER Qt6::qmlimportscanner IMPORTED_LOCATION)
if(NOT VELUMO_QMLIMPORTSCANNER)
    set(VELUMO_QMLIMPORTSCANNER "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_LIBEXECS}/qmlimportscanner")
endif()
set(VELUMO_QML_IMPORT_PATH "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/PackageDepends.cmake.in ${PROJECT_BINARY_DIR}/PackageDepends.cmake
               @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/PackageDepends.cmake)

include(CPack)
