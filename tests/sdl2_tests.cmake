# SPDX-License-Identifier: Zlib
# The tests of the SDL2 build: the keys and SDL2's events, the exported
# names and the header under SDL2, the demos, and the pixels drawn against
# those of an SDL 1.2 build.  The engine under the keys is the same code
# as in the SDL 1.2 build, whose suite tests it.
set(ZAMOKU_TEST_ENV "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1")

zamoku_data_suite(zamoku_sdl2_tests test_keys.cpp)

if(NOT ZAMOKU_SANITIZE AND NOT ZAMOKU_FUZZ)
  add_test(NAME exported_symbols
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_exports.sh $<TARGET_FILE:zamoku> ${CMAKE_SOURCE_DIR}/src/exports.txt
    ${CMAKE_SOURCE_DIR}/include/zamoku.h ${CMAKE_SOURCE_DIR}/src/exports_sdl1.txt)
  add_test(NAME header_standards
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/header_standards.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:zamoku> sdl2)
endif()

add_test(NAME demo_batch COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/demo_batch.sh $<TARGET_FILE:zamoku-term>
  ${ZAMOKU_DATA_DIR})
add_test(NAME demo_sdl COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/demo_sdl.sh $<TARGET_FILE:zamoku-sdl>
  $<TARGET_FILE:zamoku-term> ${ZAMOKU_DATA_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/reference/zamoku-sdl2.png)
set_tests_properties(demo_batch PROPERTIES ENVIRONMENT "${ZAMOKU_TEST_ENV}")
set_tests_properties(demo_sdl PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 ENVIRONMENT
  "${ZAMOKU_TEST_ENV};LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/demo_sdl.lsan.supp:print_suppressions=0")

# Rendering pixel by pixel against SDL2_ttf's own drawing of the pieces.
zamoku_data_suite(zamoku_render_tests test_render.cpp)
