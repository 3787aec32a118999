# Run by cpack on the staged tree before it is packed. Debian keeps manual pages
# and the changelog compressed (gzip -9n: no name or time stamp in the header),
# and wants the changelog beside the copyright file.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc_dir ${root}/${CPACK_GLUE_DOC_DIR})
file(COPY_FILE ${CPACK_GLUE_CHANGELOG} ${doc_dir}/changelog)
file(GLOB pages ${root}/${CPACK_GLUE_MAN_DIR}/*.1)
foreach(file ${doc_dir}/changelog ${pages})
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
  file(CHMOD ${file}.gz PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
