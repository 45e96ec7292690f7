add_executable(bench_checkout bench_checkout.cpp)
target_link_libraries(bench_checkout PRIVATE vorn_benchsupport vorn_checkout Qt6::Test)
