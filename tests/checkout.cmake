vorn_add_test(tst_checkout SOURCES tst_checkout.cpp LIBS vorn_checkout)
