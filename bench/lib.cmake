add_executable(bench_round bench_round.cpp)
target_link_libraries(bench_round PRIVATE vorn_lib)
