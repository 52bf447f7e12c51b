# SPDX-License-Identifier: Zlib
# The suites that run on Windows: those that need no POSIX process or file
# calls of their own, and the platform suite.  scripts/windows runs them
# under Wine with the data of the host build.
add_executable(zamoku_windows_tests
  test_str.cpp
  test_char.cpp
  test_list.cpp
  test_hash.cpp
  test_romkana.cpp
  test_dictionary_image.cpp
  ${CMAKE_SOURCE_DIR}/tools/image_writer.cpp
  test_keybind.cpp
  test_context.cpp
  test_platform.cpp)
target_link_libraries(zamoku_windows_tests PRIVATE zamoku_static GTest::gtest GTest::gtest_main)
target_include_directories(zamoku_windows_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_compile_options(zamoku_windows_tests PRIVATE ${ZAMOKU_WARNINGS})
target_compile_definitions(zamoku_windows_tests PRIVATE ZAMOKU_DATA_DIR="${ZAMOKU_DATA_DIR}"
  ZAMOKU_IPADIC_DIR="${ZAMOKU_IPADIC_DIR}" ZAMOKU_COMMAND_TABLE_FILE="${CMAKE_SOURCE_DIR}/tools/commands.tbl")
target_link_options(zamoku_windows_tests PRIVATE -static-libgcc -static-libstdc++)
