vorn_add_test(tst_data SOURCES tst_data.cpp LIBS vorn_data)
target_compile_definitions(tst_data PRIVATE VORN_SCHEMA_COLUMNS="${CMAKE_CURRENT_SOURCE_DIR}/data/schema_columns.txt")
vorn_add_test(tst_plans SOURCES tst_plans.cpp LIBS vorn_data)
vorn_add_test(tst_busca SOURCES tst_busca.cpp LIBS vorn_data)
