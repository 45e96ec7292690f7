# The mail server the mail tests talk to (implicit TLS, login), on a thread of its own.
find_package(Qt6 REQUIRED COMPONENTS Network)
add_library(vorn_smtptest STATIC support/smtpserver.cpp support/smtpserver.h)
target_include_directories(vorn_smtptest PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(vorn_smtptest PUBLIC Qt6::Network)
vorn_add_test(tst_mail SOURCES tst_mail.cpp LIBS vorn_mailwindows vorn_smtptest)
