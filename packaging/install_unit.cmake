# Runs during installation (cmake --install, or cpack's staging install).
# CMAKE_INSTALL_PREFIX is then the prefix really installed to, so the unit
# names the logger where it lands. Set beforehand by the install rules:
# kav_unit_template, kav_unit_bindir, kav_unit_dir, kav_unit_scratch.

if(IS_ABSOLUTE "${kav_unit_bindir}")
  set(KAV_BINDIR "${kav_unit_bindir}")
else()
  set(KAV_BINDIR "${CMAKE_INSTALL_PREFIX}/${kav_unit_bindir}")
endif()
cmake_path(NORMAL_PATH KAV_BINDIR)
string(REGEX REPLACE "(.)/$" "\\1" KAV_BINDIR "${KAV_BINDIR}")

if(KAV_BINDIR MATCHES "[ \t\n%\\\\\"']")
  message(FATAL_ERROR "kavlor.service cannot name a program below '${KAV_BINDIR}': "
                      "blanks, quotes, backslashes and '%' are not allowed in its path")
endif()

# One scratch copy per destination, so that installs to different places
# running at the same time do not write the same file.
string(MD5 kav_unit_key "$ENV{DESTDIR}|${KAV_BINDIR}")
set(kav_unit_file "${kav_unit_scratch}/${kav_unit_key}/kavlor.service")
configure_file("${kav_unit_template}" "${kav_unit_file}" @ONLY)

if(IS_ABSOLUTE "${kav_unit_dir}")
  set(kav_unit_destination "${kav_unit_dir}")
else()
  set(kav_unit_destination "${CMAKE_INSTALL_PREFIX}/${kav_unit_dir}")
endif()
file(INSTALL DESTINATION "${kav_unit_destination}" TYPE FILE FILES "${kav_unit_file}")
file(REMOVE_RECURSE "${kav_unit_scratch}/${kav_unit_key}")
