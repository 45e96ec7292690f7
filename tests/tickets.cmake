vorn_add_test(tst_report SOURCES tst_report.cpp LIBS vorn_platform)
vorn_add_test(tst_tickets SOURCES tst_tickets.cpp LIBS vorn_orders util)
