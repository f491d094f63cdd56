# Every tool answers alike on its command line: --help prints the usage on
# standard output and ends with 0; a wrong option, or one without its value,
# is named on standard error and ends with 2.
#   cmake -DBIN=DIR -DTOOLS=a,b -DWORK=DIR -P tool_options.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" TOOLS "${TOOLS}")

# TOOL | ARGUMENTS (split at spaces) | exit status | what standard error says
set(cases
  "morvantis-hmi|--width 7|2|--width: 800, 1024 or 1280 expected"
  "morvantis-hmi|--machine|2|--machine needs a value"
  "morvantis-scenario|--twips 1 x s.scn|2|--twips: a positive number of twips per pixel expected for Y"
  "morvantis-scenario|--twips 1|2|--twips needs X and Y"
  "morvantis-presets|set f.db M V --min|2|--min needs a value"
  "morvantis-presets|list f.db --force|2|unknown option --force for 'list'"
  "morvantis-presets|import --help|0|"
  "morvantis-migrate|TREE --db|2|--db needs a value"
  "morvantis-users|add bob --level|2|--level needs a value"
  "morvantis-users|list --level 2|2|unknown option --level for list"
  "morvantis-journal|show j.db --since|2|--since needs a value"
  "morvantis-history|s.db --from|2|--from needs a value"
  "morvantis-alarms|report s.db --flood 0|2|--flood: a whole number from 1 expected"
)
foreach(tool ${TOOLS})
  list(APPEND cases "${tool}|--help|0|" "${tool}|-h|0|"
       "${tool}|--no-such-option|2|${tool}: unknown option --no-such-option")
endforeach()

file(MAKE_DIRECTORY ${WORK})
set(failures "")
foreach(c ${cases})
  string(REPLACE "|" ";" fields "${c}")
  list(GET fields 0 tool)
  list(GET fields 1 words)
  list(GET fields 2 status)
  list(LENGTH fields n)
  set(says "")
  if(n GREATER 3)
    list(GET fields 3 says)
  endif()
  if(NOT tool IN_LIST TOOLS)
    continue()
  endif()
  separate_arguments(words UNIX_COMMAND "${words}")
  execute_process(COMMAND ${BIN}/${tool} ${words} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(problem "")
  if(NOT rc STREQUAL status)
    string(APPEND problem " exit ${rc}, not ${status};")
  endif()
  if(status EQUAL 0)
    if(NOT out MATCHES "^usage: ${tool} " OR NOT err STREQUAL "")
      string(APPEND problem " the usage is not on standard output alone;")
    endif()
  else()
    string(FIND "${err}" "${says}" at)
    if(at EQUAL -1 OR NOT out STREQUAL "")
      string(APPEND problem " standard error does not say \"${says}\";")
    endif()
    if(NOT err MATCHES "usage: ${tool} ")
      string(APPEND problem " no usage after the mistake;")
    endif()
  endif()
  if(problem)
    string(APPEND failures "${tool} ${words}:${problem}\n  stdout: ${out}\n  stderr: ${err}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
