# refuse_needed(<executable> <regex> <what>): fails when the executable names a shared library
# matching the regex among the ones it needs at start.
function(refuse_needed exe pattern what)
  execute_process(COMMAND readelf -d ${exe} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${exe}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
  foreach(line ${needed})
    if(line MATCHES "${pattern}")
      message(FATAL_ERROR "the executable needs ${what}: ${line}")
    endif()
  endforeach()
endfunction()
