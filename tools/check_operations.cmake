# Regenerates the page's contract into a temporary file and fails while the committed one differs.
# -DGENERATOR=<operations_contract> -DCOMMITTED=<operations.gen.ts> -DFRESH=<temporary file>
file(REMOVE ${FRESH})
execute_process(COMMAND ${GENERATOR} ${FRESH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "operations_contract failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${FRESH} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is stale: run `ninja gen_operations` and commit it")
endif()
