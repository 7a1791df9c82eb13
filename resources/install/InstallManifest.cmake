# Run by the last install rule (see the top CMakeLists.txt), after every file is installed.
# CMake's own closing step writes its list of the installed files into the build tree, which
# the installing user may not be allowed to write (a tree another user built, or a read-only
# one): the install would fail after installing every file. The list goes into the prefix
# instead, naming itself too, so that `xargs -d '\n' rm -- < <the list>` removes every file of
# the install; the rule then ends the install script before CMake's own write. A package's
# stage gets no list: the package manager keeps its own.

if(TARVEMO_PACKAGE_STAGE)
    return()
endif()

# A relative prefix is taken from the current folder, as CMake does for the files themselves.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX OUTPUT_VARIABLE prefix)
set(manifest "${prefix}/share/doc/tarvemo/install_manifest.txt")
set(installed ${CMAKE_INSTALL_MANIFEST_FILES} "${manifest}")
list(JOIN installed "\n" lines)
message(STATUS "Installing: $ENV{DESTDIR}${manifest}")
file(WRITE "$ENV{DESTDIR}${manifest}" "${lines}\n")
file(CHMOD "$ENV{DESTDIR}${manifest}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
