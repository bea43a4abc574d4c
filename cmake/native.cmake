# Native build: the portable core, its unit tests (plain and under ASan/UBSan)
# and the command-line tools.
add_compile_options(-Wall -Wextra)

set(SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)

add_library(pellwick_core STATIC ${CORE_SOURCES})
target_include_directories(pellwick_core PUBLIC ${CMAKE_SOURCE_DIR})

add_library(pellwick_core_san STATIC ${CORE_SOURCES})
target_include_directories(pellwick_core_san PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(pellwick_core_san PUBLIC ${SANITIZE_FLAGS})
target_link_options(pellwick_core_san PUBLIC ${SANITIZE_FLAGS})

# SHA-256 and release signatures through OpenSSL's libcrypto (Debian's libssl-dev).
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
file(GLOB CRYPTO_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/crypto/*_openssl.cpp)
add_library(pellwick_crypto STATIC ${CRYPTO_SOURCES})
target_link_libraries(pellwick_crypto PUBLIC pellwick_core OpenSSL::Crypto)
add_library(pellwick_crypto_san STATIC ${CRYPTO_SOURCES})
target_link_libraries(pellwick_crypto_san PUBLIC pellwick_core_san OpenSSL::Crypto)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)

file(GLOB CORE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/core/*.cpp)
add_executable(core_tests ${CORE_TEST_SOURCES})
target_link_libraries(core_tests PRIVATE pellwick_core pellwick_crypto GTest::gtest_main)
add_executable(core_tests_san ${CORE_TEST_SOURCES})
target_link_libraries(core_tests_san PRIVATE pellwick_core_san pellwick_crypto_san GTest::gtest_main)
# The signing vectors that OpenSSL's own tool made (tests/fixtures/signing).
foreach(tests core_tests core_tests_san)
  target_compile_definitions(${tests} PRIVATE PELLWICK_SIGNING_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures/signing")
endforeach()

add_subdirectory(${CMAKE_SOURCE_DIR}/bench bench)

find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)

file(GLOB TOOL_CMAKE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*/CMakeLists.txt)
foreach(tool_file ${TOOL_CMAKE})
  get_filename_component(tool_dir ${tool_file} DIRECTORY)
  add_subdirectory(${tool_dir})
endforeach()
