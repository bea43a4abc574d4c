# Windows component tests: one GoogleTest program per tests/win/test_*.cpp, so
# that the bench can give each program a fresh Wine prefix of its own.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)

file(GLOB WIN_TEST_HELPERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/support/*.cpp)
add_library(win_test_support STATIC ${WIN_TEST_HELPERS})
target_include_directories(win_test_support PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(win_test_support PUBLIC pellwick_lib GTest::gtest)

file(GLOB WIN_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/test_*.cpp)
foreach(src ${WIN_TESTS})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE win_test_support GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endforeach()

# The tests of the runtime installation and the stub deployment read the
# packages from their own program, as Pellwick.exe does.
add_pellwick_packages(test_runtime_install)
add_pellwick_packages(test_stub_deployment)
add_pellwick_packages(test_after_download)

# The release key test carries the signing vectors as resources.
set(SIGNING_FIXTURES ${CMAKE_SOURCE_DIR}/tests/fixtures/signing)
file(GLOB SIGNING_VECTORS ${SIGNING_FIXTURES}/*.pub ${SIGNING_FIXTURES}/*.key ${SIGNING_FIXTURES}/manifest.*)
target_sources(test_release_keys PRIVATE ${CMAKE_SOURCE_DIR}/tests/win/release_keys_fixtures.rc)
target_include_directories(test_release_keys PRIVATE ${SIGNING_FIXTURES})
set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/win/release_keys_fixtures.rc PROPERTIES
  OBJECT_DEPENDS "${SIGNING_VECTORS}")

# The dialog's tests run it from the program's own resources.
target_sources(test_pellwick_dlg PRIVATE ${CMAKE_SOURCE_DIR}/updater/resources/pellwick.rc)
target_include_directories(test_pellwick_dlg PRIVATE ${ARTWORK_DIR})
add_dependencies(test_pellwick_dlg artwork)

# A test program that always fails: the bench's own test proves that such a
# failure fails the run and is named in the output. It is not in tests/.
add_executable(bench_selftest ${CMAKE_SOURCE_DIR}/tests/bench/bench_selftest.cpp)
target_link_libraries(bench_selftest PRIVATE GTest::gtest_main)

add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fixtures ${CMAKE_BINARY_DIR}/fixtures)
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/tools/fetch_check ${CMAKE_BINARY_DIR}/fetch_check)
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/tools/box_answer ${CMAKE_BINARY_DIR}/box_answer)
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/tools/decision_probe ${CMAKE_BINARY_DIR}/decision_probe)
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/tools/file_holder ${CMAKE_BINARY_DIR}/file_holder)
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/tools/placement_killer ${CMAKE_BINARY_DIR}/placement_killer)
