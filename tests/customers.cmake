vorn_add_test(tst_customers SOURCES tst_customers.cpp LIBS vorn_customers)
vorn_add_test(tst_cadclientes SOURCES tst_cadclientes.cpp LIBS vorn_customers vorn_checkout Qt6::Network)
vorn_add_test(tst_cliente SOURCES tst_cliente.cpp LIBS vorn_customers)
