add_executable(bench_board bench_board.cpp)
target_link_libraries(bench_board PRIVATE vorn_benchsupport vorn_app vorn_tables Qt6::Widgets)

add_executable(bench_startup bench_startup.cpp)
target_link_libraries(bench_startup PRIVATE vorn_benchsupport vorn_app vorn_tables Qt6::Widgets)
target_compile_definitions(bench_startup PRIVATE VORN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
