vorn_add_test(tst_tables SOURCES tst_tables.cpp LIBS vorn_app vorn_tables)
