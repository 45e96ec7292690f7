vorn_add_test(tst_data SOURCES tst_data.cpp LIBS vorn_data)
