vorn_add_test(tst_customers SOURCES tst_customers.cpp LIBS vorn_customers)
