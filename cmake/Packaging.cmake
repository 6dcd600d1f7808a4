# The Debian package (cpack -G DEB): the program, its desktop entry, MIME type, thumbnailer, D-Bus
# service file, icon, manual page and the Debian documentation files. The desktop files come from
# the same templates the program's own registration writes.
include(GNUInstallDirs)

# The package installs under /usr, as Debian's own packages do, whatever the build's prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(DAV_INSTALLED_PROGRAM ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/qvDAVivezev)
set(DAV_EXEC ${DAV_INSTALLED_PROGRAM})
set(DAV_TRY_EXEC ${DAV_INSTALLED_PROGRAM})
set(desktop_dir ${PROJECT_SOURCE_DIR}/data/desktop)
set(package_dir ${PROJECT_BINARY_DIR}/package)
configure_file(${desktop_dir}/CvDaVivezev.desktop.in ${package_dir}/CvDaVivezev.desktop @ONLY)
configure_file(${desktop_dir}/qvDAVivezev.DAVivezevApp.service.in
    ${package_dir}/qvDAVivezev.DAVivezevApp.service @ONLY)
configure_file(${desktop_dir}/qvDAVivezev.thumbnailer.in ${package_dir}/qvDAVivezev.thumbnailer @ONLY)

# Debian wants the changelog and the manual page compressed, without a time stamp.
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach (doc changelog qvDAVivezev.1)
    add_custom_command(OUTPUT ${package_dir}/${doc}.gz
        COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/data/packaging/${doc} > ${package_dir}/${doc}.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/data/packaging/${doc})
endforeach ()
add_custom_target(dav_package_docs ALL
    DEPENDS ${package_dir}/changelog.gz ${package_dir}/qvDAVivezev.1.gz)

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/qvdavivezev)
install(TARGETS qvDAVivezev RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${package_dir}/CvDaVivezev.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_dir}/CvDaVivezev.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${package_dir}/qvDAVivezev.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${package_dir}/qvDAVivezev.DAVivezevApp.service
    DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/qvDAVivezev.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${package_dir}/qvDAVivezev.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/packaging/copyright ${package_dir}/changelog.gz
    DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvdavivezev)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "DA Vivezev developers")
set(CPACK_PACKAGE_CONTACT "DA Vivezev developers <davivezev@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "preview, print and export server of a report engine")
# The summary above is the synopsis; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "DA Vivezev shows report results (archives, secured envelopes, text and XML),
 prints them through CUPS and exports them as PDF. Report engines drive it
 over the session bus as an automation server; users open result files with
 it as a stand-alone viewer. File managers show result files by their first
 page.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus, shared-mime-info")
set(CPACK_STRIP_FILES ON)
include(CPack)
