add_executable(bench_webservice bench_webservice.cpp)
target_link_libraries(bench_webservice PRIVATE vorn_benchsupport vorn_autoridade vorn_fiscal)
target_include_directories(bench_webservice PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools/autoridade)
target_compile_definitions(bench_webservice PRIVATE VORN_SCHEMAS_DIR="${PROJECT_SOURCE_DIR}/schemas/")
