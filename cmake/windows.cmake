# MinGW-w64 build: Pellwick.exe, Zentor.exe and, where PELLWICK_TESTS is on,
# the Windows component tests and the stand-in suite that the tests install.
enable_language(RC)
option(PELLWICK_TESTS "Build the Windows tests and fixtures" OFF)
option(PELLWICK_FIXTURES "Build only the fixtures and the decision probe (for the shipped build)" OFF)
set(MINIZIP_DIR "" CACHE PATH "zlib's contrib/minizip sources (scripts/fetch-minizip.sh)")
if(NOT EXISTS "${MINIZIP_DIR}/unzip.c")
  message(FATAL_ERROR "MINIZIP_DIR must hold zlib's contrib/minizip (run scripts/fetch-minizip.sh)")
endif()

add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
add_compile_options(-Wall -Wextra)
# Static: no MinGW runtime DLL has to be found next to the programs.
add_link_options(-static)

# zlib from Debian's libz-mingw-w64-dev, minizip compiled from zlib's contrib.
add_library(minizip STATIC
  ${MINIZIP_DIR}/unzip.c ${MINIZIP_DIR}/zip.c ${MINIZIP_DIR}/ioapi.c ${MINIZIP_DIR}/iowin32.c)
target_include_directories(minizip SYSTEM PUBLIC ${MINIZIP_DIR})
target_compile_options(minizip PRIVATE -w)
target_link_libraries(minizip PUBLIC z)

add_library(pellwick_core STATIC ${CORE_SOURCES})
target_include_directories(pellwick_core PUBLIC ${CMAKE_SOURCE_DIR})

# SHA-256 and release signatures through CryptoAPI.
file(GLOB CRYPTO_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/crypto/*_cryptoapi.cpp)
add_library(pellwick_crypto STATIC ${CRYPTO_SOURCES})
target_link_libraries(pellwick_crypto PUBLIC pellwick_core advapi32 crypt32)

file(GLOB_RECURSE FRAMEWORK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/framework/*.cpp)
# The entry point goes into the program itself: the runtime asks for it only
# after the libraries have been searched.
list(FILTER FRAMEWORK_SOURCES EXCLUDE REGEX "/framework/app_main\\.cpp$")
add_library(framework STATIC ${FRAMEWORK_SOURCES})
target_include_directories(framework PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(framework PUBLIC ole32 oleaut32 uuid comctl32 shell32 advapi32 user32 gdi32)

# Everything of the updater but its entry point, so that tests link the same code.
file(GLOB_RECURSE UPDATER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/updater/*.cpp)
list(FILTER UPDATER_SOURCES EXCLUDE REGEX "/updater/app/the_app\\.cpp$")
add_library(pellwick_lib STATIC ${UPDATER_SOURCES})
target_include_directories(pellwick_lib PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pellwick_lib PUBLIC pellwick_core pellwick_crypto framework minizip
  wininet winmm version shlwapi)

# The bitmaps and the icon are drawn by a script of ours at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ARTWORK_DIR ${CMAKE_BINARY_DIR}/artwork)
set(ARTWORK_FILES ${ARTWORK_DIR}/banner.bmp ${ARTWORK_DIR}/side.bmp ${ARTWORK_DIR}/pellwick.ico)
add_custom_command(OUTPUT ${ARTWORK_FILES}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/updater/resources/make_artwork.py ${ARTWORK_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/updater/resources/make_artwork.py)
add_custom_target(artwork DEPENDS ${ARTWORK_FILES})
set_source_files_properties(${CMAKE_SOURCE_DIR}/updater/resources/pellwick.rc PROPERTIES
  OBJECT_DEPENDS "${ARTWORK_FILES};${CMAKE_SOURCE_DIR}/updater/ui/resource_ids.h;${CMAKE_SOURCE_DIR}/updater/resources/pellwick.manifest")

add_executable(Pellwick WIN32
  ${CMAKE_SOURCE_DIR}/updater/app/the_app.cpp
  ${CMAKE_SOURCE_DIR}/framework/app_main.cpp
  ${CMAKE_SOURCE_DIR}/updater/resources/pellwick.rc)
target_include_directories(Pellwick PRIVATE ${ARTWORK_DIR})
add_dependencies(Pellwick artwork)
target_link_libraries(Pellwick PRIVATE pellwick_lib)
target_link_options(Pellwick PRIVATE -municode)

# Zentor links nothing of the updater: its own sources, the two core rules it
# runs (script and command line), the header-only owners of framework/.
file(GLOB STUB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/stub/*.cpp)
set(ZENTOR_TLB ${CMAKE_BINARY_DIR}/stub/zentor.tlb)
string(REGEX REPLACE "windres$" "widl" WIDL ${CMAKE_RC_COMPILER})
add_custom_command(OUTPUT ${ZENTOR_TLB}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/stub
  COMMAND ${WIDL} -t -o ${ZENTOR_TLB} ${CMAKE_SOURCE_DIR}/stub/zentor.idl
  DEPENDS ${CMAKE_SOURCE_DIR}/stub/zentor.idl)
set_source_files_properties(${CMAKE_SOURCE_DIR}/stub/zentor.rc PROPERTIES
  OBJECT_DEPENDS "${ZENTOR_TLB};${CMAKE_SOURCE_DIR}/stub/zentor.rgs;${CMAKE_SOURCE_DIR}/stub/zentor.manifest")
add_executable(Zentor WIN32 ${STUB_SOURCES} ${CMAKE_SOURCE_DIR}/stub/zentor.rc ${ZENTOR_TLB}
  ${CMAKE_SOURCE_DIR}/core/registry_script.cpp ${CMAKE_SOURCE_DIR}/core/stub_switches.cpp)
target_include_directories(Zentor PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/stub)
target_link_libraries(Zentor PRIVATE ole32 oleaut32 advapi32 shlwapi user32)
target_link_options(Zentor PRIVATE -municode)

include(${CMAKE_SOURCE_DIR}/cmake/packages.cmake)

add_subdirectory(${CMAKE_SOURCE_DIR}/tools/publish ${CMAKE_BINARY_DIR}/tools/publish)
# The tests' reader of Pellwick's window, for either bitness of the program.
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/tools/window_reader ${CMAKE_BINARY_DIR}/window_reader)

if(PELLWICK_TESTS)
  include(${CMAKE_SOURCE_DIR}/tests/win/tests.cmake)
  include(${CMAKE_SOURCE_DIR}/bench/win/bench.cmake)
elseif(PELLWICK_FIXTURES)
  # The shipped build's share of the end-to-end tests: the stand-in suite's
  # pieces of this bitness and the decision probe, without GoogleTest.
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fixtures ${CMAKE_BINARY_DIR}/fixtures)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/tools/decision_probe ${CMAKE_BINARY_DIR}/decision_probe)
endif()
