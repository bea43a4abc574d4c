# The two ZIP packages of Pellwick.exe (updater/resources/packages.rc), made
# in ${PACKAGES_DIR}: "zentor.zip" from the Zentor.exe of this build, and
# "runtime.zip", the runtime prerequisite package.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(PELLWICK_RUNTIME_PACKAGE "" CACHE FILEPATH
  "The runtime prerequisite package (a ZIP archive holding install.exe); empty: the build's stand-in")
set(PACKAGES_DIR ${CMAKE_BINARY_DIR}/packages)
set(MAKE_ZIP ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/make_zip.py)

add_custom_command(OUTPUT ${PACKAGES_DIR}/zentor.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGES_DIR}
  COMMAND ${MAKE_ZIP} ${PACKAGES_DIR}/zentor.zip Zentor.exe=$<TARGET_FILE:Zentor>
  DEPENDS Zentor ${CMAKE_SOURCE_DIR}/cmake/make_zip.py)

if(PELLWICK_RUNTIME_PACKAGE)
  add_custom_command(OUTPUT ${PACKAGES_DIR}/runtime.zip
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGES_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${PELLWICK_RUNTIME_PACKAGE} ${PACKAGES_DIR}/runtime.zip
    DEPENDS ${PELLWICK_RUNTIME_PACKAGE})
else()
  add_executable(runtime_standin_install WIN32 ${CMAKE_SOURCE_DIR}/runtime/standin_install.cpp)
  target_link_libraries(runtime_standin_install PRIVATE advapi32 shell32)
  target_link_options(runtime_standin_install PRIVATE -municode)
  set_target_properties(runtime_standin_install PROPERTIES OUTPUT_NAME install
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/runtime)
  add_custom_command(OUTPUT ${PACKAGES_DIR}/runtime.zip
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGES_DIR}
    COMMAND ${MAKE_ZIP} ${PACKAGES_DIR}/runtime.zip install.exe=$<TARGET_FILE:runtime_standin_install>
    DEPENDS runtime_standin_install ${CMAKE_SOURCE_DIR}/cmake/make_zip.py)
endif()

set(PACKAGES_RC ${CMAKE_SOURCE_DIR}/updater/resources/packages.rc)
set_source_files_properties(${PACKAGES_RC} PROPERTIES
  OBJECT_DEPENDS "${PACKAGES_DIR}/zentor.zip;${PACKAGES_DIR}/runtime.zip")
add_custom_target(pellwick_packages DEPENDS ${PACKAGES_DIR}/zentor.zip ${PACKAGES_DIR}/runtime.zip)

# Gives a program both packages as its resources 133 and 134.
function(add_pellwick_packages target)
  target_sources(${target} PRIVATE ${PACKAGES_RC})
  target_include_directories(${target} PRIVATE ${PACKAGES_DIR})
  add_dependencies(${target} pellwick_packages)
endfunction()

add_pellwick_packages(Pellwick)
