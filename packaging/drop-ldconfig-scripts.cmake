# SPDX-License-Identifier: Zlib
# Run by cpack after it made the packages.  Its DEB generator gives a package
# with a shared library in /usr/lib a postinst and a postrm that only call
# ldconfig; libzamoku0's ldconfig trigger does that work, and lintian warns of
# the calls.  Those two scripts are taken out and the package rebuilt.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(dir ${deb}.unpacked)
  file(REMOVE_RECURSE ${dir})
  execute_process(COMMAND dpkg-deb -R ${deb} ${dir} COMMAND_ERROR_IS_FATAL ANY)
  set(changed OFF)
  foreach(script postinst postrm)
    if(EXISTS ${dir}/DEBIAN/${script})
      file(STRINGS ${dir}/DEBIAN/${script} lines)
      list(FILTER lines EXCLUDE REGEX "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|[ \t]*ldconfig|fi|)$")
      if(lines)
        message(FATAL_ERROR "${deb}: ${script} does more than call ldconfig: ${lines}")
      endif()
      file(REMOVE ${dir}/DEBIAN/${script})
      set(changed ON)
    endif()
  endforeach()
  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${dir} ${deb} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${dir})
endforeach()
