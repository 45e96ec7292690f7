vorn_add_test(tst_lib SOURCES tst_lib.cpp LIBS vorn_lib)
