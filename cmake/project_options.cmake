# Warnings and sanitizers for the project's own targets.
#
# LAUNCHER_SANITIZE=address (or ON): AddressSanitizer + LeakSanitizer + UndefinedBehaviorSanitizer;
# scripts/test.sh builds build-asan this way and runs its CTest suite after the normal one.
# LAUNCHER_SANITIZE=thread: ThreadSanitizer for the threaded parts, run by hand inside the
# session of scripts/test-in-session.sh (keyring and display):
#   cmake -S . -B build-tsan -G Ninja -DLAUNCHER_SANITIZE=thread && cmake --build build-tsan -j4
#   (source scripts/private-home.sh && private_home "$(mktemp -d)" &&
#   xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
#     printf %s ci-pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null
#     TSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/tsan.supp halt_on_error=1" \
#       ctest --test-dir build-tsan -j4 --output-on-failure \
#       -E "^(crash_safety|launcher_window|Repack\..*|RepackClientCommand\..*|GamePatchCommands\.PatchesFromLevel3To5AndTheNextCheckReports5)$"')
# The repack tests are left out: Debian's oneTBB is not instrumented and TSan cannot see its
# join, so every repack job reads as racing with the code after parallel_for. crash_safety and
# launcher_window are left to the ASan run. Not in CI: it needs a third full build.
string(TOLOWER "${LAUNCHER_SANITIZE}" launcher_sanitize_mode)
if(launcher_sanitize_mode MATCHES "^(on|yes|true|1|address)$")
  # A finding of UBSan ends the program, so that a test meeting one fails. No vptr check: the web
  # view's JavaScriptCore is not instrumented but calls libstdc++'s shared-pointer code that our
  # programs export, and the check then misreads its objects and ends the window at random.
  set(launcher_sanitize_flags -fsanitize=address,undefined -fno-sanitize=vptr
                              -fno-sanitize-recover=undefined)
elseif(launcher_sanitize_mode STREQUAL "thread")
  # -Wno-tsan: Asio's fenced blocks use atomic_thread_fence, which TSan does not model; its
  # queues hand work over under a mutex, which TSan does see.
  set(launcher_sanitize_flags -fsanitize=thread $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
elseif(launcher_sanitize_mode MATCHES "^(off|no|false|0|)$")
  set(launcher_sanitize_flags)
else()
  message(FATAL_ERROR "LAUNCHER_SANITIZE must be OFF, address or thread, not ${LAUNCHER_SANITIZE}")
endif()

# Warnings are errors for developers and CI; a packager whose compiler warns where ours does not
# can still build with -DLAUNCHER_WARNINGS_AS_ERRORS=OFF.
option(LAUNCHER_WARNINGS_AS_ERRORS "Treat warnings in the project's own code as errors" ON)

function(launcher_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                         $<$<BOOL:${LAUNCHER_WARNINGS_AS_ERRORS}>:-Werror>)
  # GCC 12 at -O3 inlines std::string's insert/replace and then reports a memcpy in
  # char_traits.h that "may overlap" by exabytes (GCC bug 105329): a false -Wrestrict in the
  # library header, never in our code. Release builds meet it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(launcher_sanitize_flags)
    # GCC's flow analysis misreads the sanitizers' instrumentation of libstdc++ headers
    # (<regex>, <functional>) as maybe-uninitialized reads; the plain build keeps the warning.
    target_compile_options(${target} PRIVATE ${launcher_sanitize_flags} -fno-omit-frame-pointer
                           $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
    target_link_options(${target} PRIVATE ${launcher_sanitize_flags})
  endif()
endfunction()

# A GoogleTest binary registered with CTest, linked against the core library.
# launcher_test(NAME SOURCES... [ENVIRONMENT_MODIFICATION CHANGES...]): a GoogleTest program
# whose tests CTest runs one a process, with the environment changes given.
function(launcher_test name)
  cmake_parse_arguments(PARSE_ARGV 1 test "" "" "ENVIRONMENT_MODIFICATION")
  add_executable(${name} ${test_UNPARSED_ARGUMENTS})
  launcher_target_options(${name})
  target_link_libraries(${name} PRIVATE launcher_core GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    LAUNCHER_BUILD_DIR="${CMAKE_BINARY_DIR}"
    LAUNCHER_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # NO_PRETTY_VALUES: a row of a parameterised suite is named by its suite's name generator
  # alone; CMake would otherwise append the parameter's bytes, which differ between builds.
  set(properties TIMEOUT 300)
  if(test_ENVIRONMENT_MODIFICATION)
    list(APPEND properties ENVIRONMENT_MODIFICATION "${test_ENVIRONMENT_MODIFICATION}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES ${properties})
endfunction()
