# Draws the demo backdrop afresh and compares it with the committed bitmaps.
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${PYTHON} ${SOURCE}/make_backdrop.py ${SCRATCH} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_backdrop.py failed")
endif()
foreach(name blue dimension logo velmora topshadow orange bluewhite whiteblue)
  file(SHA256 ${SOURCE}/${name}.bmp committed)
  file(SHA256 ${SCRATCH}/${name}.bmp drawn)
  if(NOT committed STREQUAL drawn)
    message(FATAL_ERROR "${name}.bmp differs from what make_backdrop.py draws: run "
            "python3 examples/demo/backdrop/make_backdrop.py examples/demo/backdrop")
  endif()
endforeach()
