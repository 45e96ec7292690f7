find_package(OpenSSL REQUIRED)
vorn_add_test(tst_fiscal SOURCES tst_fiscal.cpp LIBS vorn_fiscal OpenSSL::Crypto)
vorn_add_test(tst_fiscal_nota SOURCES tst_fiscal_nota.cpp LIBS vorn_fiscal)
target_compile_definitions(tst_fiscal PRIVATE VORN_DB_DIR="${PROJECT_SOURCE_DIR}/db")
# The document layer on its own: the note's XML, signature and schema need no fiscal window or service.
vorn_add_test(tst_nfexml SOURCES tst_nfexml.cpp LIBS vorn_nfe OpenSSL::Crypto)
target_compile_definitions(tst_nfexml PRIVATE VORN_SCHEMAS_DIR="${PROJECT_SOURCE_DIR}/schemas/")
vorn_add_test(tst_relnfce SOURCES tst_relnfce.cpp LIBS vorn_fiscal)
