find_package(CURL REQUIRED)
vorn_add_test(tst_autoridade SOURCES tst_autoridade.cpp LIBS vorn_autoridade CURL::libcurl)
target_compile_definitions(tst_autoridade PRIVATE VORN_SCHEMAS_DIR="${PROJECT_SOURCE_DIR}/schemas/")
