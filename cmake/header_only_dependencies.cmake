# The third-party libraries as their headers alone, for LAUNCHER_COMPILE_ONLY: a compile check of
# the core where the libraries have no build (Windows with mingw-w64: Debian has no mingw build of
# libcurl, zstd, libzip, OpenSSL, oneTBB or ICU). The host's header folders are never searched
# whole: two folders of links hold exactly the libraries' own headers, searched after the
# compiler's own folders, so that a POSIX call creeping into shared code (glibc's headers) fails
# the compile. Nothing is linked: every program's link step only marks it built.
find_package(Threads REQUIRED)

set(library_headers ${CMAKE_BINARY_DIR}/library_headers)
# Debian keeps the headers that differ between machines (curl, OpenSSL's configuration) in the
# multiarch folder.
set(library_arch_headers ${CMAKE_BINARY_DIR}/library_arch_headers)
set(host_arch_include /usr/include/x86_64-linux-gnu)
file(MAKE_DIRECTORY ${library_headers} ${library_arch_headers})
foreach(entry asio asio.hpp nlohmann oneapi openssl tbb unicode zip.h zipconf.h zstd.h
              zstd_errors.h)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "missing /usr/include/${entry}: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${entry} ${library_headers}/${entry} SYMBOLIC)
endforeach()
foreach(entry curl openssl)
  if(NOT EXISTS ${host_arch_include}/${entry})
    message(FATAL_ERROR "missing ${host_arch_include}/${entry}: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK ${host_arch_include}/${entry} ${library_arch_headers}/${entry} SYMBOLIC)
endforeach()

function(header_only_library target)
  add_library(${target} INTERFACE IMPORTED)
  set_property(TARGET ${target} PROPERTY INTERFACE_COMPILE_OPTIONS
               "SHELL:-idirafter ${library_headers}" "SHELL:-idirafter ${library_arch_headers}")
endfunction()
foreach(target CURL::libcurl OpenSSL::Crypto nlohmann_json::nlohmann_json TBB::tbb ICU::uc
               libzip::zip PkgConfig::ZSTD)
  header_only_library(${target})
endforeach()

add_library(asio_standalone INTERFACE)
target_link_libraries(asio_standalone INTERFACE Threads::Threads)
target_compile_options(asio_standalone INTERFACE "SHELL:-idirafter ${library_headers}")
target_compile_definitions(asio_standalone INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)

set(CMAKE_C_LINK_EXECUTABLE "<CMAKE_COMMAND> -E touch <TARGET>")
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_COMMAND> -E touch <TARGET>")

# Tests are not part of the check: they are compiled and run where the libraries exist.
function(launcher_test name)
  cmake_parse_arguments(PARSE_ARGV 1 test "" "" "ENVIRONMENT_MODIFICATION")
  add_executable(${name} EXCLUDE_FROM_ALL ${test_UNPARSED_ARGUMENTS})
endfunction()
