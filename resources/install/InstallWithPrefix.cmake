# Run by `cmake --install` (and by cpack): writes the files that name installed paths, for the
# prefix being installed to, and installs them. Set by the caller: TARVEMO_SOURCE_DIR,
# TARVEMO_PRIVATE_LIB_DIR, TARVEMO_DATA_DIR, PROJECT_VERSION.

set(launcher "${CMAKE_INSTALL_PREFIX}/${TARVEMO_PRIVATE_LIB_DIR}/tarvemo-launch")
set(datadir "${CMAKE_INSTALL_PREFIX}/${TARVEMO_DATA_DIR}")

# The files are written in a new private folder of the temporary folder, never in the build
# tree, which the installing user may not be able to write; one folder per install, so that
# installs at once (cpack beside cmake --install) never write each other's files.
set(temporary "$ENV{TMPDIR}")
if(NOT temporary)
    set(temporary /tmp)
endif()
string(RANDOM LENGTH 16 stage_name)
set(TARVEMO_STAGE_DIR "${temporary}/tarvemo-install-${stage_name}")
execute_process(COMMAND mkdir -m 700 "${TARVEMO_STAGE_DIR}" COMMAND_ERROR_IS_FATAL ANY)

# Macros, not functions: file(INSTALL) lists each file in the install manifest through a variable
# of the calling scope, which a function's own scope would lose.
macro(install_configured template name destination)
    configure_file("${TARVEMO_SOURCE_DIR}/${template}" "${TARVEMO_STAGE_DIR}/${name}" @ONLY)
    file(INSTALL "${TARVEMO_STAGE_DIR}/${name}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}")
endmacro()

# Compressed without a name or time stamp, so the same sources give the same package.
macro(install_compressed template name destination)
    configure_file("${TARVEMO_SOURCE_DIR}/${template}" "${TARVEMO_STAGE_DIR}/${name}" @ONLY)
    execute_process(COMMAND gzip -9nf "${TARVEMO_STAGE_DIR}/${name}" COMMAND_ERROR_IS_FATAL ANY)
    file(INSTALL "${TARVEMO_STAGE_DIR}/${name}.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}")
endmacro()

install_configured(tarvemo.desktop.in tarvemo.desktop share/applications)
install_configured(fr.molvane.tarvemo.metainfo.xml.in fr.molvane.tarvemo.metainfo.xml share/metainfo)
install_configured(copyright copyright share/doc/tarvemo)
install_compressed(tarvemo.1 tarvemo.1 share/man/man1)
install_compressed(changelog changelog share/doc/tarvemo)
file(REMOVE_RECURSE "${TARVEMO_STAGE_DIR}")
