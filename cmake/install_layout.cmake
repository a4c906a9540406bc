# Where `cmake --install` puts the programs: a folder of their own, since a self-update replaces
# the files of the launcher's folder and clears what it left there; bin/ gets one command.
include(GNUInstallDirs)
set(LAUNCHER_PROGRAM_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/greyhollows-launcher)
set(LAUNCHER_COMMAND_NAME greyhollows-launcher)
