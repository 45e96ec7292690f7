find_package(OpenSSL REQUIRED)
vorn_add_test(tst_webservice SOURCES tst_webservice.cpp LIBS vorn_autoridade vorn_fiscal OpenSSL::Crypto)
target_include_directories(tst_webservice PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools/autoridade)
target_compile_definitions(tst_webservice PRIVATE VORN_SCHEMAS_DIR="${PROJECT_SOURCE_DIR}/schemas/")
