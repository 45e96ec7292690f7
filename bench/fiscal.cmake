add_executable(bench_relnfce bench_relnfce.cpp)
target_link_libraries(bench_relnfce PRIVATE vorn_benchsupport vorn_fiscal Qt6::Test)
