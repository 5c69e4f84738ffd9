# Run by CPack once the package is made. The DEB generator gives the three
# members of the .deb's ar archive the mode their files had on disk, which
# the umask decides; they get 0644, as dpkg-deb writes them, so that the
# package's bytes do not depend on the umask.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(mode_file "${deb}.mode")
  file(WRITE "${mode_file}" "100644  ")
  file(SIZE "${deb}" total)
  set(offset 8)  # after "!<arch>\n"
  while(offset LESS total)
    # A member's header: name 16, time 12, owner 6, group 6, mode 8, size 10,
    # then "`\n"; the member follows, padded to an even size.
    file(READ "${deb}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 58 2 magic)
    if(NOT magic STREQUAL "`\n")
      message(FATAL_ERROR "${deb}: no ar member header at ${offset}")
    endif()
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    math(EXPR mode_at "${offset} + 40")
    execute_process(COMMAND dd "if=${mode_file}" "of=${deb}" bs=1 seek=${mode_at} conv=notrunc status=none
                    COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
  endwhile()
  file(REMOVE "${mode_file}")
endforeach()
