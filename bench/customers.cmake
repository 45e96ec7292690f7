add_executable(bench_picklist bench_picklist.cpp)
target_link_libraries(bench_picklist PRIVATE vorn_benchsupport vorn_customers Qt6::Test Qt6::Sql)
add_executable(bench_busca bench_busca.cpp)
target_link_libraries(bench_busca PRIVATE vorn_benchsupport vorn_customers Qt6::Test Qt6::Sql)
