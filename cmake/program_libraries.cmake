# Libraries the program carries inside itself: each shared library it named would be found,
# mapped and relocated at every start, before the first answered call, while from an archive (or
# as headers) it brings only the code it uses.
#
# First those Debian ships as static archives, with the headers of the same -dev packages. The
# SQLite archive has the build options of Debian's shared library (FTS5 among them). The window's
# module loads WebKit's own shared SQLite beside it; the two never open the same file.
function(kestrowan_archive target file)
  find_library(${target}_ARCHIVE NAMES ${file} REQUIRED NO_CACHE)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${${target}_ARCHIVE})
  if(ARGN)
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARGN}")
  endif()
endfunction()

find_package(SQLite3 REQUIRED)  # the header
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(LIBXCRYPT REQUIRED IMPORTED_TARGET libxcrypt)
kestrowan_archive(kestrowan_sqlite3 libsqlite3.a m ${CMAKE_DL_LIBS} Threads::Threads)
target_include_directories(kestrowan_sqlite3 INTERFACE ${SQLite3_INCLUDE_DIRS})
kestrowan_archive(kestrowan_re2 libre2.a Threads::Threads)
target_include_directories(kestrowan_re2 INTERFACE ${RE2_INCLUDE_DIRS})
target_compile_options(kestrowan_re2 INTERFACE ${RE2_CFLAGS_OTHER})
kestrowan_archive(kestrowan_libxcrypt libcrypt.a)
target_include_directories(kestrowan_libxcrypt INTERFACE ${LIBXCRYPT_INCLUDE_DIRS})

# The logger and its formatting as headers only (Debian ships no archive of either): spdlog
# then compiles into the one file that uses it, fmt into those that format.
add_library(kestrowan_logging INTERFACE)
target_link_libraries(kestrowan_logging INTERFACE fmt::fmt-header-only Threads::Threads)
target_compile_definitions(kestrowan_logging INTERFACE SPDLOG_FMT_EXTERNAL)
