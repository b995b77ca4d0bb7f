# Runs one GoogleTest shard of a test program, as a test of its own:
#   cmake -DPROGRAM=... -DSHARD=n -DSHARDS=count [-DEMULATOR=...] [-DRELAUNCHES=file]
#         -P gtest_shard.cmake
# SHARD counts from 1, as GoogleTest's own note does.
#
# The program's output is shown as it comes, and a failure ends with the names of the tests that
# failed, or of the one that was running when the program died. A launch that ends before the
# program's main() (the emulator failed, no test ran) is tried again, at most twice, and a line
# naming it is added to RELAUNCHES. Whether main() was reached is known from the first line that
# gmock_main prints and flushes before any test, so a test that fails or crashes never runs again.
cmake_minimum_required(VERSION 3.25)

set(started "Running main() from ")
set(name "shard ${SHARD} of ${SHARDS}")
math(EXPR index "${SHARD} - 1")
set(ENV{GTEST_TOTAL_SHARDS} ${SHARDS})
set(ENV{GTEST_SHARD_INDEX} ${index})
set(emulator ${EMULATOR})

foreach(launch RANGE 1 3)
    execute_process(COMMAND ${emulator} ${PROGRAM} --gtest_color=no
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output
                    ECHO_OUTPUT_VARIABLE ECHO_ERROR_VARIABLE)
    string(FIND "${output}" "${started}" at)
    if(NOT at EQUAL -1)
        break()
    endif()
    string(STRIP "${output}" said)
    string(REGEX REPLACE ".*\n" "" said "${said}")
    set(note "${name}, launch ${launch}: ended (${result}) before main(): ${said}")
    message(STATUS "${note}")
    if(RELAUNCHES)
        file(APPEND ${RELAUNCHES} "${note}\n")
    endif()
endforeach()

if(at EQUAL -1)
    message(FATAL_ERROR "${name}: the test program never started.")
elseif(result EQUAL 0)
    return()
endif()

# Each test that fails ends with "[  FAILED  ] Name (N ms)" or "[  FAILED  ] Name, where ...".
string(REGEX MATCHALL "\n\\[  FAILED  \\] [^ ,\n]+(, where [^\n]*)? \\([0-9]+ ms\\)" lines
       "${output}")
set(failed)
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\n\\[  FAILED  \\] ([^ ,\n]+).*" "\\1" test "${line}")
    list(APPEND failed ${test})
endforeach()

# A program that dies leaves its last test started and never ended.
string(REGEX MATCHALL "\n\\[ RUN      \\] [^\n]+" runs "${output}")
list(POP_BACK runs last)
if(last)
    string(REGEX REPLACE "^\n\\[ RUN      \\] " "" last "${last}")
    string(FIND "${output}" "\n[ RUN      ] ${last}" begun REVERSE)
    string(SUBSTRING "${output}" ${begun} -1 rest)
    string(FIND "${rest}" "\n[       OK ] ${last}" passed)
    string(FIND "${rest}" "\n[  FAILED  ] ${last}" ended)
    if(passed EQUAL -1 AND ended EQUAL -1)
        list(APPEND failed "${last} (the program died in it)")
    endif()
endif()

list(JOIN failed "\n  " failed)
message(FATAL_ERROR "${name} failed (${result}):\n  ${failed}")
