find_package(OpenSSL REQUIRED)
# The consumer-note issue screen against the stand-in authority and a local mail server.
vorn_add_test(tst_nfce0002 SOURCES tst_nfce0002.cpp LIBS vorn_fiscal vorn_autoridade vorn_smtptest vorn_mail
    vorn_checkout OpenSSL::Crypto vorn_app vorn_mailwindows)
target_compile_definitions(tst_nfce0002 PRIVATE VORN_SCHEMAS_DIR="${PROJECT_SOURCE_DIR}/schemas/")
