vorn_add_test(tst_receiptprinter SOURCES tst_receiptprinter.cpp LIBS vorn_platform)
vorn_add_test(tst_receipt SOURCES tst_receipt.cpp LIBS vorn_checkout)
vorn_add_test(tst_partial SOURCES tst_partial.cpp LIBS vorn_checkout)
