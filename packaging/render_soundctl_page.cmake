# Writes soundctl's manual page from its template, the command list taken
# from the built soundctl's own --help, so that the page lists what the
# program really knows.
#   cmake -DSOUNDCTL=... -DTEMPLATE=... -DOUTPUT=... -DPROJECT_VERSION=... -P this
execute_process(COMMAND "${SOUNDCTL}" --help
                OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SOUNDCTL} --help failed: ${result}")
endif()

# CMake lists are split at semicolons, which the summaries use.
string(REPLACE ";" "@SEMICOLON@" help "${help}")
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(SOUNDCTL_COMMANDS "")
set(in_commands FALSE)
foreach(line IN LISTS lines)
    if(line MATCHES "^Commands")
        set(in_commands TRUE)
    elseif(in_commands AND line MATCHES "^  ([a-z0-9-]+) +([0-9]+)?  +(.+)$")
        string(REPLACE "-" "\\-" name "${CMAKE_MATCH_1}")
        set(code "${CMAKE_MATCH_2}")
        set(summary "${CMAKE_MATCH_3}")
        if(code STREQUAL "")
            string(APPEND SOUNDCTL_COMMANDS ".TP\n.B ${name}\n${summary}\n")
        else()
            string(APPEND SOUNDCTL_COMMANDS ".TP\n.BR ${name} \" (${code})\"\n${summary}\n")
        endif()
    elseif(in_commands AND NOT line MATCHES "^  ")
        set(in_commands FALSE)
    endif()
endforeach()
if(SOUNDCTL_COMMANDS STREQUAL "")
    message(FATAL_ERROR "no commands found in the output of ${SOUNDCTL} --help")
endif()
string(REPLACE "@SEMICOLON@" ";" SOUNDCTL_COMMANDS "${SOUNDCTL_COMMANDS}")
string(REGEX REPLACE "\n$" "" SOUNDCTL_COMMANDS "${SOUNDCTL_COMMANDS}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
