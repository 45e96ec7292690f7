find_package(OpenSSL REQUIRED)
vorn_add_test(tst_fiscal SOURCES tst_fiscal.cpp LIBS vorn_fiscal OpenSSL::Crypto)
vorn_add_test(tst_fiscal_nota SOURCES tst_fiscal_nota.cpp LIBS vorn_fiscal)
target_compile_definitions(tst_fiscal PRIVATE VORN_DB_DIR="${PROJECT_SOURCE_DIR}/db")
