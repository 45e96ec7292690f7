vorn_add_test(tst_platform SOURCES tst_platform.cpp LIBS vorn_platform)
