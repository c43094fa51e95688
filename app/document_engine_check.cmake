# The executable links none of the document libraries, and the document engine works through
# the module it loads on first use:
#   cmake -DEXE=<kestrowan> -DDOCS=<realdocs folder> -P document_engine_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/refuse_needed.cmake)
refuse_needed(${EXE} "libpoppler|libcairo|libpango|libzip|libpugixml|libpng|libharfbuzz|libfreetype|libfontconfig|libz\\.so"
              "a document library")

# A conversion through the module: Markdown of an HWPX document.
execute_process(COMMAND ${EXE} --document-engine markdown ${DOCS}/hwpx-MultiColumn.hwpx
                OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR text STREQUAL "")
  message(FATAL_ERROR "the document engine did not convert: status ${status}, ${error}")
endif()
