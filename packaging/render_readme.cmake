# The README as installed: the project's README.md without its parts about
# the source tree (between "<!-- source tree -->" and "<!-- /source tree -->"
# lines), which a user of the installed programs does not have.
#   cmake -DINPUT=README.md -DOUTPUT=doc/README.md -P render_readme.cmake
file(STRINGS ${INPUT} lines)
set(text "")
set(skipping FALSE)
foreach(line IN LISTS lines)
    if(line STREQUAL "<!-- source tree -->")
        set(skipping TRUE)
    elseif(line STREQUAL "<!-- /source tree -->")
        set(skipping FALSE)
    elseif(NOT skipping)
        string(APPEND text "${line}\n")
    endif()
endforeach()
if(skipping)
    message(FATAL_ERROR "${INPUT}: a source tree part is not closed")
endif()
file(WRITE ${OUTPUT} "${text}")
