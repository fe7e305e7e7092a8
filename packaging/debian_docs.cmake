# Run by cpack alone (CPACK_INSTALL_SCRIPTS), into the Debian package's
# staging folder: the package's own copyright and changelog, the changelog
# signed by the package's Maintainer. A distribution's package brings its
# own, and no other installation has them.
set(maintainer "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
if(maintainer STREQUAL "")
    set(maintainer "${CPACK_PACKAGE_CONTACT}")
endif()
set(docs "$ENV{DESTDIR}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_PACKAGE_NAME}")
file(COPY ${CPACK_ZORVINTE_PACKAGING}/copyright DESTINATION ${docs})
configure_file(${CPACK_ZORVINTE_PACKAGING}/changelog.in ${docs}/changelog @ONLY)
# Compressed at the highest level, without a name or time stamp that would
# make each package differ, as Debian wants it.
execute_process(COMMAND gzip -9nf ${docs}/changelog COMMAND_ERROR_IS_FATAL ANY)
