add_executable(bench_query bench_query.cpp)
target_link_libraries(bench_query PRIVATE vorn_benchsupport vorn_data Qt6::Sql)
