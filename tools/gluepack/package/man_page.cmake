# Writes gluepack's manual page with help2man from --help and --version. Each
# subcommand's own help becomes a part of the COMMANDS section, so a new option
# or subcommand reaches the page with the next build.
#   cmake -DGLUEPACK=... -DHELP2MAN=... -DINCLUDE=gluepack.h2m -DOUTPUT=gluepack.1 -P man_page.cmake

function(help_of out)
  execute_process(COMMAND ${GLUEPACK} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gluepack ${ARGN} --help failed (${rc})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A preformatted block of help text in roff: backslashes, minus signs and
# lines that would read as requests are escaped.
function(roff_block out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(STRIP "${text}" text)
  set(${out} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

help_of(main_help)
# The subcommands are the indented names under "Subcommands:".
string(FIND "${main_help}" "\nSubcommands:\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "gluepack --help lists no subcommands")
endif()
string(SUBSTRING "${main_help}" ${at} -1 listing)
string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "${listing}")
set(commands "[COMMANDS]\n")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  help_of(text ${name})
  # The usage line names the program as it was started.
  string(REPLACE "${GLUEPACK} " "gluepack " text "${text}")
  roff_block(block "${text}")
  string(APPEND commands ".SS ${name}\n${block}")
endforeach()

get_filename_component(scratch ${OUTPUT} DIRECTORY)
set(commands_file ${scratch}/gluepack-commands.h2m)
file(WRITE ${commands_file} "${commands}")
# help2man runs the program by its path; a part file keeps a failed run from
# leaving a page behind.
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1
          "--name=packs a product into a single-file setup program for Windows"
          --include=${commands_file} --include=${INCLUDE} --output=${OUTPUT}.part ${GLUEPACK}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "help2man failed (${rc})")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
