# Windows benchmark programs; run under Wine by bench/run_bench.py, never by the tests.
add_executable(list_bench ${CMAKE_CURRENT_LIST_DIR}/list_bench.cpp)
target_link_libraries(list_bench PRIVATE pellwick_lib)
target_link_options(list_bench PRIVATE -municode)
set_target_properties(list_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

add_executable(download_bench ${CMAKE_CURRENT_LIST_DIR}/download_bench.cpp)
target_link_libraries(download_bench PRIVATE pellwick_lib psapi)
target_link_options(download_bench PRIVATE -municode)
set_target_properties(download_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

# The bare WinINet loop the download phase is measured against: nothing of ours linked in.
add_executable(wininet_loop ${CMAKE_CURRENT_LIST_DIR}/wininet_loop.cpp)
target_include_directories(wininet_loop PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(wininet_loop PRIVATE wininet)
target_link_options(wininet_loop PRIVATE -municode)
set_target_properties(wininet_loop PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
