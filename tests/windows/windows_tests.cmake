# The Windows build's end-to-end suite: norkel.exe as a user runs it, under
# wine, in scratch directories (e2e.py), with a helper of its own inside wine
# and, for the console bytes, the Linux build beside it where one is given.
# scripts/windows-test gives the prefix and the one wineserver they all use.
# The helper takes the directory's lock as a run does, through the same code.
add_executable(norkel_wine_helper windows/wine_helper.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/windows/directory_mutex.cpp)
target_include_directories(norkel_wine_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(norkel_wine_helper PRIVATE norkel_warnings)
target_compile_definitions(norkel_wine_helper PRIVATE _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN)
target_link_options(norkel_wine_helper PRIVATE -municode)

set(NORKEL_LINUX_BINARY "" CACHE FILEPATH
    "The Linux build of norkel, whose console bytes the Windows build's must equal")
# Each test class of the suite is a test of its own, so that ctest runs them
# side by side and shows the skipped ones.
set(NORKEL_WINDOWS_E2E ${CMAKE_CURRENT_SOURCE_DIR}/windows/e2e.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${NORKEL_WINDOWS_E2E})
execute_process(COMMAND python3 ${NORKEL_WINDOWS_E2E} --classes
  OUTPUT_VARIABLE NORKEL_WINDOWS_E2E_CLASSES OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" NORKEL_WINDOWS_E2E_CLASSES "${NORKEL_WINDOWS_E2E_CLASSES}")
foreach(class IN LISTS NORKEL_WINDOWS_E2E_CLASSES)
  add_test(NAME WindowsEndToEnd.${class}
    COMMAND python3 ${NORKEL_WINDOWS_E2E} $<TARGET_FILE:norkel> $<TARGET_FILE:norkel_wine_helper>
            "${NORKEL_LINUX_BINARY}" ${class})
  set_tests_properties(WindowsEndToEnd.${class} PROPERTIES
    LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300 ENVIRONMENT "${NORKEL_WINE_ENVIRONMENT}")
endforeach()
