vorn_add_test(tst_orders SOURCES tst_orders.cpp LIBS vorn_orders)
vorn_add_test(tst_pedido SOURCES tst_pedido.cpp LIBS vorn_orders)
