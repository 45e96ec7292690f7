vorn_add_test(tst_orders SOURCES tst_orders.cpp LIBS vorn_orders)
