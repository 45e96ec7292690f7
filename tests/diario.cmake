# The workstation's daily log fed by the database connection against the test server.
vorn_add_test(tst_diario SOURCES tst_diario.cpp LIBS vorn_data)
