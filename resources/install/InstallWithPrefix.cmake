# Run by `cmake --install` (and by cpack): writes the files that name installed paths, for the
# prefix being installed to, and installs them. Set by the caller: TARVEMO_SOURCE_DIR,
# TARVEMO_STAGE_DIR, TARVEMO_PRIVATE_LIB_DIR, TARVEMO_DATA_DIR, PROJECT_VERSION.

set(launcher "${CMAKE_INSTALL_PREFIX}/${TARVEMO_PRIVATE_LIB_DIR}/tarvemo-launch")
# One stage folder per destination, so that installs to two places at once (cpack beside
# cmake --install) never write each other's files.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
string(APPEND TARVEMO_STAGE_DIR "/${destination}")
set(datadir "${CMAKE_INSTALL_PREFIX}/${TARVEMO_DATA_DIR}")

function(install_configured template name destination)
    configure_file("${TARVEMO_SOURCE_DIR}/${template}" "${TARVEMO_STAGE_DIR}/${name}" @ONLY)
    file(INSTALL "${TARVEMO_STAGE_DIR}/${name}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}")
endfunction()

# Compressed without a name or time stamp, so the same sources give the same package.
function(install_compressed template name destination)
    configure_file("${TARVEMO_SOURCE_DIR}/${template}" "${TARVEMO_STAGE_DIR}/${name}" @ONLY)
    execute_process(COMMAND gzip -9nf "${TARVEMO_STAGE_DIR}/${name}" COMMAND_ERROR_IS_FATAL ANY)
    file(INSTALL "${TARVEMO_STAGE_DIR}/${name}.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}")
endfunction()

install_configured(tarvemo.desktop.in tarvemo.desktop share/applications)
install_configured(fr.molvane.tarvemo.metainfo.xml.in fr.molvane.tarvemo.metainfo.xml share/metainfo)
install_configured(copyright copyright share/doc/tarvemo)
install_compressed(tarvemo.1 tarvemo.1 share/man/man1)
install_compressed(changelog changelog share/doc/tarvemo)
file(REMOVE_RECURSE "${TARVEMO_STAGE_DIR}")
