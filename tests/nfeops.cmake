# Operations on existing notes: the stand-in authority and the mail server run on 127.0.0.1.
add_library(tst_nfeops_chk OBJECT tst_nfeops.cpp)
target_include_directories(tst_nfeops_chk PRIVATE ${PROJECT_SOURCE_DIR}/tools/autoridade ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tst_nfeops_chk PRIVATE vorn_fiscal vorn_mailwindows vorn_smtptest vorn_testsupport Qt6::Test)
