# The executable names no libcurl: the HTTP client's module brings it with the first request.
#   cmake -DEXE=<kestrowan> -P http_module_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/refuse_needed.cmake)
refuse_needed(${EXE} "libcurl" "libcurl")
get_filename_component(folder ${EXE} DIRECTORY)
if(NOT EXISTS ${folder}/libkestrowan_http.so)
  message(FATAL_ERROR "no HTTP client module beside ${EXE}")
endif()
