add_executable(bench_orders bench_orders.cpp)
target_link_libraries(bench_orders PRIVATE vorn_benchsupport vorn_orders Qt6::Test)
