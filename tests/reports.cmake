# The sales are recorded by the checkout's own recording, so the reports read what the program writes.
vorn_add_test(tst_reports SOURCES tst_reports.cpp LIBS vorn_reports vorn_checkout)
