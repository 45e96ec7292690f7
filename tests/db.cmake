# The schema's triggers and rights, on the embedded engine and on the test server.
vorn_add_test(tst_db SOURCES tst_db.cpp LIBS vorn_lib vorn_data)
target_compile_definitions(tst_db PRIVATE VORN_RECORDING_WORKER="$<TARGET_FILE:recording_worker>")
add_dependencies(tst_db recording_worker)
