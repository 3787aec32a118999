# gluepack as an installed tool: install rules, the manual page and the package
# descriptions (a Debian package natively, a zip in the Windows build). The
# installed program needs nothing beside it, since it carries the setup program.
set(package_dir ${CMAKE_CURRENT_LIST_DIR})

set(CPACK_PACKAGE_NAME gluepack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "glue maintainers")
set(CPACK_PACKAGE_CONTACT "glue maintainers <maintainers@users.noreply.c-seed-eccfef18.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builder of single-file setup programs for 32-bit Windows")
set(CPACK_PACKAGE_DESCRIPTION [=[gluepack packs a product's files and settings, written in a TOML
manifest, into one Windows program file that installs them: a backdrop
window, welcome, progress and finish dialogs, Start-menu and Startup
shortcuts, an uninstall entry, and an uninstaller that is the same program
under another name. It also lists, verifies and extracts the setup programs
it builds. The setup program image is built into gluepack, so the setup
programs can be built on Linux without Wine or a Windows compiler.]=])
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(GLUE_WINDOWS)
  # For vendors who build on Windows: the program and its notes at the top of the zip.
  install(TARGETS gluepack RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  install(FILES ${package_dir}/copyright DESTINATION . RENAME copyright.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  include(CPack)
  return()
endif()

# The manual page, made from the program's own help at build time, so the two
# never disagree; gluepack.h2m adds the manifest's keys and the exit codes.
find_program(GLUE_HELP2MAN help2man)
if(NOT GLUE_HELP2MAN)
  message(FATAL_ERROR "gluepack's manual page is made with help2man: apt-get install help2man")
endif()
set(man_page ${CMAKE_CURRENT_BINARY_DIR}/gluepack.1)
add_custom_command(
  OUTPUT ${man_page}
  COMMAND ${CMAKE_COMMAND} -DGLUEPACK=$<TARGET_FILE:gluepack> -DHELP2MAN=${GLUE_HELP2MAN}
          -DINCLUDE=${package_dir}/gluepack.h2m -DOUTPUT=${man_page}
          -P ${package_dir}/man_page.cmake
  DEPENDS gluepack ${package_dir}/gluepack.h2m ${package_dir}/man_page.cmake
  COMMENT "Writing gluepack's manual page"
  VERBATIM)
add_custom_target(gluepack_man_page ALL DEPENDS ${man_page})

include(GNUInstallDirs)
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/gluepack)
install(TARGETS gluepack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${package_dir}/copyright DESTINATION ${doc_dir})

# The Debian package. Its changelog, and the compressed manual page Debian wants,
# are made in the staged tree only, so `cmake --install` stays plain.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${package_dir}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_NAME gluepack)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GLUE_DOC_DIR ${doc_dir})
set(CPACK_GLUE_MAN_DIR ${CMAKE_INSTALL_MANDIR}/man1)
set(CPACK_GLUE_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog)
set(CPACK_PRE_BUILD_SCRIPTS ${package_dir}/debian_tree.cmake)
include(CPack)
