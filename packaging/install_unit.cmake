# Runs during installation (cmake --install, or the package build's DESTDIR install).
# CMAKE_INSTALL_PREFIX is then the prefix really installed to, so the unit
# names the programs where they land. Set beforehand by the install rules:
# kav_unit_templates (a list of *.in files), kav_unit_bindir, kav_unit_dir,
# kav_unit_scratch.

if(IS_ABSOLUTE "${kav_unit_bindir}")
  set(KAV_BINDIR "${kav_unit_bindir}")
else()
  set(KAV_BINDIR "${CMAKE_INSTALL_PREFIX}/${kav_unit_bindir}")
endif()
cmake_path(NORMAL_PATH KAV_BINDIR)
string(REGEX REPLACE "(.)/$" "\\1" KAV_BINDIR "${KAV_BINDIR}")

if(KAV_BINDIR MATCHES "[ \t\n%\\\\\"']")
  message(FATAL_ERROR "The units cannot name a program below '${KAV_BINDIR}': "
                      "blanks, quotes, backslashes and '%' are not allowed in its path")
endif()

# One scratch copy per destination, so that installs to different places
# running at the same time do not write the same file.
string(MD5 kav_unit_key "$ENV{DESTDIR}|${KAV_BINDIR}")
if(IS_ABSOLUTE "${kav_unit_dir}")
  set(kav_unit_destination "${kav_unit_dir}")
else()
  set(kav_unit_destination "${CMAKE_INSTALL_PREFIX}/${kav_unit_dir}")
endif()
foreach(kav_unit_template IN LISTS kav_unit_templates)
  get_filename_component(kav_unit_name "${kav_unit_template}" NAME)
  string(REGEX REPLACE "\\.in$" "" kav_unit_name "${kav_unit_name}")
  set(kav_unit_file "${kav_unit_scratch}/${kav_unit_key}/${kav_unit_name}")
  configure_file("${kav_unit_template}" "${kav_unit_file}" @ONLY)
  file(INSTALL DESTINATION "${kav_unit_destination}" TYPE FILE FILES "${kav_unit_file}")
endforeach()
file(REMOVE_RECURSE "${kav_unit_scratch}/${kav_unit_key}")
