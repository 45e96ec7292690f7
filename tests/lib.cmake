vorn_add_test(tst_lib SOURCES tst_lib.cpp LIBS vorn_lib)
vorn_add_test(tst_lib_texto SOURCES tst_lib_texto.cpp LIBS vorn_lib vorn_fiscal)
vorn_add_test(tst_lib_movimentos SOURCES tst_lib_movimentos.cpp LIBS vorn_lib)
