# Where `cmake --install` puts the programs: a folder of their own, since a self-update replaces
# the files of the launcher's folder and clears what it left there; bin/ gets one command. The
# folder is lib/ on every system (not a multiarch or lib64 folder), as the README names it.
include(GNUInstallDirs)
set(LAUNCHER_PROGRAM_INSTALL_DIR lib/greyhollows-launcher)
set(LAUNCHER_COMMAND_NAME greyhollows-launcher)
