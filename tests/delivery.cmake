vorn_add_test(tst_delivery SOURCES tst_delivery.cpp LIBS vorn_app vorn_delivery vorn_tables)
