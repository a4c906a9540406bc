# Warnings and sanitizers for the project's own targets.
function(launcher_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  if(LAUNCHER_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A GoogleTest binary registered with CTest, linked against the core library.
function(launcher_test name)
  add_executable(${name} ${ARGN})
  launcher_target_options(${name})
  target_link_libraries(${name} PRIVATE launcher_core GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    LAUNCHER_BUILD_DIR="${CMAKE_BINARY_DIR}"
    LAUNCHER_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()
