vorn_add_test(tst_app SOURCES tst_app.cpp LIBS vorn_app)
