# Operations on existing notes, against the stand-in authority and the mail server, both on 127.0.0.1.
vorn_add_test(tst_nfeops SOURCES tst_nfeops.cpp LIBS vorn_autoridade vorn_fiscal vorn_mailwindows vorn_smtptest)
target_include_directories(tst_nfeops PRIVATE ${PROJECT_SOURCE_DIR}/tests)
