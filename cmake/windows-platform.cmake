# The Windows code that needs no Qt, libcurl or OpenSSL, with its tests: cross-built with
# MinGW-w64 on Debian (which packages none of the three for MinGW) and run under Wine, or
# built with MSVC on Windows and run there (docs/windows-build.md).
set(H ${PROJECT_SOURCE_DIR}/host)
set(PAVU_TEST_DATA ${H}/tests/data)

add_library(pavu_platform STATIC
  ${H}/platform/agent_quote.cpp ${H}/platform/autostart.cpp ${H}/platform/command_line.cpp ${H}/platform/autostart_win.cpp
  ${H}/platform/desktop_win.cpp ${H}/platform/hotkey_win.cpp ${H}/platform/installed_programs_win.cpp
  ${H}/platform/paths.cpp ${H}/platform/process_tree_win.cpp ${H}/platform/secrets.cpp ${H}/platform/secrets_win.cpp
  ${H}/platform/window_frame.cpp ${H}/platform/window_frame_win.cpp)
target_include_directories(pavu_platform PUBLIC ${H})
target_link_libraries(pavu_platform PUBLIC advapi32 user32 shell32 ole32)

# nlohmann-json is header-only: Debian's copy serves the target too, alone on the path.
if(EXISTS /usr/include/nlohmann/json.hpp AND NOT MSVC)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/json-include)
  file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/json-include/nlohmann SYMBOLIC)
  set(PAVU_JSON_INCLUDE ${CMAKE_BINARY_DIR}/json-include)
else()
  find_package(nlohmann_json CONFIG REQUIRED)
  get_target_property(PAVU_JSON_INCLUDE nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
endif()

# Saving exported files and the settings file, with their Windows branches.
add_library(pavu_files STATIC ${H}/export/files.cpp ${H}/settings/settings.cpp ${H}/service/json_reader.cpp)
target_include_directories(pavu_files PUBLIC ${H} ${PAVU_JSON_INCLUDE})
target_link_libraries(pavu_files PUBLIC pavu_platform)

add_library(pavu_update_swap STATIC ${H}/update/swap.cpp ${H}/update/format/relpath.cpp)
target_include_directories(pavu_update_swap PUBLIC ${H})

if(EXISTS /usr/src/googletest/CMakeLists.txt)
  # Debian's GoogleTest sources, built for the target.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest CONFIG REQUIRED)
endif()

# Cross-built test programs run under Wine in the build folder's own prefix.
if(CMAKE_CROSSCOMPILING)
  find_program(WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(WINE64 NAMES wine64 wine)
  set(PAVU_TEST_LAUNCHER bash ${PROJECT_SOURCE_DIR}/tools/wine-run.sh)
endif()
function(pavu_windows_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  list(TRANSFORM T_SOURCES PREPEND ${H}/tests/)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE PAVU_TEST_DATA="${PAVU_TEST_DATA}")
  add_test(NAME ${name} COMMAND ${PAVU_TEST_LAUNCHER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300
    ENVIRONMENT "WINE64=${WINE64};WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
endfunction()

# pavu.com, the console companion.
add_subdirectory(${H}/console ${CMAKE_BINARY_DIR}/console)

# Prints its arguments and console state; the process tests start it.
add_executable(win_probe ${H}/tests/win_probe.cpp)
if(MINGW)
  target_link_options(win_probe PRIVATE -municode)
endif()

enable_testing()
pavu_windows_test(ai_quote_test SOURCES ai_quote_test.cpp LIBS pavu_platform)
pavu_windows_test(export_autostart_test SOURCES export_autostart_test.cpp LIBS pavu_platform)
pavu_windows_test(windows_platform_test SOURCES windows_platform_test.cpp LIBS pavu_platform)
pavu_windows_test(windows_process_test SOURCES windows_process_test.cpp LIBS pavu_platform)
target_compile_definitions(windows_process_test PRIVATE PAVU_WIN_PROBE="$<TARGET_FILE_NAME:win_probe>")
add_dependencies(windows_process_test win_probe)
# A windowed program, as pavu.exe is, standing in for it behind the companion.
add_executable(console_stand_in ${H}/tests/console_stand_in.cpp)
target_link_libraries(console_stand_in PRIVATE pavu_platform)
set_target_properties(console_stand_in PROPERTIES WIN32_EXECUTABLE ON)
if(MSVC)
  target_link_options(console_stand_in PRIVATE /ENTRY:mainCRTStartup)
endif()
pavu_windows_test(windows_console_test SOURCES windows_console_test.cpp LIBS pavu_platform)
target_compile_definitions(windows_console_test PRIVATE PAVU_CONSOLE="$<TARGET_FILE_NAME:pavu_console>"
  PAVU_STAND_IN="$<TARGET_FILE_NAME:console_stand_in>")
add_dependencies(windows_console_test pavu_console console_stand_in)
pavu_windows_test(windows_files_test SOURCES windows_files_test.cpp LIBS pavu_files)
pavu_windows_test(windows_update_test SOURCES windows_update_test.cpp LIBS pavu_update_swap pavu_platform)

# The per-user installer, built with NSIS around a stand-in program folder, installed and
# uninstalled for real.
find_program(MAKENSIS makensis)
if(MAKENSIS)
  set(PAVU_INSTALLER ${CMAKE_BINARY_DIR}/pavu-setup.exe)
  add_custom_command(OUTPUT ${PAVU_INSTALLER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/installer-app
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:win_probe> ${CMAKE_BINARY_DIR}/installer-app/pavu.exe
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:pavu_console> ${CMAKE_BINARY_DIR}/installer-app/pavu.com
    COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DAPPDIR=${CMAKE_BINARY_DIR}/installer-app
            -DOUTFILE=${PAVU_INSTALLER} ${PROJECT_SOURCE_DIR}/tools/windows/pavu.nsi
    DEPENDS win_probe pavu_console ${PROJECT_SOURCE_DIR}/tools/windows/pavu.nsi VERBATIM)
  add_custom_target(pavu_installer ALL DEPENDS ${PAVU_INSTALLER})
  pavu_windows_test(windows_installer_test SOURCES windows_installer_test.cpp LIBS pavu_platform)
  add_dependencies(windows_installer_test pavu_installer)
  target_compile_definitions(windows_installer_test PRIVATE PAVU_INSTALLER="pavu-setup.exe"
    PAVU_VERSION="${PROJECT_VERSION}")
endif()
