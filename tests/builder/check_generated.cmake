# Runs a generator of committed demo files into a scratch folder and compares
# what it draws with the committed files.
#   -DPYTHON= -DSCRIPT= -DCOMMITTED=<folder> -DSCRATCH=<folder> -DFILES=<names;...>
#   -DSINGLE=ON: the script takes one output file instead of a folder
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
if(SINGLE)
  execute_process(COMMAND ${PYTHON} ${SCRIPT} ${SCRATCH}/${FILES} RESULT_VARIABLE result)
else()
  execute_process(COMMAND ${PYTHON} ${SCRIPT} ${SCRATCH} RESULT_VARIABLE result)
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed")
endif()
foreach(name ${FILES})
  file(SHA256 ${COMMITTED}/${name} committed)
  file(SHA256 ${SCRATCH}/${name} drawn)
  if(NOT committed STREQUAL drawn)
    message(FATAL_ERROR "${COMMITTED}/${name} differs from what ${SCRIPT} makes: run it again "
            "into ${COMMITTED}")
  endif()
endforeach()
