# Run by `cmake --install` once the launcher is in place, so that the prefix given then (and
# DESTDIR) counts: links bin/${LAUNCHER_COMMAND_NAME} to the launcher and writes the desktop entry
# with the launcher's absolute path, which starts it whatever the user's PATH holds.
# Expects LAUNCHER_PROGRAM_INSTALL_DIR, LAUNCHER_COMMAND_NAME, LAUNCHER_BIN_DIR,
# LAUNCHER_APPLICATIONS_DIR and LAUNCHER_DESKTOP_TEMPLATE.

function(launcher_installed_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

launcher_installed_path(program_dir "${LAUNCHER_PROGRAM_INSTALL_DIR}")
launcher_installed_path(bin_dir "${LAUNCHER_BIN_DIR}")
launcher_installed_path(applications_dir "${LAUNCHER_APPLICATIONS_DIR}")
set(launcher "${program_dir}/launcher")

# A relative link, so that a prefix moved as a whole still works.
file(RELATIVE_PATH link_target "${bin_dir}" "${launcher}")
set(link "${bin_dir}/${LAUNCHER_COMMAND_NAME}")
message(STATUS "Installing: $ENV{DESTDIR}${link} -> ${link_target}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${bin_dir}")
file(REMOVE "$ENV{DESTDIR}${link}")
file(CREATE_LINK "${link_target}" "$ENV{DESTDIR}${link}" SYMBOLIC)

# Exec= takes the path quoted: inside the quotes \, ", ` and $ are escaped with a backslash, whose
# own backslash the entry's string escaping doubles; % is doubled for the field codes.
set(exec "${launcher}")
string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
foreach(special "\"" "`" "$")
  string(REPLACE "${special}" "\\\\${special}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
set(LAUNCHER_EXEC "\"${exec}\"")
set(entry "${applications_dir}/com.greyhollows.launcher.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${entry}")
configure_file("${LAUNCHER_DESKTOP_TEMPLATE}" "$ENV{DESTDIR}${entry}" @ONLY)

# Listed as CMake lists its own files: without DESTDIR.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}" "${entry}")
