# Installation (cmake --install) and the Debian package (cpack), following
# the freedesktop conventions: the programs in bin/, the desktop entry, the
# icon in the hicolor theme and the AppStream metainfo under share/.
include(GNUInstallDirs)

set(VELNORA_APP_ID com.velnora.Velnora)
set(VELNORA_HOMEPAGE_URL "https://velnora.com/" CACHE STRING "The organisation's page, named in the AppStream metainfo")
set(VELNORA_SCREENSHOT_URL "${VELNORA_HOMEPAGE_URL}screenshots/" CACHE STRING
    "Where docs/screenshots/*.png are published, for the AppStream metainfo")

install(TARGETS velnora velnora-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The hosted backend's module, where the app looks for it from its program's
# folder (src/app/hosted_backend_module.h).
install(TARGETS velnora_hosted_module LIBRARY DESTINATION ${VELNORA_MODULE_DIR})

# The demo catalogue, for velnora-admin import.
install(FILES ${PROJECT_SOURCE_DIR}/assets/demo/catalogue.json
    DESTINATION ${CMAKE_INSTALL_DATADIR}/velnora/demo)

install(FILES ${PROJECT_SOURCE_DIR}/dist/linux/${VELNORA_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(${PROJECT_SOURCE_DIR}/dist/linux/${VELNORA_APP_ID}.metainfo.xml
    ${PROJECT_BINARY_DIR}/dist/${VELNORA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dist/${VELNORA_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The application icon: the logo as scalable SVG and rendered PNG sizes.
install(FILES ${PROJECT_SOURCE_DIR}/assets/logo.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${VELNORA_APP_ID}.svg)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_pngs)
foreach(size 16 24 32 48 64 128 256 512)
    set(png ${PROJECT_BINARY_DIR}/dist/icons/${size}/${VELNORA_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/dist/icons/${size}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${PROJECT_SOURCE_DIR}/assets/logo.svg
        DEPENDS ${PROJECT_SOURCE_DIR}/assets/logo.svg
        COMMENT "Rendering the ${size} px application icon")
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(velnora_icons ALL DEPENDS ${icon_pngs})
# The window's own icon where the theme has none (not installed, or another
# platform): the same picture, compiled into the program.
set(window_icon ${PROJECT_BINARY_DIR}/dist/icons/256/${VELNORA_APP_ID}.png)
set_source_files_properties(${window_icon} PROPERTIES QT_RESOURCE_ALIAS icon.png GENERATED TRUE)
qt_add_resources(velnora velnora_window_icon PREFIX /velnora FILES ${window_icon})

# The Debian package: velnora_<version>_amd64.deb. Shared libraries are found
# by dpkg-shlibdeps; the QML modules the screens import and libmpv are loaded
# at run time, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velnora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Velnora)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Velnora e-learning desktop client")
set(CPACK_PACKAGE_DESCRIPTION
    "The desktop client of Velnora's students: the course catalogue and the video lessons, with progress and badges.")
set(VELNORA_PACKAGE_CONTACT "Velnora" CACHE STRING "The Debian package's maintainer field")
set(CPACK_PACKAGE_CONTACT "${VELNORA_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, qml6-module-qtquick-shapes, qml6-module-qt5compat-graphicaleffects, qml6-module-qtqml-models, qml6-module-qtqml, qt6-qpa-plugins, libqt6sql6-sqlite, libmpv2, fonts-roboto, fonts-dejavu-core")
include(CPack)
